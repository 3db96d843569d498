// The Explorer table: column titles and the virtual, painted list of rows.
#include "ui/files/file_list_view.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "settings/texts.h"
#include "stats/stats_layout.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/widgets/label_button.h"
#include "utils/format.h"
#include "utils/time_format.h"
#include "ui/widgets/qt_text.h"

namespace {

using C = ThemeColors;

constexpr char32_t ICON_FOLDER = 0xE8B7;
constexpr char32_t ICON_FILE = 0xE8A5;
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

float list_available_width(const AppState& s) {
  return std::max(0.0f, s.window_size.first - s.sidebar_width - s.details_width - 4);
}

float name_column_width(float available) {
  return available > LIST_MIN_WIDTH ? available - LIST_FIXED_COLUMNS_WIDTH : 200;
}

float list_table_width(float available) { return std::max(available, static_cast<float>(LIST_MIN_WIDTH)); }

std::string format_count_short(uint64_t n) {
  if (n < 1000) return std::to_string(n);
  if (n < 1'000'000) return fmt::format("{:.1f}K", static_cast<double>(n) / 1000.0);
  return fmt::format("{:.1f}M", static_cast<double>(n) / 1'000'000.0);
}

int size_color_entry(uint64_t size) {
  switch (size_tone(size)) {
    case SizeTone::Huge: return C::SIZE_HUGE;
    case SizeTone::Large: return C::SIZE_LARGE;
    default: return C::TEXT;
  }
}

int usage_bar_color_entry(float ratio) {
  switch (bar_tone(ratio)) {
    case BarTone::High: return C::BAR_HIGH;
    case BarTone::Medium: return C::BAR_MEDIUM;
    default: return C::BAR_LOW;
  }
}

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
    row.path = d.path();
    row.name = d.name();
    row.size = d.total_size;
    row.modified = d.modified();
    row.file_count = d.file_count;
    row.dir_count = d.dir_count;
    return row;
  }
  FileRef f = ctx.node->files[(*ctx.files)[position - dir_count]];
  row.path = f.path();
  row.name = std::string(f.name);
  row.size = f.size;
  row.modified = f.modified;
  return row;
}

// ---- FileRowsArea ----

FileRowsArea::FileRowsArea(PostFn post, QWidget* parent) : ItemRowsArea(LIST_ROW_HEIGHT, std::move(post), parent) {
  setObjectName(QStringLiteral("browse_resource_list_scroll_y"));
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
}

void FileRowsArea::set_context(std::shared_ptr<const FileRowsContext> context) {
  m_context = std::move(context);
  update_range();
  viewport()->update();
}

void FileRowsArea::scrollContentsBy(int, int) {
  viewport()->update();
  if (!silent()) post(Message::FileListScrolled{static_cast<float>(verticalScrollBar()->value())});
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
  // Only the rows that meet the repainted strip are drawn: the folder may hold millions.
  auto [first, end] = rows_meeting(area);
  for (size_t pos = first; pos < end; ++pos) paint_row(p, file_row_at(*m_context, pos), row_top(pos), viewport()->width());
  set_painted({first, end});
}

void FileRowsArea::paint_row(QPainter& p, const FileRowData& row, int top, int width) const {
  const FileRowsContext& ctx = *m_context;
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = row_fonts();
  bool selected = ctx.selection.contains(row.path);
  bool cut = !ctx.cut_paths.empty() && ctx.cut_paths.contains(row.path);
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

  int name_width = static_cast<int>(ctx.name_width);
  p.save();
  p.setClipRect(QRect(x, top, name_width, LIST_ROW_HEIGHT));
  p.setFont(f.name);
  p.setPen(c[cut ? C::TEXT_MUTED : C::TEXT]);
  p.drawText(QRect(x, top, INT_MAX / 4, LIST_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             qs_name(row.name));
  p.restore();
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

QSize SortHeaderButton::sizeHint() const {
  QFontMetrics fm(font());
  return {fm.horizontalAdvance(m_title + m_mark) + PAD_X * 2, fm.height() + PAD_Y * 2};
}

QSize SortHeaderButton::minimumSizeHint() const {
  QFontMetrics fm(font());
  return {fm.horizontalAdvance(QStringLiteral("…") + m_mark) + PAD_X * 2, sizeHint().height()};
}

QString SortHeaderButton::shown_text() const {
  QFontMetrics fm(font());
  int room = width() - PAD_X * 2 - fm.horizontalAdvance(m_mark);
  return fm.elidedText(m_title, Qt::ElideRight, std::max(room, 0)) + m_mark;
}

void SortHeaderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw_button_bevel(this, p);
  QRect inner = rect().adjusted(PAD_X, PAD_Y, -PAD_X, -PAD_Y);
  style()->drawItemText(&p, inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                        shown_text(), QPalette::ButtonText);
}

// ---- FileListView ----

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

}  // namespace

