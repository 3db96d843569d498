// The painted change lists: column geometry, the header, the rows and their delta bars.
#include "ui/history/change_rows.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/view/history_layout.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/boxed_text.h"

namespace {

using C = ThemeColors;

// Padding at each end of a row, and the gap after each shown cell.
constexpr int PAD = 8;
constexpr int GAP = 4;
// The narrowest the rank column may be; change_rank_width widens it for long numbers.
constexpr int RANK_WIDTH = 36;
// Fixed widths of the glyph, bar, change and percent cells. The name takes whatever width is left.
constexpr int GLYPH_WIDTH = 20;
constexpr int BAR_WIDTH = 101;
constexpr int CHANGE_WIDTH = 82;
constexpr int PERCENT_WIDTH = 76;
// The details put a 6-px space between the bar and the change.
constexpr int DETAILS_BAR_SPACE = 6;
// The details' rows sit in a container with 10 px of padding on the right.
constexpr int DETAILS_RIGHT_INSET = 10;
// The vertical scroll bar's single step, in pixels.
constexpr int SCROLL_STEP = 20;

// Shared text and glyph fonts and the folder and file glyphs. A row is 14 px taller than the
// taller of the two fonts: for example, font heights of 17 and 20 give a 34-px row.
struct RowFonts {
  QFont text = ui_font(13);
  QFont glyph = ui_font(15, false, FontFamily::Icons);
  QString folder = icon_glyph(ICON_FOLDER);
  QString file = icon_glyph(ICON_FILE);
  int height = 14 + std::max(QFontMetrics(text).height(), QFontMetrics(glyph).height());
};

// Built once, on the first call, and shared by every list, header and height computation.
const RowFonts& fonts() {
  static const RowFonts f;
  return f;
}

size_t index_of(ChangeCell cell) { return static_cast<size_t>(cell); }

// The text a row shows in a cell; none for the glyph and the bar.
QString cell_text(const ChangeRowData& row, ChangeCell cell) {
  // Glyph and Bar have no text and fall to the default, which returns an empty string.
  switch (cell) {
    case ChangeCell::Rank: return row.rank;
    case ChangeCell::Name: return row.name;
    case ChangeCell::Old: return row.old_text;
    case ChangeCell::New: return row.new_text;
    case ChangeCell::Change: return row.change_text;
    case ChangeCell::Percent: return row.percent_text;
    default: return {};
  }
}

// The titles are stored in the order Name, Old, New, Change, Percent, so ctx.titles needs five
// entries; render_list in the details view supplies five.
QString cell_title(const ChangeRowsContext& ctx, ChangeCell cell) {
  switch (cell) {
    case ChangeCell::Name: return ctx.titles[0];
    case ChangeCell::Old: return ctx.titles[1];
    case ChangeCell::New: return ctx.titles[2];
    case ChangeCell::Change: return ctx.titles[3];
    case ChangeCell::Percent: return ctx.titles[4];
    default: return {};
  }
}

// The cell whose span holds `x`, counted from the row's left edge.
std::optional<ChangeCell> cell_at(const ChangeColumns& columns, int x) {
  // Hidden cells have width 0 and are skipped. An x that falls in a gap between cells, or in the
  // padding, finds no cell.
  for (size_t i = 0; i < CHANGE_CELL_COUNT; ++i) {
    ChangeColumns::Span span = columns.cells[i];
    if (span.width > 0 && x >= span.x && x < span.x + span.width) return static_cast<ChangeCell>(i);
  }
  return std::nullopt;
}

// The whole text when the cell draws it cut short, else empty.
QString cut_text(const QString& text, const ChangeColumns& columns, ChangeCell cell) {
  // Returns text only for a tool tip: a cell whose text fits gets an empty one.
  if (text.isEmpty() || text_fits(text, fonts().text, columns[cell].width)) return {};
  return text;
}

// Draws a 1-px divider tick at the bar's centre, x + half. A positive delta grows rightward from x
// + half + 1, and any other delta ends at x + half and grows leftward. For example, with a length
// of 30, a growth spans x + half + 1 to x + half + 31 and a shrink spans x + half − 30 to x +
// half.
void paint_delta_bar(QPainter& p, int x, int middle, int64_t delta, uint64_t max_magnitude, const QColor& color,
                     const ThemeColors& colors) {
  float half = DELTA_BAR_HALF_WIDTH;
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(x + half, middle - 5, 1, 10), colors[C::DIVIDER]);
  float length = delta_bar_length(delta, max_magnitude);
  float left = delta > 0 ? x + half + 1 : x + half - length;
  p.setBrush(color);
  p.drawRoundedRect(QRectF(left, middle - 4, length, 8), 2, 2);
}

