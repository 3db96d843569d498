// The painted candidate list.
#include "ui/cleanup/cleanup_candidates.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "app/view/cleanup_content.h"
#include "app/view/shown_path.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/tone_colors.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/qt_text.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "ui/widgets/boxed_text.h"

namespace {

using C = ThemeColors;

// SHARE_BAR_HEIGHT also enters the vertical centring of the size block in paint_row. SCROLL_STEP
// is the scroll bar's single step in pixels.
constexpr int SHARE_BAR_HEIGHT = 8;
constexpr int SCROLL_STEP = 20;

// The fonts of a row, built once: a QFont per paint costs more than the paint.
struct RowFonts {
  QFont check = ui_font(14, false, FontFamily::Icons);
  QFont glyph = ui_font(15, false, FontFamily::Icons);
  QFont name = ui_font(13);
  QFont small = ui_font(11.5);
  QFont size = ui_font(13, true);
  // The heights are measured once and used by paint_row to centre the two-line name block and the
  // size block in a row.
  int name_height = QFontMetrics(name).height();
  int small_height = QFontMetrics(small).height();
  int size_height = QFontMetrics(size).height();
  QString checked = icon_glyph(ICON_CHECKED);
  QString unchecked = icon_glyph(ICON_UNCHECKED);
  QString folder = icon_glyph(ICON_FOLDER);
  QString file = icon_glyph(ICON_FILE);
};

// The function-local static is built on the first call, from a paint or a text fitting, not at
// static initialization.
const RowFonts& row_fonts() {
  static const RowFonts fonts;
  return fonts;
}

}  // namespace

// Example, width 800: name_x = 32+24+8 = 64, name = 800-64-8-140-120-12 = 456 ≥ 160, so Modified
// is shown; modified_x = 528, size_x = 668, and 668+120+12 = 800. Width 400: name = 56 < 160, so
// Modified is dropped and its 140 pixels go to the name (196); modified_x = size_x = 268.
CandidateColumns candidate_columns(int width) {
  CandidateColumns c;
  c.name_x = CANDIDATE_CHECK_WIDTH + CANDIDATE_GLYPH_WIDTH + CANDIDATE_GAP;
  // The name and its location end a gap before the next column.
  int name = width - c.name_x - CANDIDATE_GAP - CANDIDATE_MODIFIED_WIDTH - CANDIDATE_SIZE_WIDTH - CANDIDATE_RIGHT_SPACE;
  c.modified = name >= CANDIDATE_NAME_MIN_WIDTH;
  if (!c.modified) name += CANDIDATE_MODIFIED_WIDTH;
  // Clamped at zero: at width 100, name is -244+140 = -104, so name_width is 0 and size_x is 72.
  c.name_width = std::max(0, name);
  c.modified_x = c.name_x + c.name_width + CANDIDATE_GAP;
  c.size_x = c.modified_x + (c.modified ? CANDIDATE_MODIFIED_WIDTH : 0);
  return c;
}

// Mouse tracking on the viewport sends move events without a pressed button; the hover highlight
// needs them.
CandidateRowsArea::CandidateRowsArea(PostFn post, QWidget* parent)
    : RowListArea(CLEANUP_ROW_HEIGHT, parent), m_post(std::move(post)) {
  setObjectName(QStringLiteral("cleanup_candidate_list"));
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  viewport()->setMouseTracking(true);
}

// The cached row texts are kept by row position, and a new context may place other candidates at
// the same positions, so the cache is cleared before the range and the repaint follow the new
// rows.
void CandidateRowsArea::set_context(std::shared_ptr<const CandidateRowsContext> context) {
  m_context = std::move(context);
  m_row_texts.clear();
  update_range();
  viewport()->update();
}

// The new callback is told the current columns at once. Those columns are stored in m_told, so
// resizeEvent calls it again only when they differ. With an empty callback, nothing is stored.
void CandidateRowsArea::set_on_columns(std::function<void(const CandidateColumns&)> on_columns) {
  m_on_columns = std::move(on_columns);
  m_told.reset();
  if (m_on_columns) {
    m_told = columns();
    m_on_columns(*m_told);
  }
}

void CandidateRowsArea::resizeEvent(QResizeEvent* event) {
  // Called for the viewport: its width changes with the window and with the scroll bar.
  RowListArea::resizeEvent(event);
  // A resize that leaves the layout unchanged, such as a height change, calls nothing.
  CandidateColumns now = columns();
  if (m_on_columns && m_told != now) {
    m_told = now;
    m_on_columns(now);
  }
}

QRect CandidateRowsArea::name_rect(size_t position) const {
  CandidateColumns c = columns();
  return QRect(c.name_x, row_top(position), c.name_width, CLEANUP_ROW_HEIGHT);
}

QRect CandidateRowsArea::size_rect(size_t position) const {
  return QRect(columns().size_x, row_top(position), CANDIDATE_SIZE_WIDTH, CLEANUP_ROW_HEIGHT);
}

// A tip is given only over the name column. It uses the texts fitted at the current name width, so
// hovering may fit a row that has not yet been painted.
QString CandidateRowsArea::tool_tip_at(QPoint pos) const {
  auto row = row_at(pos.y());
  if (!row) return {};
  CandidateColumns c = columns();
  if (pos.x() < c.name_x || pos.x() >= c.name_x + c.name_width) return {};
  const RowTexts& texts = row_texts(*row, c.name_width);
  if (texts.whole) return {};
  return texts.path;
}

