// The trend chart's painting and hover.
#include "ui/history/timeline_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/fonts.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"

namespace {

// Returns a copy of the colour with its alpha set as a fraction (0 to 1); the caller's colour is
// left unchanged.
QColor with_alpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

}  // namespace

TimelineChart::TimelineChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timeline_chart"));
  setFixedHeight(static_cast<int>(CHART_HEIGHT));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

// Colours are compared only by their light flag, so a palette that changes without flipping
// lightness is skipped. The hover is dropped only when the points differ, so a theme or bias
// change keeps the tooltip.
void TimelineChart::set_series(std::vector<TrendPoint> points, const ThemeColors& colors, int64_t bias_minutes) {
  bool same = points == m_points && colors.light() == m_colors.light() && bias_minutes == m_bias_minutes;
  if (same) return;
  if (points != m_points) set_hovered(std::nullopt);
  m_points = std::move(points);
  m_colors = colors;
  m_bias_minutes = bias_minutes;
  update();
}

void TimelineChart::set_hovered(std::optional<ChartHover> hovered) {
  // Equal hovers return early, so moving within the same point costs no repaint or cursor change.
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  if (m_hovered) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  update();
}

void TimelineChart::mouseMoveEvent(QMouseEvent* event) {
  // Widget size and cursor position go to chart_hover_at, and its result becomes the hover; an
  // empty one clears it and resets the cursor.
  QPointF at = event->position();
  set_hovered(chart_hover_at(m_points, static_cast<float>(width()), static_cast<float>(height()),
                             static_cast<float>(at.x()), static_cast<float>(at.y())));
}

void TimelineChart::leaveEvent(QEvent*) { set_hovered(std::nullopt); }

void TimelineChart::paintEvent(QPaintEvent*) {
  float w = static_cast<float>(width());
  float h = static_cast<float>(height());
  // A zero-sized widget paints nothing at all.
  if (w < 1 || h < 1) return;
  using C = ThemeColors;
  QColor background = m_colors[C::CHART];
  QColor series = m_colors[C::CHART + 1];
  QColor hover = m_colors[C::CHART + 3];
  QColor grid = m_colors[C::CHART + 4];
  QColor tooltip_text = m_colors[C::CHART + 7];
  QColor label = with_alpha(grid, 0.55);

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(QRectF(0, 0, w, h), background);
  // With fewer than two points only the background shows: no axes, grid or curve.
  if (m_points.size() < 2) return;

  ChartScales s = chart_scales(m_points, w, h);
  QFont font = ui_font(11);
  p.setFont(font);
  float line = 11 * 1.2f;
  // Labels are drawn into a 400-px box anchored by the alignment. For a right-aligned label at x =
  // 54, the box spans -346 to 54, so the text ends at 54. The line height is 11 × 1.2 = 13.2 px.
  auto text_at = [&](float x, float y, int align, const QString& text) {
    // A box wide enough for any label, anchored at (x, y) by the alignment.
    constexpr float BOX = 400;
    float left = (align & Qt::AlignRight) ? x - BOX : (align & Qt::AlignHCenter) ? x - BOX / 2 : x;
    // AlignVCenter centres the one-line box on y; any other alignment puts its top at y.
    float top = (align & Qt::AlignVCenter) ? y - line / 2 : y;
    p.drawText(QRectF(left, top, BOX, line), align | Qt::TextSingleLine, text);
  };

  p.setPen(label);
  for (const ChartSizeLabel& l : chart_size_labels(s)) {
    text_at(54, l.y, Qt::AlignRight | Qt::AlignVCenter, qs(format_size(l.value)));
  }
  p.setPen(QPen(grid, 1));
  for (float f : {0.25f, 0.5f, 0.75f}) {
    // Grid lines sit at a quarter, half and three quarters of the plot. With bottom 150 and
    // plot_height 100 they fall at 125, 100 and 75.
    float y = s.bottom - f * s.plot_height;
    p.drawLine(QPointF(CHART_MARGIN_LEFT, y), QPointF(s.right, y));
  }
  std::vector<size_t> ticks = chart_date_tick_indexes(m_points.size());
  for (size_t k = 0; k < ticks.size(); ++k) {
    const TrendPoint& pt = m_points[ticks[k]];
    float x = s.x(pt);
    p.setPen(QPen(label, 1));
    p.drawLine(QPointF(x, s.bottom), QPointF(x, s.bottom + 5));
    // The first tick label is left-aligned and the last right-aligned, so edge dates stay inside
    // the plot. With a single tick, k == 0 makes it left-aligned.
    int align = k == 0 ? Qt::AlignLeft : (k + 1 == ticks.size() ? Qt::AlignRight : Qt::AlignHCenter);
    text_at(x, s.bottom + 8, align | Qt::AlignTop, qs(chart_date_label(pt.timestamp, m_bias_minutes)));
  }

  QPainterPath area;
  // The area starts on the baseline under the first point, follows every point and drops back
  // under the last before closing. Its fill therefore lies between the curve and the bottom.
  area.moveTo(s.x(m_points.front()), s.bottom);
  QPainterPath curve;
  for (size_t i = 0; i < m_points.size(); ++i) {
    QPointF at(s.x(m_points[i]), s.y(m_points[i]));
    area.lineTo(at);
    if (i == 0) curve.moveTo(at);
    else curve.lineTo(at);
  }
  area.lineTo(s.x(m_points.back()), s.bottom);
  area.closeSubpath();
  p.setPen(Qt::NoPen);
  p.fillPath(area, with_alpha(series, 0.15));
  p.strokePath(curve, QPen(series, 2));
  // Each point is a ring: a background disc of radius 4.5 with a 1.5-px series border, then a
  // solid 2.3 dot inside.
  for (const TrendPoint& pt : m_points) {
    QPointF at(s.x(pt), s.y(pt));
    p.setPen(QPen(series, 1.5));
    p.setBrush(background);
    p.drawEllipse(at, 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(series);
    p.drawEllipse(at, 2.3, 2.3);
  }

  // The hover marker and tooltip are painted last, so they lie over the curve and dots.
  if (!m_hovered) return;
  QPointF at(m_hovered->x, m_hovered->y);
  p.setPen(Qt::NoPen);
  p.setBrush(hover);
  p.drawEllipse(at, 5.5, 5.5);
  p.setPen(QPen(hover, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(at, 8, 8);
  // The placement gives one x and two line tops: the time goes on the first line, the size on the
  // second.
  TooltipPlacement tip = chart_tooltip_placement(s, m_hovered->x, m_hovered->y);
  p.setPen(tooltip_text);
  text_at(tip.x, tip.first_y, Qt::AlignLeft | Qt::AlignTop, qs(chart_tooltip_time(m_hovered->timestamp, m_bias_minutes)));
  text_at(tip.x, tip.second_y, Qt::AlignLeft | Qt::AlignTop, qs(format_size(m_hovered->size)));
}