// Draws `text` in a cell, cut with "…" when it does not fit.
void paint_cell(QPainter& p, const ChangeColumns& col, ChangeCell cell, int left, int top, int height, int align,
                const QColor& color, const QString& text) {
  // A hidden column or an empty text draws nothing; any other text is elided to the cell's width.
  ChangeColumns::Span span = col[cell];
  if (span.width <= 0 || text.isEmpty()) return;
  p.setPen(color);
  draw_text_in_box(p, QRect(left + span.x, top, span.width, height), align | Qt::AlignVCenter | Qt::TextSingleLine,
                   fitted_text(text, p.font(), span.width));
}

// Selection wins over hover for the background. The row colour is BAR_HIGH only when the delta is
// positive, so a zero delta uses BAR_LOW. Columns are computed from the row's width, and a list
// whose rank width comes out 0 has no rank cell, so nothing is drawn there.
void paint_row(QPainter& p, const ChangeRowsContext& ctx, const ChangeRowData& row, int left, int top, int width,
               bool hovered) {
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = fonts();
  int h = f.height;
  if (row.selected) p.fillRect(QRect(left, top, width, h), c[C::SELECTED]);
  else if (hovered) p.fillRect(QRect(left, top, width, h), c[C::HOVER]);
  ChangeColumns col = change_columns(ctx.kind, width, ctx.rank_width);
  QColor row_color = c[row.delta > 0 ? C::BAR_HIGH : C::BAR_LOW];
  p.setFont(f.text);
  paint_cell(p, col, ChangeCell::Rank, left, top, h, Qt::AlignLeft, row_color, row.rank);
  // The glyph needs the icon font; the text font is set back before the name.
  p.setFont(f.glyph);
  paint_cell(p, col, ChangeCell::Glyph, left, top, h, Qt::AlignHCenter, c[row.is_dir ? C::FOLDER_ICON : C::FILE_ICON],
             row.is_dir ? f.folder : f.file);
  p.setFont(f.text);
  paint_cell(p, col, ChangeCell::Name, left, top, h, Qt::AlignLeft, c[C::TEXT], row.name);
  paint_cell(p, col, ChangeCell::Old, left, top, h, Qt::AlignRight, c[C::TEXT_MUTED], row.old_text);
  paint_cell(p, col, ChangeCell::New, left, top, h, Qt::AlignRight, c[C::TEXT_MUTED], row.new_text);
  if (col.shown(ChangeCell::Bar)) {
    paint_delta_bar(p, left + col[ChangeCell::Bar].x, top + h / 2, row.delta, ctx.max_magnitude, row_color, c);
  }
  paint_cell(p, col, ChangeCell::Change, left, top, h, Qt::AlignRight, row_color, row.change_text);
  paint_cell(p, col, ChangeCell::Percent, left, top, h, Qt::AlignRight, row_color, row.percent_text);
}

// The column titles over `area`, in `col`'s columns counted from the area's left edge.
void paint_change_header(QPainter& p, const ChangeRowsContext& ctx, const ChangeColumns& col, const QRect& area) {
  // Fills the header background, then draws the five titles in the muted colour with the same
  // alignments as the cells below them.
  p.fillRect(area, ctx.colors[C::LIST_HEADER]);
  p.setFont(fonts().text);
  QColor muted = ctx.colors[C::TEXT_MUTED];
  int x = area.left(), y = area.top(), h = area.height();
  paint_cell(p, col, ChangeCell::Name, x, y, h, Qt::AlignLeft, muted, ctx.titles[0]);
  paint_cell(p, col, ChangeCell::Old, x, y, h, Qt::AlignRight, muted, ctx.titles[1]);
  paint_cell(p, col, ChangeCell::New, x, y, h, Qt::AlignRight, muted, ctx.titles[2]);
  paint_cell(p, col, ChangeCell::Change, x, y, h, Qt::AlignRight, muted, ctx.titles[3]);
  paint_cell(p, col, ChangeCell::Percent, x, y, h, Qt::AlignRight, muted, ctx.titles[4]);
}

}  // namespace

int change_row_height() { return fonts().height; }

// Sizes the rank column for the highest rank, "N. " followed by either arrow, whichever is wider,
// and never below RANK_WIDTH. A count of 0 is measured as 1; for example, a count of 250 is
// measured as "250. ↗" and "250. ↘".
int change_rank_width(size_t count) {
  QFontMetricsF m(fonts().text);
  QString number = QString::number(std::max<size_t>(count, 1));
  double widest = std::max(m.horizontalAdvance(number + QStringLiteral(". ↗")),
                           m.horizontalAdvance(number + QStringLiteral(". ↘")));
  return std::max(RANK_WIDTH, static_cast<int>(std::ceil(widest)));
}

