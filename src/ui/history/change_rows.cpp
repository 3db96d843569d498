// The painted change lists: column geometry, the header, the rows and their delta bars.
#include "ui/history/change_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "app/history_layout.h"
#include "ui/theme/fonts.h"

namespace {

using C = ThemeColors;

constexpr char32_t ICON_FOLDER = 0xE8B7;
constexpr char32_t ICON_FILE = 0xE8A5;
constexpr int PAD = 8;
constexpr int GAP = 4;
constexpr int RANK_WIDTH = 36;
constexpr int GLYPH_WIDTH = 20;
constexpr int BAR_WIDTH = 101;
constexpr int CHANGE_WIDTH = 82;
constexpr int PERCENT_WIDTH = 76;
// The details' rows sit in a container with 10 px of padding on the right.
constexpr int DETAILS_RIGHT_INSET = 10;
constexpr int SCROLL_STEP = 20;
constexpr int MIN_NAME_WIDTH = 60;

// The x of every cell of a row `width` wide; the name takes what the fixed cells leave.
struct Columns {
  int rank = 0;
  int glyph = 0;
  int name = 0;
  int name_width = 0;
  int old_size = 0;
  int new_size = 0;
  int value_width = 0;
  int bar = 0;
  int change = 0;
  int percent = 0;
};

Columns columns(ChangeListKind kind, int width) {
  bool ranking = kind == ChangeListKind::Ranking;
  Columns c;
  c.value_width = ranking ? 76 : 80;
  int x = PAD;
  if (ranking) {
    c.rank = x;
    x += RANK_WIDTH + GAP;
  }
  c.glyph = x;
  x += GLYPH_WIDTH + GAP;
  c.name = x;
  int after_name = GAP + c.value_width + GAP + c.value_width + GAP + BAR_WIDTH + GAP + (ranking ? 0 : 6 + GAP) +
                   CHANGE_WIDTH + GAP + PERCENT_WIDTH + PAD + (ranking ? 0 : DETAILS_RIGHT_INSET);
  // A narrow list keeps a little of the name and lets the last columns run off its edge.
  c.name_width = std::max(MIN_NAME_WIDTH, width - x - after_name);
  x += c.name_width + GAP;
  c.old_size = x;
  x += c.value_width + GAP;
  c.new_size = x;
  x += c.value_width + GAP;
  c.bar = x;
  x += BAR_WIDTH + GAP + (ranking ? 0 : 6 + GAP);
  c.change = x;
  x += CHANGE_WIDTH + GAP;
  c.percent = x;
  return c;
}

struct RowFonts {
  QFont text = ui_font(13);
  QFont glyph = ui_font(15, false, FontFamily::Icons);
  QString folder = icon_glyph(ICON_FOLDER);
  QString file = icon_glyph(ICON_FILE);
  int height = 14 + std::max(QFontMetrics(text).height(), QFontMetrics(glyph).height());
};

const RowFonts& fonts() {
  static const RowFonts f;
  return f;
}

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

void paint_row(QPainter& p, const ChangeRowsContext& ctx, const ChangeRowData& row, int top, int width,
               bool hovered) {
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = fonts();
  int h = f.height;
  if (row.selected) p.fillRect(QRect(0, top, width, h), c[C::SELECTED]);
  else if (hovered) p.fillRect(QRect(0, top, width, h), c[C::HOVER]);
  Columns col = columns(ctx.kind, width);
  QColor row_color = c[row.delta > 0 ? C::BAR_HIGH : C::BAR_LOW];
  auto text = [&](int x, int w, int align, const QColor& color, const QString& s) {
    p.setPen(color);
    p.drawText(QRect(x, top, w, h), align | Qt::AlignVCenter | Qt::TextSingleLine, s);
  };
  p.setFont(f.text);
  if (ctx.kind == ChangeListKind::Ranking) text(col.rank, RANK_WIDTH, Qt::AlignLeft, row_color, row.rank);
  p.setFont(f.glyph);
  text(col.glyph, GLYPH_WIDTH, Qt::AlignHCenter, c[row.is_dir ? C::FOLDER_ICON : C::FILE_ICON],
       row.is_dir ? f.folder : f.file);
  p.setFont(f.text);
  if (col.name_width > 0) {
    p.save();
    p.setClipRect(QRect(col.name, top, col.name_width, h));
    text(col.name, INT_MAX / 4, Qt::AlignLeft, c[C::TEXT], row.name);
    p.restore();
  }
  text(col.old_size, col.value_width, Qt::AlignRight, c[C::TEXT_MUTED], row.old_text);
  text(col.new_size, col.value_width, Qt::AlignRight, c[C::TEXT_MUTED], row.new_text);
  paint_delta_bar(p, col.bar, top + h / 2, row.delta, ctx.max_magnitude, row_color, c);
  text(col.change, CHANGE_WIDTH, Qt::AlignRight, row_color, row.change_text);
  text(col.percent, PERCENT_WIDTH, Qt::AlignRight, row_color, row.percent_text);
}

}  // namespace