const CandidateRowsArea::RowTexts& CandidateRowsArea::row_texts(size_t position, int name_width) const {
  // The lambda builds the width-independent texts: the isolated, bounded name and location, and
  // the tool-tip path cut to TIP_END_CHARS at each end.
  RowTexts& t = m_row_texts.at(position, [&] {
    const CleanupItem& item = m_context->items[m_context->visible[position]];
    RowTexts made;
    made.name = cut_middle(isolate_name(item.name));
    made.location = shown_path_cut(candidate_location(item), isolate_path_names);
    made.path = qs(cut_middle(isolated_path_cut(item.path), TIP_END_CHARS));
    return made;
  });
  // A width of -1 in a fresh entry forces the first fitting; after that, only a change in the name
  // column's width fits the texts again.
  if (t.width != name_width) {
    const RowFonts& f = row_fonts();
    t.width = name_width;
    // Both keep their ends in sight: a name's extension, a location's own folder.
    t.name_cell = fitted_shown_text(t.name, f.name, name_width, Qt::ElideMiddle);
    t.location_cell = fitted_shown_text(t.location, f.small, name_width, Qt::ElideMiddle);
    // Comparing each fitted cell with its unfitted text detects an elision; if either was cut,
    // tool_tip_at shows the path.
    t.whole = t.name_cell == qs(t.name) && t.location_cell == qs(t.location);
  }
  return t;
}

bool CandidateRowsArea::viewportEvent(QEvent* event) {
  // Tool-tip events are answered here first; every other event goes on to the base class.
  if (answer_tool_tip(event, viewport(), [this](QPoint at) { return tool_tip_at(at); })) return true;
  return RowListArea::viewportEvent(event);
}

// The offsets are ignored: instead of shifting pixels, the whole viewport is repainted, and
// paintEvent draws the rows at their new tops.
void CandidateRowsArea::scrollContentsBy(int, int) { viewport()->update(); }

// The press is accepted even for other buttons, so it does not reach the parent. The row position
// is mapped through visible, so both messages carry an index into items.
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
  // row_at gives none below the last row, so moving there also clears the highlight.
  if (row != m_hover) {
    m_hover = row;
    viewport()->update();
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CandidateRowsArea::leaveEvent(QEvent* event) {
  // No move event arrives once the pointer has left, so the hover is cleared here.
  if (m_hover) {
    m_hover.reset();
    viewport()->update();
  }
  QAbstractScrollArea::leaveEvent(event);
}

void CandidateRowsArea::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  QRect area = event->rect();
  // With no context, the base colour is filled and an empty painted range is recorded.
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

  // Priority is selection, then the candidate in the details pane, then hover. A default QColor is
  // invalid, so a plain row paints no background.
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

  // Name over its location, in what the fixed columns leave; both cut with "…".
  CandidateColumns col = candidate_columns(width);
  x = col.name_x;
  int name_width = col.name_width;
  const RowTexts& texts = row_texts(position, name_width);
  // The block is the name, a 2-pixel gap and the location line. For example, with a 56-pixel row
  // and heights of 17 and 15, y = top + (56-34)/2 = top + 11.
  int y = top + (CLEANUP_ROW_HEIGHT - (f.name_height + 2 + f.small_height)) / 2;
  // The name's box reaches from the row's top to its location line, whose box reaches on to
  // the row's bottom: neither paints over the other or over the rows beside.
  int location_top = y + f.name_height + 2;
  p.setFont(f.name);
  p.setPen(c[C::TEXT]);
  draw_text_in_box(p, QRect(x, top, name_width, location_top - top), QRect(x, y, name_width, f.name_height),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   texts.name_cell);
  p.setFont(f.small);
  p.setPen(c[C::TEXT_MUTED]);
  draw_text_in_box(p, QRect(x, location_top, name_width, top + CLEANUP_ROW_HEIGHT - location_top),
                   QRect(x, location_top, name_width, f.small_height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   texts.location_cell);

  // The modified text uses the small font and the muted pen still set for the location.
  if (col.modified) {
    p.drawText(QRect(col.modified_x, top, CANDIDATE_MODIFIED_WIDTH, CLEANUP_ROW_HEIGHT),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fitted_text(qs(candidate_modified_text(item, ctx.bias_minutes)), f.small, CANDIDATE_MODIFIED_WIDTH));
  }
  x = col.size_x;

  // The size over its share of the visible candidates, both right-aligned in the column.
  int right = x + CANDIDATE_SIZE_WIDTH;
  // The size block is the size text, a 4-pixel gap and the share bar, centred in the row.
  y = top + (CLEANUP_ROW_HEIGHT - (f.size_height + 4 + SHARE_BAR_HEIGHT)) / 2;
  p.setFont(f.size);
  p.setPen(c[tone_entry(item_size_tone(item.size))]);
  p.drawText(QRect(x, y, CANDIDATE_SIZE_WIDTH, f.size_height), Qt::AlignRight | Qt::AlignVCenter,
             fitted_text(qs(format_size(item.size)), f.size, CANDIDATE_SIZE_WIDTH));
  // The bar is right-aligned in the size column: the filled part comes first and the track carries
  // the rest. Each part is drawn only when wider than zero, so a zero share shows only the track.
  ShareBar bar = cleanup_share_bar(item.size, ctx.visible_total);
  double bar_left = right - static_cast<double>(CLEANUP_SHARE_BAR_WIDTH);
  double bar_top = y + f.size_height + 4;
  p.setPen(Qt::NoPen);
  if (bar.filled > 0) {
    p.setBrush(c[tone_entry(bar.tone)]);
    p.drawRoundedRect(QRectF(bar_left, bar_top, bar.filled, SHARE_BAR_HEIGHT), 4, 4);
  }
  if (bar.rest > 0) {
    p.setBrush(c[C::BAR_TRACK]);
    p.drawRoundedRect(QRectF(bar_left + bar.filled, bar_top, bar.rest, SHARE_BAR_HEIGHT), 4, 4);
  }
}