// Value cells are 76 px in the ranking and 80 px in the details, and the details have no rank
// cell. Cell order is Rank, Glyph, Name, Old, New, Bar, Change, Percent.
ChangeColumns change_columns(ChangeListKind kind, int width, int rank_width) {
  bool ranking = kind == ChangeListKind::Ranking;
  int value = ranking ? 76 : 80;
  std::array<int, CHANGE_CELL_COUNT> w = {ranking ? rank_width : 0, GLYPH_WIDTH, 0, value, value,
                                          BAR_WIDTH, CHANGE_WIDTH,        PERCENT_WIDTH};
  // Everything but the name: the cells with a gap after each, the space after the details' bar
  // and the padding at both ends.
  auto others = [&] {
    int sum = PAD + PAD + (ranking ? 0 : DETAILS_RIGHT_INSET);
    for (size_t i = 0; i < CHANGE_CELL_COUNT; ++i) {
      if (i != index_of(ChangeCell::Name) && w[i] > 0) sum += w[i] + GAP;
    }
    if (!ranking && w[index_of(ChangeCell::Bar)] > 0) sum += DETAILS_BAR_SPACE + GAP;
    return sum;  // the name's gap stands in for the last cell's, which has none
  };
  // Drops the bar, then the old size, then the new size, stopping as soon as the name would get at
  // least CHANGE_NAME_MIN_WIDTH. If it still would not, the name gets whatever is left, down to 0.
  for (ChangeCell drop : {ChangeCell::Bar, ChangeCell::Old, ChangeCell::New}) {
    if (width - others() >= CHANGE_NAME_MIN_WIDTH) break;
    w[index_of(drop)] = 0;
  }
  // Worked example for the details at a width of 600: the other cells take 26 + 24 + 84 + 84 + 105
  // + 86 + 80 + 10 = 499, so the name gets 101. The cells start at glyph 8, name 32, old 137, new
  // 221, bar 305, change 420 and percent 506. Percent ends at 582, leaving 18 px (PAD plus the
  // right inset).
  w[index_of(ChangeCell::Name)] = std::max(0, width - others());
  ChangeColumns c;
  int x = PAD;
  for (size_t i = 0; i < CHANGE_CELL_COUNT; ++i) {
    // Dropped cells keep an empty span and take no room; the name is always placed, even at width
    // 0.
    if (w[i] == 0 && i != index_of(ChangeCell::Name)) continue;
    c.cells[i] = {x, w[i]};
    x += w[i] + GAP;
    if (!ranking && static_cast<ChangeCell>(i) == ChangeCell::Bar) x += DETAILS_BAR_SPACE + GAP;
  }
  return c;
}

// Registering with the rows lets them repaint this header when their context or size changes. Its
// titles are laid out in the rows' columns.
ChangeHeader::ChangeHeader(ChangeRowsArea* rows, QWidget* parent) : QWidget(parent), m_rows(rows) {
  setFixedHeight(CHANGE_HEADER_HEIGHT);
  rows->set_header(this);
}

// Uses the rows' columns so the tip matches the column under the pointer. A tip appears only for a
// title drawn cut short.
QString ChangeHeader::tool_tip_at(QPoint pos) const {
  const ChangeRowsContext* ctx = m_rows->context();
  if (ctx == nullptr) return {};
  ChangeColumns col = m_rows->columns();
  auto cell = cell_at(col, pos.x());
  return cell ? cut_text(cell_title(*ctx, *cell), col, *cell) : QString();
}

// Tool-tip events are answered through tool_tip_at; every other event goes to QWidget.
bool ChangeHeader::event(QEvent* event) {
  if (answer_tool_tip(event, this, [this](QPoint at) { return tool_tip_at(at); })) return true;
  return QWidget::event(event);
}

// Nothing is drawn until the rows have a context.
void ChangeHeader::paintEvent(QPaintEvent*) {
  const ChangeRowsContext* ctx = m_rows->context();
  if (ctx == nullptr) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  paint_change_header(p, *ctx, m_rows->columns(), rect());
}

// Mouse tracking lets the hover follow the pointer with no button held. The viewport does not fill
// itself, because paintEvent fills the repainted area in the theme's background colour.
ChangeRowsArea::ChangeRowsArea(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
}

