// The detail panel of the statistics views and its virtual list.
#include "ui/statistics/detail_panel.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/view/shown_path.h"
#include "stats/stats_texts.h"
#include "ui/files/details_pane_view.h"
#include "ui/statistics/stats_parts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/time_format.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/boxed_text.h"

namespace {

using C = ThemeColors;

// Columns of the header and the rows: padding, glyph, name, folder (the rest), size, date.
constexpr int ROW_PADDING = 10;
constexpr int GLYPH_CELL = 26;
constexpr int SIZE_CELL = 78;
constexpr int DATE_CELL = 118;
// The name column is never narrower than this beside the folder column, and the folder column
// is shown only when it gets at least FOLDER_MIN.
constexpr int NAME_MIN = 120;
constexpr int FOLDER_MIN = 90;
constexpr int HEADER_HEIGHT = 32;
constexpr int SCROLL_STEP = 20;
constexpr int BAR_WIDTH = 10;
static_assert(DETAIL_PANEL_MIN_WIDTH == 2 * ROW_PADDING + GLYPH_CELL + 100 + SIZE_CELL + BAR_WIDTH);
// The filters keep at least this much height (their heading line) and the list, where the
// panel allows, a row.
constexpr int FILTER_MIN_HEIGHT = 36;
constexpr int LIST_KEPT_ROWS = 1;

struct RowFonts {
  QFont glyph = ui_font(15, false, FontFamily::Icons);
  QFont name = ui_font(13);
  QFont size = ui_font(13, true);
  QFont small = ui_font(11.5);
  QString file_glyph = icon_glyph(ICON_FILE);
};

const RowFonts& row_fonts() {
  static const RowFonts fonts;
  return fonts;
}

// A cell's text (UTF-8 in its shown form) shortened with "…" so it keeps a gap before the next
// column; empty when not even the ellipsis fits, so a squeezed column never runs into its
// neighbour. Only what the cell can show of a long text is measured.
QString cell_text(const QFont& font, std::string_view shown, int cell_width, Qt::TextElideMode mode = Qt::ElideRight) {
  constexpr int CELL_GAP = 6;
  int room = cell_width - CELL_GAP;
  if (room <= 0) return {};
  QString fitted = fitted_shown_text(shown, font, room, mode);
  return fitted == QStringLiteral("…") && shown != "…" ? QString() : fitted;
}

QString cell_text(const QFont& font, const QString& text, int cell_width, Qt::TextElideMode mode = Qt::ElideRight) {
  return cell_text(font, text.toStdString(), cell_width, mode);
}

// Whether the file is one of `paths`, whose last names are `names`: only a file whose name is
// one of them is compared, with the paths of that name, in place; no text of its path is built.
bool same_marks_of(const MarkedItemsPtr& a, const MarkedItemsPtr& b) {
  if (a == b) return true;
  if (!a || !b) return (a ? a->empty() : true) && (b ? b->empty() : true);
  return a->same_as(*b);
}

bool file_among(const FileRef& file, size_t index, const MarkedItemsPtr& marked) {
  if (!marked) return false;
  if (marked->picks_entry(file.folder, file.folder->children.size() + index)) return true;
  return marked->any_named(file.raw_name, [&](const ItemPath& p) {
    return place_text_is(file.folder->place(), file.raw_name, p.text());
  });
}

// What was learnt of the places of the statistics' tree, shared by every list of those
// statistics, the category and the extension views' alike: each learnt a deep tree's chains of
// places on its own. Kept while a list holds it. UI thread.
std::shared_ptr<PlaceHeads> place_heads_for(const std::shared_ptr<const CategoryStats>& stats) {
  static std::weak_ptr<const CategoryStats> known_stats;
  static std::weak_ptr<PlaceHeads> known_heads;
  std::shared_ptr<PlaceHeads> heads = known_heads.lock();
  if (heads && known_stats.lock() == stats) return heads;
  heads = std::make_shared<PlaceHeads>(bytes_for_chars(SHOWN_END_CHARS));
  known_stats = stats;
  known_heads = heads;
  return heads;
}

void set_label_text(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

DetailColumns detail_columns(int width) {
  int inner = std::max(0, width - 2 * ROW_PADDING);
  bool glyph = true, folder = true, date = true;
  auto free_width = [&] { return inner - (glyph ? GLYPH_CELL : 0) - SIZE_CELL - (date ? DATE_CELL : 0); };
  // Left out in this order while the name and the folder lack their room: the date, then the
  // folder, then the glyph.
  if (free_width() < NAME_MIN + FOLDER_MIN) date = false;
  if (free_width() < NAME_MIN + FOLDER_MIN) folder = false;
  if (!folder && free_width() < 60) glyph = false;
  int free = std::max(0, free_width());
  // The name, the more telling of the two, takes three fifths.
  int name = folder ? std::clamp(free * 3 / 5, NAME_MIN, free - FOLDER_MIN) : free;
  DetailColumns c;
  int x = ROW_PADDING;
  c.glyph = {x, glyph ? GLYPH_CELL : 0};
  x += c.glyph.second;
  c.name = {x, name};
  x += name;
  c.folder = {x, folder ? free - name : 0};
  x += c.folder.second;
  c.size = {x, SIZE_CELL};
  x += SIZE_CELL;
  c.date = {x, date ? DATE_CELL : 0};
  return c;
}

DetailRowsArea::DetailRowsArea(PostFn post, Kind kind, QWidget* parent)
    : ItemRowsArea(STATS_ROW_HEIGHT, std::move(post), parent), m_kind(kind) {
  setObjectName(kind == Kind::Category ? QStringLiteral("category_stats_detail_scroll")
                                       : QStringLiteral("extension_stats_detail_scroll"));
  verticalScrollBar()->setSingleStep(SCROLL_STEP);
  set_scroll_bar_size(this, 10, 10);
}

void DetailRowsArea::set_context(std::shared_ptr<const DetailRowsContext> context) {
  // The texts follow the rows alone; the marks the selection and the clipboard too, and are
  // kept while those stay (a resize or a theme makes a new context): a deep row's mark costs
  // its depth.
  bool same_rows = m_context && context && m_context->data == context->data;
  bool same_marks = same_rows && same_marks_of(m_context->selection, context->selection) &&
                    same_marks_of(m_context->cut_paths, context->cut_paths);
  std::shared_ptr<const DetailRowsContext> old = std::exchange(m_context, std::move(context));
  if (!same_rows) {
    m_row_texts.clear();
    m_row_path.reset();
  }
  if (!same_marks) m_row_marks.clear();
  // A context that paints as the last one did leaves the rows alone: a resize makes one for the
  // new window height just after the rows were painted at their new size.
  bool same_look = same_marks && old->colors.light() == m_context->colors.light() &&
                   shown_rows(*old) == shown_rows(*m_context);
  // The content is always n rows high, so the scrollbar reflects the whole list.
  update_range();
  if (!same_look) viewport()->update();
}

RowWindow DetailRowsArea::built_rows(const DetailRowsContext& context) const {
  float reserved = context.reserved;
  float window = std::max(context.window_height, static_cast<float>(viewport()->height()) + reserved);
  return detail_row_window(window, reserved, static_cast<float>(verticalScrollBar()->value()), context.size());
}

RowWindow DetailRowsArea::shown_rows(const DetailRowsContext& context) const {
  RowWindow built = built_rows(context);
  auto [first, end] = rows_meeting(viewport()->rect());
  end = std::min(built.end, end);
  return {std::min(std::max(built.first, first), end), end};
}

void DetailRowsArea::scrollContentsBy(int, int) {
  viewport()->update();
  if (silent()) return;
  auto y = static_cast<float>(verticalScrollBar()->value());
  if (m_kind == Kind::Category) post(Message::CategoryListScrolled{y});
  else post(Message::ExtensionListScrolled{y});
}

void DetailRowsArea::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  QRect area = event->rect();
  if (!m_context) {
    set_painted({0, 0});
    return;
  }
  p.fillRect(area, m_context->colors[C::BACKGROUND]);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // The rows the list builds around its window, of which those in the repainted strip are drawn.
  RowWindow built = built_rows(*m_context);
  auto [exposed_first, exposed_end] = rows_meeting(area);
  size_t end = std::min(built.end, exposed_end);
  size_t first = std::min(std::max(built.first, exposed_first), end);
  for (size_t row = first; row < end; ++row) paint_row(p, row, row_top(row), viewport()->width());
  set_painted({first, end});
}

const DetailRowsArea::RowTexts& DetailRowsArea::row_texts(size_t row, int width) const {
  const DetailRowsContext& ctx = *m_context;
  RowTexts& t = m_row_texts.at(row, [&] {
    FileRef file = ctx.file(row);
    RowTexts made;
    made.name = cut_middle(isolate_name(file.name));
    made.folder = isolated_place_cut(file.folder->place(), {}, ctx.data->heads.get());
    return made;
  });
  if (t.width != width && t.before.width == width) {
    std::swap(static_cast<FittedCells&>(t), t.before);
  } else if (t.width != width) {
    t.before = static_cast<const FittedCells&>(t);
    const RowFonts& f = row_fonts();
    DetailColumns cols = detail_columns(width);
    t.width = width;
    // A name keeps its end (extension, a mark that sets two long names apart) in sight.
    t.name_cell = cell_text(f.name, t.name, cols.name.second, Qt::ElideMiddle);
    // The folder that holds the file, not the file's own path; shortened in the middle so that
    // both the drive and the folder's own name stay.
    t.folder_cell = cols.folder.second > 0 ? cell_text(f.small, t.folder, cols.folder.second, Qt::ElideMiddle) : QString();
    // Fitted here too, not at every paint: a hover or a scroll repaints rows whose cells stay.
    FileRef file = ctx.file(row);
    t.size_cell = cell_text(f.size, format_size(file.size), cols.size.second);
    std::string date = file.modified ? format_timestamp(*file.modified) : "-";
    t.date_cell = cols.date.second > 0 ? cell_text(f.small, date, cols.date.second) : QString();
  }
  return t;
}

ItemPath DetailRowsArea::path_at_row(size_t row) const {
  if (!m_row_path || m_row_path->first != row) {
    FileRef file = m_context->file(row);
    m_row_path.emplace(row, ItemPath::from_text(file.path_text()));
    // The row is asked for its path as it is clicked: the details pane then shows this file.
    DetailsPaneView::know_file(m_context->data->stats->tree, m_row_path->second.text(), file);
  }
  return m_row_path->second;
}

const DetailRowsArea::RowMarks& DetailRowsArea::row_marks(size_t row) const {
  const DetailRowsContext& ctx = *m_context;
  return m_row_marks.at(row, [&] {
    // The row whose path is known (the one just clicked) is looked up by it: comparing with the
    // tree's places would read the whole depth of a deep row once more.
    FileRef file = ctx.file(row);
    size_t index = (*ctx.data->files)[row].index;
    if (m_row_path && m_row_path->first == row) {
      auto marked = [&](const MarkedItemsPtr& m) {
        return m && (m->picks_entry(file.folder, file.folder->children.size() + index) || m->contains(m_row_path->second));
      };
      return RowMarks{marked(ctx.selection), marked(ctx.cut_paths)};
    }
    return RowMarks{file_among(file, index, ctx.selection), file_among(file, index, ctx.cut_paths)};
  });
}

void DetailRowsArea::paint_row(QPainter& p, size_t row, int top, int width) const {
  const DetailRowsContext& ctx = *m_context;
  const ThemeColors& c = ctx.colors;
  const RowFonts& f = row_fonts();
  FileRef file = ctx.file(row);
  const RowTexts& texts = row_texts(row, width);
  const RowMarks& marks = row_marks(row);
  bool selected = marks.selected;
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(c[C::SELECTED]);
    p.drawRoundedRect(QRectF(0, top, width, STATS_ROW_HEIGHT), 6, 6);
  }
  DetailColumns cols = detail_columns(width);
  auto cell = [&](std::pair<int, int> column) { return QRect(column.first, top, column.second, STATS_ROW_HEIGHT); };
  if (cols.glyph.second > 0) {
    p.setFont(f.glyph);
    p.setPen(c[selected ? C::ACCENT : C::FILE_ICON]);
    p.drawText(cell(cols.glyph), Qt::AlignCenter, f.file_glyph);
  }
  auto draw = [&](std::pair<int, int> column, const QFont& font, const QColor& color, const QString& shown) {
    if (shown.isEmpty()) return;
    p.setFont(font);
    p.setPen(color);
    draw_text_in_box(p, cell(column), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  };
  draw(cols.name, f.name, c[marks.cut ? C::TEXT_MUTED : C::TEXT], texts.name_cell);
  if (cols.folder.second > 0) draw(cols.folder, f.small, c[C::TEXT_MUTED], texts.folder_cell);
  draw(cols.size, f.size, size_tone_color(c, file.size), texts.size_cell);
  if (cols.date.second > 0) draw(cols.date, f.small, c[C::TEXT_MUTED], texts.date_cell);
}

bool DetailRowsArea::viewportEvent(QEvent* event) {
  if (!m_context) return ItemRowsArea::viewportEvent(event);
  // The whole name and folder of the row under the pointer, which the cells may shorten.
  auto tip_at = [this](QPoint at) {
    auto row = row_at(at.y());
    if (!row) return QString();
    const RowTexts& texts = row_texts(*row, viewport()->width());
    return qs(cut_middle(texts.name, TIP_END_CHARS)) + QLatin1Char('\n') + qs(cut_middle(texts.folder, TIP_END_CHARS));
  };
  return answer_tool_tip(event, viewport(), tip_at) || ItemRowsArea::viewportEvent(event);
}

DetailHeaderRow::DetailHeaderRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stats_detail_header"));
  setFixedHeight(HEADER_HEIGHT);
}