FileListView::FileListView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_hscroll = new QScrollArea(this);
  m_hscroll->setObjectName(QStringLiteral("browse_resource_list_scroll_x"));
  m_hscroll->setFrameShape(QFrame::NoFrame);
  m_hscroll->setWidgetResizable(true);
  m_hscroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_hscroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(m_hscroll);

  m_table = new QWidget;
  m_table->setObjectName(QStringLiteral("file_list_table"));
  auto* column = new QVBoxLayout(m_table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(m_table);
  header->setObjectName(QStringLiteral("file_list_header"));
  header->setAttribute(Qt::WA_StyledBackground, true);
  header->setFixedHeight(LIST_HEADER_HEIGHT);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(0);
  const std::array<Message, 5> messages = {Message::SortByName{}, Message::SortBySize{}, Message::SortByModified{},
                                           Message::SortByFiles{}, Message::SortByDirs{}};
  for (size_t i = 0; i < m_headers.size(); ++i) {
    auto* b = new SortHeaderButton(header);
    b->setObjectName(QStringLiteral("file_list_sort_%1").arg(i));
    b->setFont(ui_font(13));
    b->setFocusPolicy(Qt::NoFocus);
    set_zstyle(b, zstyle::HEADER);
    connect(b, &QPushButton::clicked, this, [this, m = messages[i]] { this->post(m); });
    m_headers[i] = b;
  }
  auto* icon_space = new QWidget(header);
  icon_space->setFixedSize(LIST_HEADER_HEIGHT, LIST_HEADER_HEIGHT);
  header_row->addWidget(icon_space);
  m_name_cell = header_cell(header, 200, m_headers[0], false, 0);
  header_row->addWidget(m_name_cell);
  header_row->addWidget(header_cell(header, SIZE_COLUMN, m_headers[1], true, SIZE_RIGHT_PADDING));
  header_row->addWidget(header_cell(header, MODIFIED_COLUMN, m_headers[2], false, 0));
  header_row->addWidget(header_cell(header, FILES_COLUMN, m_headers[3], false, 0));
  header_row->addWidget(header_cell(header, DIRS_COLUMN, m_headers[4], false, 0));
  header_row->addStretch(1);

  auto* line = new QWidget(m_table);
  line->setObjectName(QStringLiteral("file_list_rule"));
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setFixedHeight(1);

  m_rows = new FileRowsArea(poster(), m_table);
  column->addWidget(header);
  column->addWidget(line);
  column->addWidget(m_rows, 1);
  m_hscroll->setWidget(m_table);
}

void FileListView::render(const AppState& s, const ThemeColors& colors) {
  float available = list_available_width(s);
  float name_width = name_column_width(available);
  int table_width = static_cast<int>(list_table_width(available));
  if (m_table->minimumWidth() != table_width || m_table->maximumWidth() != table_width) {
    m_table->setFixedWidth(table_width);
  }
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

  // The rows' copy of the selection and the cut list is taken only when what they show changed.
  RowsKey key{s.list_version, s.scan_tree.get(), s.sorted_dirs.get(), s.sorted_files.get(), name_width};
  if (m_rows_key.changed(key, colors)) {
    auto ctx = std::make_shared<FileRowsContext>();
    ctx->dirs = s.sorted_dirs;
    ctx->files = s.sorted_files;
    ctx->node = s.scan_tree;
    ctx->selection = s.selection;
    if (s.clipboard.mode == ClipboardMode::Cut) {
      ctx->cut_paths = std::set<std::filesystem::path>(s.clipboard.paths.begin(), s.clipboard.paths.end());
    }
    ctx->colors = colors;
    ctx->name_width = name_width;
    m_rows->set_context(std::move(ctx));
  }
  // A newly shown folder starts where the state puts it.
  if (s.scan_tree.get() != m_shown_node) {
    m_shown_node = s.scan_tree.get();
    m_rows->scroll_silently(s.list_scroll_y);
  }
}