int change_row_height() { return fonts().height; }

void paint_change_header(QPainter& p, const ChangeRowsContext& ctx, const QRect& area) {
  const ThemeColors& c = ctx.colors;
  p.fillRect(area, c[C::LIST_HEADER]);
  Columns col = columns(ctx.kind, area.width());
  p.setFont(fonts().text);
  p.setPen(c[C::TEXT_MUTED]);
  auto cell = [&](int x, int w, int align, const QString& s) {
    p.drawText(QRect(area.left() + x, area.top(), w, area.height()), align | Qt::AlignVCenter | Qt::TextSingleLine,
               s);
  };
  if (col.name_width > 0) {
    p.save();
    p.setClipRect(QRect(area.left() + col.name, area.top(), col.name_width, area.height()));
    cell(col.name, INT_MAX / 4, Qt::AlignLeft, ctx.titles[0]);
    p.restore();
  }
  cell(col.old_size, col.value_width, Qt::AlignRight, ctx.titles[1]);
  cell(col.new_size, col.value_width, Qt::AlignRight, ctx.titles[2]);
  cell(col.change, CHANGE_WIDTH, Qt::AlignRight, ctx.titles[3]);
  cell(col.percent, PERCENT_WIDTH, Qt::AlignRight, ctx.titles[4]);
}

// ---- ChangeHeader ----

ChangeHeader::ChangeHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(CHANGE_HEADER_HEIGHT); }

void ChangeHeader::set_context(std::shared_ptr<const ChangeRowsContext> context) {
  m_context = std::move(context);
  update();
}

void ChangeHeader::paintEvent(QPaintEvent*) {
  if (!m_context) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  paint_change_header(p, *m_context, rect());
}

// ---- ChangeRowsArea ----

ChangeRowsArea::ChangeRowsArea(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
}

void ChangeRowsArea::set_context(std::shared_ptr<const ChangeRowsContext> context, bool to_top) {
  m_context = std::move(context);
  m_pressed.reset();
  if (m_hover && (!m_context || *m_hover >= m_context->count)) m_hover.reset();
  update_range();
  if (to_top) verticalScrollBar()->setValue(0);
  viewport()->update();
}

int ChangeRowsArea::header_height() const {
  return m_context && m_context->kind == ChangeListKind::Ranking ? CHANGE_HEADER_HEIGHT : 0;
}

void ChangeRowsArea::update_range() {
  int64_t rows = m_context ? static_cast<int64_t>(m_context->count) : 0;
  int64_t content = std::min<int64_t>(rows * change_row_height() + header_height(), INT_MAX / 2);
  int view = viewport()->height();
  verticalScrollBar()->setPageStep(std::max(1, view));
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<int64_t>(0, content - view)));
}

void ChangeRowsArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_range();
}

void ChangeRowsArea::scrollContentsBy(int, int) { viewport()->update(); }

std::optional<size_t> ChangeRowsArea::row_at(int viewport_y) const {
  if (!m_context) return std::nullopt;
  int64_t y = static_cast<int64_t>(verticalScrollBar()->value()) + viewport_y - header_height();
  if (viewport_y < 0 || y < 0) return std::nullopt;
  auto row = static_cast<size_t>(y / change_row_height());
  if (row >= m_context->count) return std::nullopt;
  return row;
}

int ChangeRowsArea::row_middle(size_t row) const {
  int64_t top = static_cast<int64_t>(row) * change_row_height() + header_height() - verticalScrollBar()->value();
  return static_cast<int>(top + change_row_height() / 2);
}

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

void ChangeRowsArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) m_pressed = row_at(static_cast<int>(event->position().y()));
}

void ChangeRowsArea::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives as this event: it is a press all the same.
  mousePressEvent(event);
}

void ChangeRowsArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  auto pressed = std::exchange(m_pressed, std::nullopt);
  auto row = row_at(static_cast<int>(event->position().y()));
  if (pressed && row == pressed && m_context && m_on_click) m_on_click(m_context->path(*row));
}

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
  int width = viewport()->width();
  int64_t offset = verticalScrollBar()->value();
  int header = header_height();
  if (header > 0 && offset < header) paint_change_header(p, ctx, QRect(0, static_cast<int>(-offset), width, header));
  int h = change_row_height();
  // Only the rows that meet the repainted strip are built and drawn.
  int64_t strip_top = std::max<int64_t>(0, offset + area.top() - header);
  int64_t strip_bottom = offset + area.bottom() - header;
  size_t first = static_cast<size_t>(strip_top / h);
  size_t end = strip_bottom < 0 ? 0 : std::min(ctx.count, static_cast<size_t>(strip_bottom / h) + 1);
  first = std::min(first, end);
  for (size_t i = first; i < end; ++i) {
    int top = static_cast<int>(static_cast<int64_t>(i) * h + header - offset);
    paint_row(p, ctx, ctx.row(i), top, width, m_hover == i);
  }
  m_painted = {first, end};
}