void DetailHeaderRow::set_content(std::array<QString, 4> labels, const ThemeColors& colors) {
  if (labels == m_labels && colors.light() == m_colors.light()) return;
  m_labels = std::move(labels);
  m_colors = colors;
  update();
}

void DetailHeaderRow::set_row_width(int width) {
  if (width == m_row_width) return;
  m_row_width = width;
  update();
}

void DetailHeaderRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(rect(), m_colors[C::LIST_HEADER]);
  p.setFont(row_fonts().name);
  p.setPen(m_colors[C::TEXT_MUTED]);
  DetailColumns cols = detail_columns(m_row_width >= 0 ? m_row_width : width());
  const std::array<std::pair<int, int>, 4> cells = {cols.name, cols.folder, cols.size, cols.date};
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].second <= 0) continue;
    QString shown = cell_text(row_fonts().name, m_labels[i], cells[i].second);
    if (!shown.isEmpty()) {
      p.drawText(QRect(cells[i].first, 0, cells[i].second, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 shown);
    }
  }
}

DetailPanel::DetailPanel(PostFn post, DetailRowsArea::Kind kind, QWidget* parent)
    : QWidget(parent), m_post(std::move(post)), m_kind(kind) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The filters scroll on their own only when the panel is too low for them beside a few rows
  // of the list; otherwise they take their whole height.
  m_filter_scroll = new QScrollArea(this);
  m_filter_scroll->setObjectName(QStringLiteral("stats_filter_scroll"));
  m_filter_scroll->setFrameShape(QFrame::NoFrame);
  m_filter_scroll->setWidgetResizable(true);
  m_filter_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_filter_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  set_scroll_bar_size(m_filter_scroll, 10, 10);
  auto* filters = new QWidget;
  m_filters = filters;
  filters->setObjectName(QStringLiteral("stats_filter_panel"));
  auto* filter_column = new QVBoxLayout(filters);
  filter_column->setContentsMargins(12, 8, 12, 8);
  filter_column->setSpacing(8);

  m_heading = new FittedLabel(FittedLabel::Mode::Line, filters);
  m_heading->setObjectName(QStringLiteral("stats_detail_heading"));
  m_heading->setFont(ui_font(13, true));
  filter_column->addWidget(m_heading);

  m_chip_scroll = new QScrollArea(filters);
  m_chip_scroll->setObjectName(QStringLiteral("stats_chip_strip"));
  m_chip_scroll->setFrameShape(QFrame::NoFrame);
  m_chip_scroll->setFixedHeight(30);
  m_chip_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_chip_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_chip_scroll->setWidgetResizable(true);
  set_scroll_bar_size(m_chip_scroll, 4, 4);
  m_chip_row = new QWidget;
  m_chip_row->setObjectName(QStringLiteral("stats_chip_row"));
  m_chip_layout = new QHBoxLayout(m_chip_row);
  m_chip_layout->setContentsMargins(0, 0, 0, 0);
  m_chip_layout->setSpacing(6);
  m_chip_layout->addStretch(1);
  m_chip_scroll->setWidget(m_chip_row);
  filter_column->addWidget(m_chip_scroll);
  m_chip_scroll->setVisible(kind == DetailRowsArea::Kind::Category);

  // The sort chips and the minimum-size chips wrap onto further lines where the panel is too
  // narrow for them, each group kept on one line while it fits one: every choice stays in
  // sight. The sort chips come first, so that in a low window, where the filters scroll, the
  // chosen order is seen with the heading.
  m_choice_row = new QWidget(filters);
  m_choice_row->setObjectName(QStringLiteral("stats_choice_row"));
  auto* choice_flow = new FlowLayout(m_choice_row, 6);
  for (size_t i = 0; i < m_sort.size(); ++i) {
    m_sort[i] = make_chip(m_choice_row, 5, 9);
    m_sort[i]->setObjectName(QStringLiteral("stats_detail_sort_%1").arg(i));
    connect(m_sort[i], &QPushButton::clicked, this,
            [this, i] { m_post(Message::SetDetailSort{static_cast<DetailSort>(i)}); });
    choice_flow->add_widget(m_sort[i], i == 0);
  }
  for (size_t i = 0; i < m_min_size.size(); ++i) {
    m_min_size[i] = make_chip(m_choice_row, 5, 9);
    m_min_size[i]->setObjectName(QStringLiteral("stats_min_size_%1").arg(i));
    connect(m_min_size[i], &QPushButton::clicked, this,
            [this, i] { m_post(Message::SetMinSize{MIN_SIZE_CHOICES_MB[i]}); });
    choice_flow->add_widget(m_min_size[i], i == 0);
  }
  filter_column->addWidget(m_choice_row);

  m_search = new QLineEdit(filters);
  m_search->setObjectName(QStringLiteral("stats_search"));
  m_search->setFont(ui_font(13));
  connect(m_search, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_post(Message::CategorySearchChanged{text.toStdString()}); });
  filter_column->addWidget(m_search);

  m_header = new DetailHeaderRow(this);
  m_rows = new DetailRowsArea(m_post, kind, this);
  m_footer = new QLabel(this);
  m_footer->setObjectName(QStringLiteral("stats_detail_footer"));
  m_footer->setTextFormat(Qt::PlainText);
  m_footer->setFont(ui_font(11.5));
  m_footer->setContentsMargins(12, 7, 12, 7);

  m_filter_scroll->setWidget(filters);
  column->addWidget(m_filter_scroll);
  column->addWidget(make_divider(this, false));
  column->addWidget(m_header);
  column->addWidget(make_divider(this, false));
  column->addWidget(m_rows, 1);
  column->addWidget(make_divider(this, false));
  column->addWidget(m_footer);
  // The header's columns line up with the rows, whose width the list's scroll bar narrows.
  m_rows->viewport()->installEventFilter(this);
}

