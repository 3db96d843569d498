// The painted candidate list.
#include "ui/cleanup/cleanup_candidates.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "app/cleanup_content.h"
#include "ui/theme/fonts.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"

namespace {

using C = ThemeColors;

constexpr char32_t ICON_CHECKED = 0xE73A;
constexpr char32_t ICON_UNCHECKED = 0xE739;
constexpr char32_t ICON_FOLDER = 0xE8B7;
constexpr char32_t ICON_FILE = 0xE8A5;
constexpr int SHARE_BAR_HEIGHT = 8;
constexpr int SCROLL_STEP = 20;

// The fonts of a row, built once: a QFont per paint costs more than the paint.
struct RowFonts {
  QFont check = ui_font(14, false, FontFamily::Icons);
  QFont glyph = ui_font(15, false, FontFamily::Icons);
  QFont name = ui_font(13);
  QFont small = ui_font(11.5);
  QFont size = ui_font(13, true);
  int name_height = QFontMetrics(name).height();
  int small_height = QFontMetrics(small).height();
  int size_height = QFontMetrics(size).height();
  QString checked = icon_glyph(ICON_CHECKED);
  QString unchecked = icon_glyph(ICON_UNCHECKED);
  QString folder = icon_glyph(ICON_FOLDER);
  QString file = icon_glyph(ICON_FILE);
};

const RowFonts& row_fonts() {
  static const RowFonts fonts;
  return fonts;
}

int size_tone_entry(SizeTone tone) {
  switch (tone) {
    case SizeTone::Huge: return C::SIZE_HUGE;
    case SizeTone::Large: return C::SIZE_LARGE;
    default: return C::TEXT;
  }
}

int bar_tone_entry(BarTone tone) {
  switch (tone) {
    case BarTone::High: return C::BAR_HIGH;
    case BarTone::Medium: return C::BAR_MEDIUM;
    default: return C::BAR_LOW;
  }
}

// Text cut to `width` with an ellipsis at its end.
QString elided(const QString& text, const QFont& font, int width) {
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

}  // namespace

CandidateRowsArea::CandidateRowsArea(PostFn post, QWidget* parent)
    : RowListArea(CLEANUP_ROW_HEIGHT, parent), m_post(std::move(post)) {
  setObjectName(QStringLiteral("cleanup_candidate_list"));
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  viewport()->setMouseTracking(true);
}

void CandidateRowsArea::set_context(std::shared_ptr<const CandidateRowsContext> context) {
  m_context = std::move(context);
  update_range();
  viewport()->update();
}

void CandidateRowsArea::scrollContentsBy(int, int) { viewport()->update(); }

void CandidateRowsArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  auto row = row_at(static_cast<int>(event->position().y()));
  if (!row) return;
  size_t index = m_context->visible[*row];
  // The check box lies on top of its row: its press is the check box's alone.
  if (event->position().x() < CANDIDATE_CHECK_WIDTH) {
    m_post(Message::ToggleCleanupItem{index});
  } else {
    m_post(Message::SelectCleanupItemForAnalysis{index});
  }
}