// A press made under the old context is dropped, so it can't turn into a click on the new rows.
// The hover is kept only if its index is still below the new count. With to_top the list scrolls
// back to its start.
void ChangeRowsArea::set_context(std::shared_ptr<const ChangeRowsContext> context, bool to_top) {
  m_context = std::move(context);
  m_pressed.reset();
  if (m_hover && (!m_context || *m_hover >= m_context->count)) m_hover.reset();
  update_range();
  if (to_top) verticalScrollBar()->setValue(0);
  viewport()->update();
  if (m_header != nullptr) m_header->update();
}

// The leading block becomes a child of the viewport, so it scrolls with the rows. The event filter
// catches its layout requests so its height can be followed.
void ChangeRowsArea::set_leading(QWidget* leading) {
  m_leading = leading;
  leading->setParent(viewport());
  leading->installEventFilter(this);
  leading->show();
  place_leading();
  update_range();
}

// m_side is the inset on both sides of the rows; m_bottom is extra scroll room after the last row.
void ChangeRowsArea::set_margins(int side, int bottom) {
  m_side = side;
  m_bottom = bottom;
  update_range();
  viewport()->update();
}

bool ChangeRowsArea::eventFilter(QObject* watched, QEvent* event) {
  // The upper block grows or shrinks (a comparison loaded, the chart shown): the rows follow.
  if (watched == m_leading && event->type() == QEvent::LayoutRequest) {
    place_leading();
    update_range();
    viewport()->update();
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// Only a Ranking list draws its header inside the scrolled content; any other kind, or no context,
// reports 0.
int ChangeRowsArea::header_height() const {
  return m_context && m_context->kind == ChangeListKind::Ranking ? CHANGE_HEADER_HEIGHT : 0;
}

int ChangeRowsArea::lead_height() const { return m_leading != nullptr ? m_lead_height : 0; }

// The content y where row 0 begins: below the leading block, then below the header when there is
// one.
int ChangeRowsArea::rows_top() const { return lead_height() + header_height(); }

int ChangeRowsArea::row_width() const { return std::max(0, viewport()->width() - 2 * m_side); }

ChangeColumns ChangeRowsArea::columns() const {
  ChangeListKind kind = m_context ? m_context->kind : ChangeListKind::Ranking;
  return change_columns(kind, row_width(), m_context ? m_context->rank_width : RANK_WIDTH);
}

// The block's height is its height for the viewport's width when it has one, else its size hint,
// and never below its minimum. It is placed at minus the scroll value, so it moves up as the list
// scrolls.
void ChangeRowsArea::place_leading() {
  if (m_leading == nullptr) return;
  int width = viewport()->width();
  int height = m_leading->hasHeightForWidth() ? m_leading->heightForWidth(width) : m_leading->sizeHint().height();
  m_lead_height = std::max({0, height, m_leading->minimumSizeHint().height()});
  m_leading->setGeometry(0, -verticalScrollBar()->value(), width, m_lead_height);
}

// Content height is lead + header + count × row height + bottom, capped at INT_MAX / 2 so the int
// range stays valid for huge counts. For example, 100 rows of 34 px with no lead, header or bottom
// in a 500-px view give a range of 0 to 2900.
void ChangeRowsArea::update_range() {
  int64_t content = lead_height();
  if (m_context) {
    content += header_height() + static_cast<int64_t>(m_context->count) * change_row_height() + m_bottom;
  }
  content = std::min<int64_t>(content, INT_MAX / 2);
  int view = viewport()->height();
  verticalScrollBar()->setPageStep(std::max(1, view));
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<int64_t>(0, content - view)));
}

void ChangeRowsArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  place_leading();
  update_range();
  if (m_header != nullptr) m_header->update();
}

// Rows are painted from the scroll value, so the area only repaints; only the leading block is
// moved by hand.
void ChangeRowsArea::scrollContentsBy(int, int) {
  if (m_leading != nullptr) m_leading->move(0, -verticalScrollBar()->value());
  viewport()->update();
}

// Converts a viewport y to a row index. For example, a scroll of 100, a y of 50, a rows top of 40
// and 34-px rows give (100 + 50 − 40) / 34 = 3. Points above the rows (the block or the header) or
// past the last row find none.
std::optional<size_t> ChangeRowsArea::row_at(int viewport_y) const {
  if (!m_context) return std::nullopt;
  int64_t y = static_cast<int64_t>(verticalScrollBar()->value()) + viewport_y - rows_top();
  if (viewport_y < 0 || y < 0) return std::nullopt;
  auto row = static_cast<size_t>(y / change_row_height());
  if (row >= m_context->count) return std::nullopt;
  return row;
}