bool DetailPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_rows->viewport() && event->type() == QEvent::Resize) {
    m_header->set_row_width(m_rows->viewport()->width());
  }
  return QWidget::eventFilter(watched, event);
}

void DetailPanel::set_heading_visible(bool visible) {
  m_heading->setVisible(visible);
  fit_filter_height();
}

void DetailPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_filter_height();
}

void DetailPanel::fit_filter_height() {
  int content = m_filters->heightForWidth(m_filter_scroll->width());
  if (content < 0) content = m_filters->sizeHint().height();
  // Everything but the filters and the list: the header, the footer and three dividers.
  int fixed = m_header->height() + m_footer->sizeHint().height() + 3;
  int room = height() - fixed - LIST_KEPT_ROWS * STATS_ROW_HEIGHT;
  int wanted = std::min(content, std::max(room, std::min(content, FILTER_MIN_HEIGHT)));
  if (m_filter_scroll->minimumHeight() != wanted || m_filter_scroll->maximumHeight() != wanted) {
    m_filter_scroll->setFixedHeight(wanted);
  }
}

void DetailPanel::render_chip_strip(const AppState& s, const ChipStrip& strip) {
  if (m_shown_strip && m_shown_strip->first == strip && m_shown_strip->second == s.language) return;
  m_shown_strip = std::make_pair(strip, s.language);
  size_t wanted = strip.chips.size() + 1;  // "All" first
  while (m_extension_chips.size() < wanted) {
    auto* chip = make_chip(m_chip_row, 4, 8);
    chip->setObjectName(QStringLiteral("stats_extension_chip_%1").arg(m_extension_chips.size()));
    m_chip_layout->insertWidget(static_cast<int>(m_extension_chips.size()), chip, 0, Qt::AlignVCenter);
    size_t index = m_extension_chips.size();
    connect(chip, &QPushButton::clicked, this, [this, index] {
      // The chip's extension as last rendered: none for "All".
      if (!m_shown_strip) return;
      std::optional<std::string> extension;
      if (index > 0 && index - 1 < m_shown_strip->first.chips.size()) {
        extension = m_shown_strip->first.chips[index - 1].text;
      }
      m_post(Message::SetExtensionChip{extension});
    });
    m_extension_chips.push_back(chip);
  }
  for (size_t i = 0; i < m_extension_chips.size(); ++i) {
    QPushButton* chip = m_extension_chips[i];
    chip->setVisible(i < wanted);
    if (i >= wanted) continue;
    if (i == 0) {
      set_chip(chip, qs(stats_all_text(s.language)), !strip.active);
    } else {
      const ExtensionChip& e = strip.chips[i - 1];
      set_chip(chip, qs_name(shorten_middle(show_hidden_characters(e.text))), strip.active == e.text);
    }
  }
}

