// The Explorer table: column titles and the virtual, painted list of rows.
#include "ui/widgets/fitted_text.h"
#include "ui/files/file_list_view.h"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "ui/theme/tone_colors.h"
#include "ui/widgets/label_button.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/time_format.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/boxed_text.h"

namespace {

// The last name of a row's raw name: a node made for a whole path holds that path as its name.
std::string_view last_path_name(std::string_view raw) {
  size_t end = raw.size();
  while (end > 1 && is_path_separator(raw[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_path_separator(raw[start - 1])) --start;
  return raw.substr(start, end - start);
}

using C = ThemeColors;

constexpr int USAGE_BAR_WIDTH = 90;
constexpr int USAGE_BAR_HEIGHT = 8;
// Row layout: padding, icon box, gap, name, then the fixed columns.
constexpr int ROW_PADDING = 12;
constexpr int ICON_BOX = 24;
constexpr int ICON_GAP = 8;
constexpr int SIZE_COLUMN = 252;
constexpr int SIZE_RIGHT_PADDING = 24;
constexpr int MODIFIED_COLUMN = 130;
constexpr int FILES_COLUMN = 90;
constexpr int DIRS_COLUMN = 80;
// The header's columns besides the name: the space over the icons, then the four titles.
static_assert(LIST_FIXED_COLUMNS_WIDTH ==
              LIST_HEADER_HEIGHT + SIZE_COLUMN + MODIFIED_COLUMN + FILES_COLUMN + DIRS_COLUMN + ROW_PADDING);
// A wheel notch moves three steps.
constexpr int SCROLL_STEP = 20;

// The fonts of a row, built once: building a QFont per paint costs more than the paint.
struct RowFonts {
  QFont icon = ui_font(16, false, FontFamily::Icons);
  QFont name = ui_font(13);
  QFont size = ui_font(13, true);
  QFont small = ui_font(11.5);
  int size_height = QFontMetrics(size).height();
  int small_height = QFontMetrics(small).height();
  QString folder_glyph = icon_glyph(ICON_FOLDER);
  QString file_glyph = icon_glyph(ICON_FILE);
};

const RowFonts& row_fonts() {
  static const RowFonts fonts;
  return fonts;
}

void draw_usage_bar(QPainter& p, QPointF at, float ratio, const ThemeColors& c) {
  float filled = usage_fill_width(ratio);
  p.setPen(Qt::NoPen);
  if (filled > 0) {
    p.setBrush(c[usage_bar_color_entry(ratio)]);
    p.drawRoundedRect(QRectF(at.x(), at.y(), filled, USAGE_BAR_HEIGHT), 4, 4);
  }
  float rest = std::max(0.0f, USAGE_BAR_WIDTH - filled);
  if (rest > 0) {
    p.setBrush(c[C::BAR_TRACK]);
    p.drawRoundedRect(QRectF(at.x() + filled, at.y(), rest, USAGE_BAR_HEIGHT), 4, 4);
  }
}

}  // namespace

float list_middle_width(const AppState& s) {
  return files_pane_widths(s.window_size.first, s.sidebar_width, s.details_width, s.stats_tab).middle;
}

// Cut in the middle: the end of a name (its extension, a mark that sets two long names apart
// only there) stays in sight.
QString row_name_text(std::string_view name, int width) {
  return QFontMetrics(row_fonts().name)
      .elidedText(qs(show_hidden_characters(name)), Qt::ElideMiddle, std::max(width, 0));
}

std::string format_count_short(uint64_t n) {
  if (n < 1000) return std::to_string(n);
  if (n < 1'000'000) return fmt::format("{:.1f}K", static_cast<double>(n) / 1000.0);
  return fmt::format("{:.1f}M", static_cast<double>(n) / 1'000'000.0);
}

int size_color_entry(uint64_t size) { return tone_entry(size_tone(size)); }

int usage_bar_color_entry(float ratio) { return tone_entry(bar_tone(ratio)); }

float usage_fill_width(float ratio) {
  return std::max(0.0f, std::clamp(ratio, 0.0f, 1.0f) * static_cast<float>(USAGE_BAR_WIDTH));
}

float usage_share(uint64_t size, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<float>(static_cast<double>(size) / static_cast<double>(total));
}

std::string header_title(std::string_view title, bool sorted, bool ascending) {
  std::string out(title);
  if (sorted) out += ascending ? " ▲" : " ▼";
  return out;
}

FileRowData file_row_at(const FileRowsContext& ctx, size_t position) {
  FileRowData row;
  size_t dir_count = ctx.dirs->size();
  if (position < dir_count) {
    const DirNode& d = *ctx.node->children[(*ctx.dirs)[position]];
    row.is_dir = true;
    row.raw_name = d.raw_name();
    row.name = d.name();
    row.size = d.total_size;
    row.modified = d.modified();
    row.file_count = d.file_count;
    row.dir_count = d.dir_count;
    return row;
  }
  FileRef f = ctx.node->files[(*ctx.files)[position - dir_count]];
  row.raw_name = f.raw_name;
  row.name = std::string(f.name);
  row.size = f.size;
  row.modified = f.modified;
  return row;
}

ItemPath file_row_item(const FileRowsContext& ctx, size_t position) {
  size_t dir_count = ctx.dirs->size();
  if (position < dir_count) return ItemPath::from_text(place_text(ctx.node->children[(*ctx.dirs)[position]]->place()));
  return ItemPath::from_text(ctx.node->files[(*ctx.files)[position - dir_count]].path_text());
}

FileRowsArea::FileRowsArea(PostFn post, QWidget* parent) : ItemRowsArea(LIST_ROW_HEIGHT, std::move(post), parent) {
  setObjectName(QStringLiteral("browse_resource_list_scroll_y"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  horizontalScrollBar()->setSingleStep(SCROLL_STEP);
}

void FileRowsArea::set_context(std::shared_ptr<const FileRowsContext> context) {
  m_context = std::move(context);
  update_range();
  viewport()->update();
}

void FileRowsArea::set_table_width(int width) {
  if (width == m_table_width) return;
  m_table_width = width;
  update_horizontal_range();
  viewport()->update();
}

void FileRowsArea::update_horizontal_range() {
  int view = viewport()->width();
  horizontalScrollBar()->setPageStep(std::max(1, view));
  horizontalScrollBar()->setRange(0, std::max(0, m_table_width - view));
}

void FileRowsArea::resizeEvent(QResizeEvent* event) {
  ItemRowsArea::resizeEvent(event);
  update_horizontal_range();
}

void FileRowsArea::scrollContentsBy(int, int dy) {
  viewport()->update();
  // Only the vertical offset is the state's; a sideways move changes which columns show.
  if (dy != 0 && !silent()) post(Message::FileListScrolled{static_cast<float>(verticalScrollBar()->value())});
}

QString FileRowsArea::tooltip_at(QPoint at) const {
  if (!m_context) return {};
  auto row = row_at(at.y());
  if (!row) return {};
  std::string name = file_row_at(*m_context, *row).name;
  int width = static_cast<int>(m_context->name_width);
  if (row_name_text(name, width) == qs(show_hidden_characters(name))) return {};
  return qs_name(name);
}

bool FileRowsArea::viewportEvent(QEvent* event) {
  if (answer_tool_tip(event, viewport(), [this](QPoint at) { return tooltip_at(at); })) return true;
  return ItemRowsArea::viewportEvent(event);
}

void FileRowsArea::paintEvent(QPaintEvent* event) {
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
  // The table moves left by the sideways offset; a selected row spans it and what shows of
  // the viewport beside it.
  int dx = horizontalScrollBar()->value();
  p.translate(-dx, 0);
  int width = std::max(m_table_width, dx + viewport()->width());
  // Only the rows that meet the repainted strip are drawn: the folder may hold millions.
  auto [first, end] = rows_meeting(area);
  for (size_t pos = first; pos < end; ++pos) paint_row(p, pos, file_row_at(*m_context, pos), row_top(pos), width);
  set_painted({first, end});
}

void FileRowsArea::paint_row(QPainter& p, size_t position, const FileRowData& row, int top, int width) const {
  const FileRowsContext& ctx = *m_context;
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = row_fonts();
  // A row's path text is made only when its name is one of the selected or cut ones: in a deep
  // folder each costs the folder's depth.
  // Rows picked as the folder's entries are told by number.
  size_t entry = position < ctx.dirs->size() ? (*ctx.dirs)[position]
                                             : ctx.node->children.size() + (*ctx.files)[position - ctx.dirs->size()];
  bool selected = ctx.selection && ctx.selection->picks_entry(ctx.node.get(), entry);
  bool cut = ctx.cut_paths && ctx.cut_paths->picks_entry(ctx.node.get(), entry);
  std::string_view last = last_path_name(row.raw_name);
  bool maybe_selected = !selected && ctx.selection && ctx.selection->holds_name(last);
  bool maybe_cut = !cut && ctx.cut_paths && ctx.cut_paths->holds_name(last);
  std::optional<ItemPath> item;
  if (maybe_selected || maybe_cut) item = file_row_item(ctx, position);
  selected = selected || (maybe_selected && ctx.selection->contains(*item));
  cut = cut || (maybe_cut && ctx.cut_paths->contains(*item));
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(c[C::SELECTED]);
    p.drawRoundedRect(QRectF(0, top, width, LIST_ROW_HEIGHT), 6, 6);
  }
  int x = ROW_PADDING;
  p.setFont(f.icon);
  p.setPen(c[selected ? C::ACCENT : (row.is_dir ? C::FOLDER_ICON : C::FILE_ICON)]);
  p.drawText(QRect(x, top, ICON_BOX, LIST_ROW_HEIGHT), Qt::AlignCenter, row.is_dir ? f.folder_glyph : f.file_glyph);
  x += ICON_BOX + ICON_GAP;

  // The name on one line, cut with "…" at the column's edge.
  int name_width = static_cast<int>(ctx.name_width);
  p.setFont(f.name);
  p.setPen(c[cut ? C::TEXT_MUTED : C::TEXT]);
  draw_text_in_box(p, QRect(x, top, name_width, LIST_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   qs_name(row_name_text(row.name, name_width)));
  x += name_width;

  // Size & Usage: the size over the usage bar and the share, right-aligned.
  int right = x + SIZE_COLUMN - SIZE_RIGHT_PADDING;
  int line2 = std::max(USAGE_BAR_HEIGHT, f.small_height);
  int y = top + (LIST_ROW_HEIGHT - (f.size_height + 4 + line2)) / 2;
  p.setFont(f.size);
  p.setPen(c[size_color_entry(row.size)]);
  p.drawText(QRect(x, y, right - x, f.size_height), Qt::AlignRight | Qt::AlignVCenter, qs(format_size(row.size)));
  y += f.size_height + 4;
  float share = usage_share(row.size, ctx.node->total_size);
  QString percent = qs(fmt::format("{:.1f}%", std::clamp(share * 100.0f, 0.0f, 100.0f)));
  int percent_width = QFontMetrics(f.small).horizontalAdvance(percent);
  p.setFont(f.small);
  p.setPen(c[C::TEXT_MUTED]);
  p.drawText(QRect(right - percent_width, y, percent_width, line2), Qt::AlignRight | Qt::AlignVCenter, percent);
  draw_usage_bar(p, QPointF(right - percent_width - 4 - USAGE_BAR_WIDTH, y + (line2 - USAGE_BAR_HEIGHT) / 2.0), share,
                 c);
  x += SIZE_COLUMN;

  // Modified: date over time.
  auto [date_text, time_text] = format_date_time_parts(row.modified);
  p.setFont(f.small);
  p.setPen(c[C::TEXT_MUTED]);
  y = top + (LIST_ROW_HEIGHT - (2 * f.small_height + 3)) / 2;
  p.drawText(QRect(x, y, MODIFIED_COLUMN, f.small_height), Qt::AlignLeft | Qt::AlignVCenter, qs(date_text));
  p.drawText(QRect(x, y + f.small_height + 3, MODIFIED_COLUMN, f.small_height), Qt::AlignLeft | Qt::AlignVCenter,
             qs(time_text));
  x += MODIFIED_COLUMN;

  if (row.is_dir) {
    // A count of 0 leaves its cell empty.
    auto count = [](uint64_t n) { return n == 0 ? QString() : qs(format_count_short(n)); };
    p.drawText(QRect(x, top, FILES_COLUMN, LIST_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, count(row.file_count));
    p.drawText(QRect(x + FILES_COLUMN, top, DIRS_COLUMN, LIST_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
               count(row.dir_count));
  }
}

SortHeaderButton::SortHeaderButton(QWidget* parent) : QPushButton(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SortHeaderButton::set_title(const QString& title, const QString& mark) {
  if (title == m_title && mark == m_mark) return;
  m_title = title;
  m_mark = mark;
  // "&" would mark a keyboard mnemonic in a button's text ("Size & Usage").
  setText(QString(title + mark).replace(QLatin1Char('&'), QLatin1String("&&")));
  updateGeometry();
  update();
}

namespace {

// A text's width in whole pixels, rounded up: a title 54.09 px wide needs 55.
int whole_pixels(const QFontMetricsF& fm, const QString& text) {
  return static_cast<int>(std::ceil(fm.horizontalAdvance(text)));
}

}  // namespace

QSize SortHeaderButton::sizeHint() const {
  QFontMetricsF fm(font());
  return {whole_pixels(fm, m_title) + whole_pixels(fm, m_mark) + PAD_X * 2,
          static_cast<int>(std::ceil(fm.height())) + PAD_Y * 2};
}

QSize SortHeaderButton::minimumSizeHint() const {
  QFontMetricsF fm(font());
  return {whole_pixels(fm, QStringLiteral("…")) + whole_pixels(fm, m_mark) + PAD_X * 2, sizeHint().height()};
}

QString SortHeaderButton::shown_text() const {
  QFontMetricsF fm(font());
  int room = width() - PAD_X * 2 - whole_pixels(fm, m_mark);
  if (whole_pixels(fm, m_title) <= room) return m_title + m_mark;
  return fm.elidedText(m_title, Qt::ElideRight, std::max(room, 0)) + m_mark;
}

void SortHeaderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw_button_bevel(this, p);
  QRect inner = rect().adjusted(PAD_X, PAD_Y, -PAD_X, -PAD_Y);
  style()->drawItemText(&p, inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                        shown_text(), QPalette::ButtonText);
}

namespace {

// One column title's cell: a fixed-width box holding the flat title button.
QWidget* header_cell(QWidget* parent, int width, QPushButton* button, bool align_right, int right_padding) {
  auto* cell = new QWidget(parent);
  if (width > 0) cell->setFixedWidth(width);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, right_padding, 0);
  row->setSpacing(0);
  if (align_right) row->addStretch(1);
  row->addWidget(button, 0, Qt::AlignVCenter);
  if (!align_right) row->addStretch(1);
  // The cell's width is fixed: a title wider than it is shortened, never let past its edge.
  cell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return cell;
}

// The strip that shows the header row, moved sideways with the rows under it. It has no scroll
// bars of its own; a wheel turned over it scrolls the rows.
class HeaderStrip : public QScrollArea {
 public:
  HeaderStrip(FileRowsArea* rows, QWidget* parent) : QScrollArea(parent), m_rows(rows) {
    setObjectName(QStringLiteral("browse_resource_list_scroll_x"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(LIST_HEADER_HEIGHT);
    connect(rows->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(m_rows->viewport(), event); }

 private:
  FileRowsArea* m_rows;
};

}  // namespace

FileListView::FileListView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_rows = new FileRowsArea(poster(), this);
  m_header_strip = new HeaderStrip(m_rows, this);

  m_header = new QWidget;
  m_header->setObjectName(QStringLiteral("file_list_header"));
  m_header->setAttribute(Qt::WA_StyledBackground, true);
  m_header->setFixedHeight(LIST_HEADER_HEIGHT);
  auto* header_row = new QHBoxLayout(m_header);
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(0);
  const std::array<Message, 5> messages = {Message::SortByName{}, Message::SortBySize{}, Message::SortByModified{},
                                           Message::SortByFiles{}, Message::SortByDirs{}};
  for (size_t i = 0; i < m_headers.size(); ++i) {
    auto* b = new SortHeaderButton(m_header);
    b->setObjectName(QStringLiteral("file_list_sort_%1").arg(i));
    b->setFont(ui_font(13));
    b->setFocusPolicy(Qt::NoFocus);
    set_zstyle(b, zstyle::HEADER);
    connect(b, &QPushButton::clicked, this, [this, m = messages[i]] { this->post(m); });
    m_headers[i] = b;
  }
  auto* icon_space = new QWidget(m_header);
  icon_space->setFixedSize(LIST_HEADER_HEIGHT, LIST_HEADER_HEIGHT);
  header_row->addWidget(icon_space);
  m_name_cell = header_cell(m_header, 200, m_headers[0], false, 0);
  header_row->addWidget(m_name_cell);
  header_row->addWidget(header_cell(m_header, SIZE_COLUMN, m_headers[1], true, SIZE_RIGHT_PADDING));
  header_row->addWidget(header_cell(m_header, MODIFIED_COLUMN, m_headers[2], false, 0));
  header_row->addWidget(header_cell(m_header, FILES_COLUMN, m_headers[3], false, 0));
  // The last title reaches to where the rows' Dirs column ends, past their padding's 12 pixels.
  header_row->addWidget(header_cell(m_header, DIRS_COLUMN + ROW_PADDING, m_headers[4], false, 0));
  header_row->addStretch(1);
  m_header_strip->setWidget(m_header);

  auto* line = new QWidget(this);
  line->setObjectName(QStringLiteral("file_list_rule"));
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setFixedHeight(1);

  column->addWidget(m_header_strip);
  column->addWidget(line);
  column->addWidget(m_rows, 1);
}

void FileListView::render(const AppState& s, const ThemeColors& colors) {
  float middle = list_middle_width(s);
  float name_width = name_column_width(middle);
  int table_width = static_cast<int>(list_table_width(middle));
  // The header is as wide as the table and the rows' scroll bar beside it, so that it reaches
  // the same sideways offsets as the rows.
  QSize header_size(table_width + LIST_SCROLL_BAR_WIDTH, LIST_HEADER_HEIGHT);
  if (m_header->size() != header_size || m_header->minimumWidth() != header_size.width()) {
    m_header->setFixedWidth(header_size.width());
    m_header->resize(header_size);
  }
  m_rows->set_table_width(table_width);
  if (m_name_cell->width() != static_cast<int>(name_width) ||
      m_name_cell->minimumWidth() != static_cast<int>(name_width)) {
    m_name_cell->setFixedWidth(static_cast<int>(name_width));
  }

  const UiTexts& t = ui_texts(s.language);
  const std::array<std::string_view, 5> titles = {t.column_name, t.column_size_usage, t.column_modified,
                                                  t.column_files, t.column_dirs};
  for (size_t i = 0; i < m_headers.size(); ++i) {
    bool sorted = static_cast<size_t>(s.sort_column) == i;
    std::string title = header_title(titles[i], sorted, s.sort_ascending);
    QString mark = qs(std::string_view(title).substr(titles[i].size()));
    static_cast<SortHeaderButton*>(m_headers[i])->set_title(qs(titles[i]), mark);
    set_style_flag(m_headers[i], "selected", sorted);
  }

  // The rows' copy of the selection and the cut list is taken only when what they show changed,
  // and kept from the last rows while it holds the same items (a sort, a copy).
  RowsKey key{s.list_version, s.scan_tree.get(), s.sorted_dirs.get(), s.sorted_files.get(), name_width};
  if (m_rows_key.changed(key, colors)) {
    const FileRowsContext* last = m_rows->context();
    auto ctx = std::make_shared<FileRowsContext>();
    ctx->dirs = s.sorted_dirs;
    ctx->files = s.sorted_files;
    ctx->node = s.scan_tree;
    ctx->selection = marked_items(s.selection, last ? last->selection : nullptr);
    if (s.clipboard.mode == ClipboardMode::Cut) {
      ctx->cut_paths = marked_items(s.clipboard.items, last ? last->cut_paths : nullptr);
    }
    ctx->colors = colors;
    ctx->name_width = name_width;
    m_rows->set_context(std::move(ctx));
  }
  // A newly shown folder starts where the state puts it, and so do its rows when they come
  // after it (a large folder's, ordered on a worker): a folder read again keeps its place.
  bool has_rows = !s.sorted_dirs->empty() || !s.sorted_files->empty();
  if (s.scan_tree.get() != m_shown_node || has_rows != m_shown_has_rows) {
    m_shown_node = s.scan_tree.get();
    m_shown_has_rows = has_rows;
    m_rows->scroll_silently(s.list_scroll_y);
  }
}