// The row's centre in viewport coordinates; it goes negative or past the bottom for rows scrolled
// out of view.
int ChangeRowsArea::row_middle(size_t row) const {
  int64_t top = static_cast<int64_t>(row) * change_row_height() + rows_top() - verticalScrollBar()->value();
  return static_cast<int>(top + change_row_height() / 2);
}

// A hidden cell gives an empty rect.
QRect ChangeRowsArea::cell_rect(size_t row, ChangeCell cell) const {
  ChangeColumns::Span span = columns()[cell];
  if (span.width <= 0) return {};
  int h = change_row_height();
  return QRect(m_side + span.x, row_middle(row) - h / 2, span.width, h);
}

// x is measured from the row's left edge, after the side inset. Within the ranking's header band
// the tip comes from the titles; elsewhere it comes from the row under the pointer, built on
// demand.
QString ChangeRowsArea::tool_tip_at(QPoint pos) const {
  if (!m_context) return {};
  int x = pos.x() - m_side;
  if (x < 0 || x >= row_width()) return {};
  ChangeColumns col = columns();
  auto cell = cell_at(col, x);
  if (!cell) return {};
  int header_top = lead_height() - verticalScrollBar()->value();
  if (header_height() > 0 && pos.y() >= header_top && pos.y() < header_top + header_height()) {
    return cut_text(cell_title(*m_context, *cell), col, *cell);
  }
  auto row = row_at(pos.y());
  if (!row) return {};
  return cut_text(cell_text(m_context->row(*row), *cell), col, *cell);
}

bool ChangeRowsArea::viewportEvent(QEvent* event) {
  if (answer_tool_tip(event, viewport(), [this](QPoint at) { return tool_tip_at(at); })) return true;
  return QAbstractScrollArea::viewportEvent(event);
}

// Repaints only when the hovered row actually changes.
void ChangeRowsArea::set_hover(std::optional<size_t> row) {
  if (row == m_hover) return;
  m_hover = row;
  viewport()->update();
}

void ChangeRowsArea::mouseMoveEvent(QMouseEvent* event) { set_hover(row_at(static_cast<int>(event->position().y()))); }

void ChangeRowsArea::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  set_hover(std::nullopt);
}

// The press is accepted so it does not reach the parent. Only a left press records a row, and a
// press outside any row records none.
void ChangeRowsArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) m_pressed = row_at(static_cast<int>(event->position().y()));
}

void ChangeRowsArea::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives as this event: it is a press all the same.
  mousePressEvent(event);
}

// A click needs the release on the same row as the press. The stored press is cleared on every
// left release, so a stale press never clicks later.
void ChangeRowsArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  auto pressed = std::exchange(m_pressed, std::nullopt);
  auto row = row_at(static_cast<int>(event->position().y()));
  if (pressed && row == pressed && m_context && m_on_click) {
    m_on_click(m_context->path(*row), m_context->row(*row).is_dir);
  }
}

// With no context nothing is painted and the painted range is empty. Otherwise the background is
// filled and the header is drawn if it meets the repainted area.
void ChangeRowsArea::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  QRect area = event->rect();
  if (!m_context) {
    m_painted = {0, 0};
    return;
  }
  const ChangeRowsContext& ctx = *m_context;
  p.fillRect(area, ctx.colors[C::BACKGROUND]);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  int width = row_width();
  int64_t offset = verticalScrollBar()->value();
  int header = header_height();
  int64_t header_top = lead_height() - offset;
  if (header > 0 && header_top + header > area.top() && header_top <= area.bottom()) {
    paint_change_header(p, ctx, columns(), QRect(m_side, static_cast<int>(header_top), width, header));
  }
  int h = change_row_height();
  int top0 = rows_top();
  // Only the rows that meet the repainted strip are built and drawn.
  int64_t strip_top = std::max<int64_t>(0, offset + area.top() - top0);
  int64_t strip_bottom = offset + area.bottom() - top0;
  size_t first = static_cast<size_t>(strip_top / h);
  size_t end = strip_bottom < 0 ? 0 : std::min(ctx.count, static_cast<size_t>(strip_bottom / h) + 1);
  // When the strip lies wholly past the rows, first is clamped to end so the loop paints nothing.
  first = std::min(first, end);
  for (size_t i = first; i < end; ++i) {
    int top = static_cast<int>(static_cast<int64_t>(i) * h + top0 - offset);
    paint_row(p, ctx, ctx.row(i), m_side, top, width, m_hover == i);
  }
  // Records the half-open range of rows built in this paint.
  m_painted = {first, end};
}