void DetailPanel::render(const AppState& s, const CategoryStats& stats, const DetailPanelInput& input,
                         const ThemeColors& colors) {
  Language lang = s.language;
  m_heading->set_full_text(qs(fmt::format("{}  {} {}  {} {}", input.heading_name.toStdString(),
                                           stats_header_label(lang, "files"), format_thousands(input.heading_files),
                                           stats_header_label(lang, "size"), format_size(input.heading_size))));
  if (input.chips) render_chip_strip(s, *input.chips);
  for (size_t i = 0; i < m_min_size.size(); ++i) {
    set_chip(m_min_size[i], qs(min_size_label(lang, MIN_SIZE_CHOICES_MB[i])), s.min_size_mb == MIN_SIZE_CHOICES_MB[i]);
  }
  for (size_t i = 0; i < m_sort.size(); ++i) {
    auto sort = static_cast<DetailSort>(i);
    set_chip(m_sort[i], qs(detail_sort_label(lang, sort)), s.stats_file_sort == sort);
  }
  QString placeholder = qs(stats_search_placeholder(lang));
  if (m_search->placeholderText() != placeholder) m_search->setPlaceholderText(placeholder);
  // The stored text exactly as typed; set only when it differs, so typing keeps its cursor.
  QString search = QString::fromStdString(s.stats_search);
  if (m_search->text() != search) {
    QSignalBlocker block(m_search);
    m_search->setText(search);
  }
  m_header->set_content({qs(stats_column_label(lang, "name")), qs(stats_column_label(lang, "path")),
                         qs(stats_column_label(lang, "size")), qs(stats_column_label(lang, "modified"))},
                        colors);

  // The state's list for these statistics; none yet while the first one is computed.
  const StatsDetailList& list = s.stats_details[m_kind == DetailRowsArea::Kind::Category ? 0 : 1];
  DetailFiles files;
  if (list.key && list.key->stats.get() == &stats) files = list.files;
  bool changed = !m_data || m_data->files != files;
  if (changed) {
    auto rows_data = std::make_shared<DetailRowsData>();
    if (files) rows_data->stats = list.key->stats;
    // A new list of the same statistics (another filter or order, or the other statistics
    // view's list) keeps what was learnt of its tree's places.
    if (rows_data->stats) rows_data->heads = place_heads_for(rows_data->stats);
    rows_data->files = files ? files : std::make_shared<const std::vector<CategoryFileRef>>();
    m_data = std::move(rows_data);
    m_data_changes += 1;
  }
  RowsKey key{m_data_changes, s.list_version, s.window_size.second};
  if (m_rows_key.changed(key, colors)) {
    const DetailRowsContext* last = m_rows->context();
    auto ctx = std::make_shared<DetailRowsContext>();
    ctx->data = m_data;
    ctx->selection = marked_items(s.selection, last ? last->selection : nullptr);
    if (s.clipboard.mode == ClipboardMode::Cut) {
      ctx->cut_paths = marked_items(s.clipboard.items, last ? last->cut_paths : nullptr);
    }
    ctx->colors = colors;
    ctx->window_height = s.window_size.second;
    ctx->reserved = m_kind == DetailRowsArea::Kind::Category ? CATEGORY_DETAIL_RESERVED_HEIGHT
                                                             : EXTENSION_DETAIL_RESERVED_HEIGHT;
    m_rows->set_context(std::move(ctx));
  }
  // A new list starts where the state puts it (the handlers reset the offset with its inputs).
  if (changed) m_rows->scroll_silently(input.scroll_y);
  // While a newer list is computed the count is not known: the footer says so after the word.
  std::string footer = list.computing() || !files
                           ? fmt::format("{} ...", stats_matched_word(lang))
                           : fmt::format("{} {}", stats_matched_word(lang), format_thousands(files->size()));
  set_label_text(m_footer, qs(footer));
  fit_filter_height();
}

void DetailPanel::forget() {
  if (!m_data && m_rows->context() == nullptr) return;
  m_data.reset();
  m_rows_key.reset();
  m_rows->set_context(nullptr);
}