void CandidateRowsArea::mouseMoveEvent(QMouseEvent* event) {
  auto row = row_at(static_cast<int>(event->position().y()));
  if (row != m_hover) {
    m_hover = row;
    viewport()->update();
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CandidateRowsArea::leaveEvent(QEvent* event) {
  if (m_hover) {
    m_hover.reset();
    viewport()->update();
  }
  QAbstractScrollArea::leaveEvent(event);
}

void CandidateRowsArea::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  QRect area = event->rect();
  if (!m_context) {
    p.fillRect(area, palette().color(QPalette::Base));
    set_painted({0, 0});
    return;
  }
  p.fillRect(area, m_context->colors[C::BACKGROUND]);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Only the rows that meet the repainted strip are drawn: the large-file list may be long.
  auto [first, end] = rows_meeting(area);
  for (size_t pos = first; pos < end; ++pos) paint_row(p, pos, row_top(pos), viewport()->width());
  set_painted({first, end});
}

void CandidateRowsArea::paint_row(QPainter& p, size_t position, int top, int width) const {
  const CandidateRowsContext& ctx = *m_context;
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = row_fonts();
  size_t index = ctx.visible[position];
  const CleanupItem& item = ctx.items[index];
  bool selected = ctx.selection.contains(index);

  QColor background;
  if (selected) {
    background = c[C::SELECTED];
  } else if (ctx.shown == index) {
    background = c[C::ACCENT];
    background.setAlphaF(0.15f);
  } else if (m_hover == position) {
    background = c[C::HOVER];
  }
  if (background.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(0, top, width, CLEANUP_ROW_HEIGHT), 4, 4);
  }

  int x = 0;
  p.setFont(f.check);
  p.setPen(c[selected ? C::ACCENT : C::TEXT_MUTED]);
  p.drawText(QRect(x, top, CANDIDATE_CHECK_WIDTH, CLEANUP_ROW_HEIGHT), Qt::AlignCenter,
             selected ? f.checked : f.unchecked);
  x += CANDIDATE_CHECK_WIDTH;
  p.setFont(f.glyph);
  p.setPen(c[selected ? C::ACCENT : (item.is_dir ? C::FOLDER_ICON : C::FILE_ICON)]);
  p.drawText(QRect(x, top, CANDIDATE_GLYPH_WIDTH, CLEANUP_ROW_HEIGHT), Qt::AlignCenter,
             item.is_dir ? f.folder : f.file);
  x += CANDIDATE_GLYPH_WIDTH + CANDIDATE_GAP;

  // Name over its location, in what the fixed columns leave.
  int fixed = CANDIDATE_MODIFIED_WIDTH + CANDIDATE_SIZE_WIDTH + CANDIDATE_RIGHT_SPACE;
  int name_width = std::max(0, width - x - fixed);
  int y = top + (CLEANUP_ROW_HEIGHT - (f.name_height + 2 + f.small_height)) / 2;
  p.setFont(f.name);
  p.setPen(c[C::TEXT]);
  p.drawText(QRect(x, y, name_width, f.name_height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             elided(qs_name(item.name), f.name, name_width));
  p.setFont(f.small);
  p.setPen(c[C::TEXT_MUTED]);
  p.drawText(QRect(x, y + f.name_height + 2, name_width, f.small_height),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             elided(qs_path(candidate_location(item)), f.small, name_width));
  x += name_width;

  p.drawText(QRect(x, top, CANDIDATE_MODIFIED_WIDTH, CLEANUP_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
             qs(candidate_modified_text(item, ctx.bias_minutes)));
  x += CANDIDATE_MODIFIED_WIDTH;

  // The size over its share of the visible candidates, both right-aligned in the column.
  int right = x + CANDIDATE_SIZE_WIDTH;
  y = top + (CLEANUP_ROW_HEIGHT - (f.size_height + 4 + SHARE_BAR_HEIGHT)) / 2;
  p.setFont(f.size);
  p.setPen(c[size_tone_entry(item_size_tone(item.size))]);
  p.drawText(QRect(x, y, CANDIDATE_SIZE_WIDTH, f.size_height), Qt::AlignRight | Qt::AlignVCenter,
             qs(format_size(item.size)));
  ShareBar bar = cleanup_share_bar(item.size, ctx.visible_total);
  double bar_left = right - static_cast<double>(CLEANUP_SHARE_BAR_WIDTH);
  double bar_top = y + f.size_height + 4;
  p.setPen(Qt::NoPen);
  if (bar.filled > 0) {
    p.setBrush(c[bar_tone_entry(bar.tone)]);
    p.drawRoundedRect(QRectF(bar_left, bar_top, bar.filled, SHARE_BAR_HEIGHT), 4, 4);
  }
  if (bar.rest > 0) {
    p.setBrush(c[C::BAR_TRACK]);
    p.drawRoundedRect(QRectF(bar_left + bar.filled, bar_top, bar.rest, SHARE_BAR_HEIGHT), 4, 4);
  }
}
