// Buttons with a row of texts.
#include "ui/widgets/label_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

TextRun text_run(const QString& text, const QFont& font, double px, double pad_top) {
  return TextRun{text, font, px * 1.3, pad_top, QColor()};
}

LabelButton::LabelButton(QWidget* parent) : QPushButton(parent) {
  // Buttons never take the keyboard focus: keys belong to the window's key mapping.
  setFocusPolicy(Qt::NoFocus);
}

void LabelButton::set_runs(std::vector<TextRun> runs) {
  if (runs == m_runs) return;
  m_runs = std::move(runs);
  m_run_widths.clear();
  setAccessibleName(joined_text());
  updateGeometry();
  update();
}

void LabelButton::set_padding(QMargins padding) {
  if (padding == m_padding) return;
  m_padding = padding;
  updateGeometry();
  update();
}

void LabelButton::set_spacing(double spacing) {
  if (spacing == m_spacing) return;
  m_spacing = spacing;
  updateGeometry();
  update();
}

void LabelButton::set_centered(bool centered) {
  if (centered == m_centered) return;
  m_centered = centered;
  update();
}

QString LabelButton::joined_text() const {
  QString out;
  for (const auto& r : m_runs) out += r.text;
  return out;
}

const std::vector<double>& LabelButton::run_widths() const {
  if (m_run_widths.size() != m_runs.size()) {
    m_run_widths.clear();
    for (const auto& r : m_runs) m_run_widths.push_back(QFontMetricsF(r.font).horizontalAdvance(r.text));
  }
  return m_run_widths;
}

double LabelButton::row_width() const {
  double w = 0;
  for (double run : run_widths()) w += run;
  if (m_runs.size() > 1) w += m_spacing * static_cast<double>(m_runs.size() - 1);
  return w;
}

double LabelButton::row_height() const {
  double h = 0;
  for (const auto& r : m_runs) h = std::max(h, r.pad_top + r.line_height);
  return h;
}

QSize LabelButton::sizeHint() const {
  return {static_cast<int>(std::ceil(row_width())) + m_padding.left() + m_padding.right(),
          static_cast<int>(std::ceil(row_height())) + m_padding.top() + m_padding.bottom()};
}

QSize LabelButton::minimumSizeHint() const {
  // A button of fill width may be narrower than its texts: they are clipped.
  return {m_padding.left() + m_padding.right(), sizeHint().height()};
}

void draw_button_bevel(QPushButton* button, QPainter& painter) {
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.features = QStyleOptionButton::None;
  if (button->isDown()) opt.state |= QStyle::State_Sunken;
  else opt.state |= QStyle::State_Raised;
  button->style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, button);
}

void LabelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw_button_bevel(this, p);

  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.icon = QIcon();
  QRectF inner = QRectF(rect()).marginsRemoved(m_padding.toMarginsF());
  // Squeezed below its side padding (a favourite in the narrowest sidebar), the button lends
  // the padding to its text so that at least "…" shows.
  if (!m_runs.empty() && row_width() > inner.width() &&
      inner.width() < QFontMetricsF(m_runs.back().font).horizontalAdvance(QStringLiteral("…"))) {
    inner.setLeft(1);
    inner.setRight(width() - 1);
  }
  double x = m_centered ? inner.left() + std::max(0.0, inner.width() - row_width()) / 2 : inner.left();
  double row_top = inner.top() + (inner.height() - row_height()) / 2;
  p.setClipRect(rect());
  // Narrower than its texts, the button shortens its last text with "…" rather than cutting it.
  double overflow = std::max(0.0, row_width() - inner.width());
  for (size_t i = 0; i < m_runs.size(); ++i) {
    TextRun r = m_runs[i];
    double w = run_widths()[i];
    if (overflow > 0 && i + 1 == m_runs.size()) {
      QFontMetricsF fm(r.font);
      r.text = fm.elidedText(r.text, Qt::ElideRight, std::max(0.0, w - overflow));
      w = fm.horizontalAdvance(r.text);
    }
    double top = row_top + r.pad_top + (row_height() - r.pad_top - r.line_height) / 2;
    QStyleOptionButton label = opt;
    // Texts are plain: an "&" in a name is shown, never taken as a shortcut mark.
    label.text = QString(r.text).replace(QLatin1Char('&'), QStringLiteral("&&"));
    label.rect = QRectF(x, top, std::ceil(w) + 1, r.line_height).toAlignedRect();
    p.setFont(r.font);
    if (r.color.isValid()) {
      p.setPen(r.color);
      p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, r.text);
    } else {
      style()->drawControl(QStyle::CE_PushButtonLabel, &label, &p, this);
    }
    x += w + m_spacing;
  }
}
