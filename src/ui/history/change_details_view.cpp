// The History tab's right column.
#include "ui/history/change_details_view.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/view/shown_path.h"
#include "settings/texts.h"
#include "ui/history/change_rows.h"
#include "ui/history/history_view.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "ui/widgets/analysis_text_view.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/tint_box.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/layout_helpers.h"

namespace {

using C = ThemeColors;

// A painted strip of one colour (the path line's background, the rule under the list).
class FillBox : public QWidget {
 public:
  explicit FillBox(QWidget* parent = nullptr) : QWidget(parent) {}
  // Render calls this with the theme's colour on every pass, so an unchanged colour returns before
  // asking for a repaint.
  void set_color(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    update();
  }

 protected:
  // Paints the whole widget in one colour; the up button and the link laid out inside the path
  // line draw over it.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

 private:
  QColor m_color;
};

// Builds one list row from a ChangeItem, whose index points into dir_changes or file_changes as
// is_dir picks; `at` throws when the index is past that vector. A file with an old size of 0 shows
// the "added" text instead of a size, and one with a new size of 0 the "deleted" text. Only
// folders fill percent_text; a file's stays empty, and paint_cell draws nothing for empty text.
ChangeRowData detail_row(const SnapshotComparison& cmp, ChangeItem item, const UiTexts& t) {
  ChangeRowData row;
  row.is_dir = item.is_dir;
  if (item.is_dir) {
    const DirChange& c = cmp.dir_changes.at(item.index);
    row.name = qs_name(c.name);
    row.old_text = qs(format_size(c.old_size));
    row.new_text = qs(format_size(c.new_size));
    row.delta = c.delta;
    row.percent_text = qs(signed_percent_text(c.delta, c.delta_pct));
  } else {
    const FileChange& f = cmp.file_changes.at(item.index);
    row.name = qs_name(f.name);
    row.old_text = f.old_size == 0 ? qs(t.change_added) : qs(format_size(f.old_size));
    row.new_text = f.new_size == 0 ? qs(t.change_deleted) : qs(format_size(f.new_size));
    row.delta = f.delta;
  }
  // The change column is derived from the delta alone, for folders and files alike.
  row.change_text = qs(signed_size_text(row.delta));
  return row;
}

}  // namespace

// The link takes whatever width the path line leaves after the up button and has a fixed height.
// WA_Hover makes Qt repaint it when the mouse enters or leaves, which the hover colour in
// paintEvent needs.
PathLink::PathLink(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setFont(ui_font(11.5));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover, true);
}

// Returns early when the text and all three colours are unchanged, so the measured text and the
// tool tip are kept. Otherwise m_fitted_width goes back to -1, which no real width matches, so the
// next fitted() measures again even at the same width.
void PathLink::set_look(const QString& text, const ThemeColors& colors) {
  QColor muted = colors[C::TEXT_MUTED], accent = colors[C::ACCENT], disabled = colors[C::BUTTON_TEXT_DISABLED];
  if (text == this->text() && muted == m_muted && accent == m_accent && disabled == m_disabled) return;
  setText(text);
  m_fitted_width = -1;
  m_muted = muted;
  m_accent = accent;
  m_disabled = disabled;
  refresh_tip();
  update();
}

// A new width can change whether the path is shown cut, and with it whether a tool tip is needed.
void PathLink::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  refresh_tip();
}

// Measures the text again only when the width differs from the one last measured. set_look resets
// the width to -1 whenever the text or colours change.
const QString& PathLink::fitted() {
  if (m_fitted_width != width()) {
    m_fitted_width = width();
    m_fitted = fitted_shown_text(text().toStdString(), font(), width(), Qt::ElideMiddle);
  }
  return m_fitted;
}

// The tool tip is set only while the path is shown cut in the middle. It is then the path cut to
// TIP_END_CHARS at each end; a fully shown path gets an empty tip. setToolTip is called only when
// the tip changes.
void PathLink::refresh_tip() {
  QString tip = fitted() == text() ? QString() : plain_tool_tip(qs(cut_middle(text().toStdString(), TIP_END_CHARS)));
  if (toolTip() != tip) setToolTip(tip);
}

// Asks for the whole text's width plus 2 px. The layout may give less, since the width policy is
// Expanding and the minimum is 20 px.
QSize PathLink::sizeHint() const {
  QFontMetrics m(font());
  return {m.horizontalAdvance(text()) + 2, m.height()};
}

QSize PathLink::minimumSizeHint() const { return {20, QFontMetrics(font()).height()}; }

// Colour precedence is disabled, then hovered, then muted. The link is disabled when render found
// no path to open. Only the text is drawn, with no button frame.
void PathLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(font());
  p.setPen(!isEnabled() ? m_disabled : (underMouse() ? m_accent : m_muted));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted());
}

// The stack's page order is fixed: 0 is the hint, 1 is the blank page, 2 is the content. render
// switches between them by these indexes, so reordering the addWidget calls would show the wrong
// page.
ChangeDetailsView::ChangeDetailsView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("change_details_view"));
  QVBoxLayout* column = bare_column(this);
  m_stack = new QStackedWidget(this);
  column->addWidget(m_stack);

  auto* hint_page = new QWidget(m_stack);
  auto* hint_column = bare_column(hint_page);
  m_hint = new_label(hint_page, 11.5);
  m_hint->setObjectName(QStringLiteral("change_detail_hint"));
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setWordWrap(true);
  hint_column->addWidget(m_hint);
  m_stack->addWidget(hint_page);
  m_stack->addWidget(new QWidget(m_stack));  // a folder without a comparison: nothing
  m_stack->addWidget(build_content());
}

// The list part and the analysis part are added with stretch 6 and 4, so extra height is split
// between them in that proportion.
QWidget* ChangeDetailsView::build_content() {
  auto* page = new QWidget(m_stack);
  auto* column = bare_column(page);
  column->setContentsMargins(16, 8, 12, 8);

  auto* list = new QWidget(page);
  auto* list_column = bare_column(list);
  m_title = new_label(list, 15, true);
  list_column->addWidget(m_title);
  list_column->addSpacing(4);
  // Kept as a plain QWidget pointer; render casts it back to FillBox to set its colour.
  auto* path_line = new FillBox(list);
  m_path_line = path_line;
  auto* path_row = new QHBoxLayout(path_line);
  path_row->setContentsMargins(12, 4, 8, 4);
  path_row->setSpacing(0);
  m_up = new LabelButton(path_line);
  m_up->setObjectName(QStringLiteral("change_details_up"));
  set_zstyle(m_up, zstyle::FLAT);
  m_up->set_padding(QMargins(6, 4, 6, 4));
  m_up->set_runs({text_run(icon_glyph(ICON_UP), ui_font(13, false, FontFamily::Icons), 13)});
  connect(m_up, &QPushButton::clicked, this, [this] { this->post(Message::ChangeGoUp{}); });
  m_link = new PathLink(path_line);
  m_link->setObjectName(QStringLiteral("change_details_path"));
  // m_link_path is read when the click happens, so the link opens the path from the last render.
  // That path is empty while the link is disabled.
  connect(m_link, &QPushButton::clicked, this, [this] { this->post(Message::OpenFile{m_link_path}); });
  path_row->addWidget(m_up, 0, Qt::AlignVCenter);
  path_row->addSpacing(8);
  path_row->addWidget(m_link, 1, Qt::AlignVCenter);
  list_column->addWidget(path_line);
  list_column->addSpacing(8);
  // The rows must exist before the header, because ChangeHeader's constructor registers itself
  // with them. The header is still added to the column first, so it sits above the rows.
  m_rows = new ChangeRowsArea(list);
  m_rows->setObjectName(QStringLiteral("change_details_rows"));
  set_scroll_bar_size(m_rows, 3, 3);
  m_header = new ChangeHeader(m_rows, list);
  m_header->setObjectName(QStringLiteral("change_details_header"));
  list_column->addWidget(m_header);
  // A row click carries the row's path and whether it is a folder, as
  // ChangeRowsArea::mouseReleaseEvent reports them.
  m_rows->set_on_click([this](const std::string& path, bool is_dir) {
    this->post(Message::ChangeRowClicked{ChangeRowKey{is_dir, path}});
  });
  list_column->addWidget(m_rows, 1);
  list_column->addSpacing(16);
  // A 1-px line under the list; its colour is set on each render.
  auto* rule = new FillBox(list);
  rule->setFixedHeight(1);
  m_rule = rule;
  list_column->addWidget(rule);
  column->addWidget(list, 6);

  auto* analysis = new QWidget(page);
  auto* analysis_column = bare_column(analysis);
  analysis_column->addSpacing(12);
  // The analyze button sits on the left and the copy button on the right, pushed apart by the
  // stretch.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  m_analyze = new LabelButton(analysis);
  m_analyze->setObjectName(QStringLiteral("change_analyze_button"));
  set_zstyle(m_analyze, zstyle::FLAT);
  m_analyze->set_padding(QMargins(0, 2, 0, 2));
  m_analyze->set_spacing(6);
  m_analyze->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(m_analyze, &QPushButton::clicked, this, [this] { this->post(Message::AnalyzeChange{}); });
  m_copy = new LabelButton(analysis);
  m_copy->setObjectName(QStringLiteral("change_copy_analysis"));
  set_zstyle(m_copy, zstyle::FLAT);
  m_copy->set_padding(QMargins(6, 2, 6, 2));
  m_copy->set_runs({text_run(icon_glyph(ICON_COPY), ui_font(13, false, FontFamily::Icons), 13)});
  connect(m_copy, &QPushButton::clicked, this, [this] { this->post(Message::CopyChangeAnalysis{m_copy_text}); });
  header->addWidget(m_analyze, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(m_copy, 0, Qt::AlignVCenter);
  analysis_column->addLayout(header);
  analysis_column->addSpacing(6);
  // The box that render_analysis empties and refills with the loading, error or answer block.
  m_state_holder = new QVBoxLayout;
  m_state_holder->setContentsMargins(0, 0, 0, 0);
  analysis_column->addLayout(m_state_holder, 1);
  column->addWidget(analysis, 4);
  column->addSpacing(8);
  return page;
}

// With no change folder the hint page is shown. With a folder but no comparison the blank page is
// shown. Only with both is the content page filled.
void ChangeDetailsView::render(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  if (!s.change_folder) {
    m_stack->setCurrentIndex(0);
    set_label(m_hint, qs(t.change_detail_hint), colors[C::TEXT_MUTED]);
    return;
  }
  if (!s.comparison) {
    m_stack->setCurrentIndex(1);
    return;
  }
  m_stack->setCurrentIndex(2);
  const SnapshotComparison& cmp = *s.comparison;
  // Identifies the comparison by the addresses and sizes of its change vectors plus its total
  // delta and the folder, instead of comparing every change. A comparison stored elsewhere, or a
  // different folder, gives a different key.
  ItemsKey items{cmp.dir_changes.data(), cmp.dir_changes.size(), cmp.file_changes.data(),
                 cmp.file_changes.size(), cmp.total_delta, *s.change_folder};
  set_label(m_title, qs(t.change_details_title), colors[C::TEXT]);
  // m_path_line and m_rule were both created as FillBox in build_content, which is what these
  // casts rely on.
  static_cast<FillBox*>(m_path_line)->set_color(colors[C::BACKGROUND]);
  static_cast<FillBox*>(m_rule)->set_color(colors[C::DIVIDER]);
  m_up->setEnabled(change_up_enabled(*s.change_folder));
  // The whole path is as long as the folder is deep: it is built, and cut to what the line
  // shows, once per folder and root.
  std::string root = comparison_root_label(s);
  // The shown text and the openable path are rebuilt only when the root, the folder or the
  // openable path differs from what they were built from.
  if (m_link_root != root || m_link_folder != *s.change_folder || m_link_openable != s.openable_change_path) {
    m_link_text = qs(comparison_path_cut(root, *s.change_folder, isolate_path_names));
    // The path is built from names read out of snapshot files: only the path found to be a
    // plain absolute path of an existing folder as the folder was set may be opened. Such a
    // path is short enough for any system to open, so only then is the whole path built.
    const std::optional<std::string>& openable = s.openable_change_path;
    // The && order matters: the size bound is checked first, so comparison_full_path builds the
    // whole string only when it could be as short as the openable path.
    bool enabled = openable &&
                   comparison_full_path_least_size(root, *s.change_folder) <= openable->size() &&
                   comparison_full_path(root, *s.change_folder) == *openable;
    m_link_path = enabled ? *openable : std::string();
    m_link_root = std::move(root);
    m_link_folder = *s.change_folder;
    m_link_openable = s.openable_change_path;
  }
  // An empty path disables the link, which also makes PathLink paint in the disabled colour.
  m_link->setEnabled(!m_link_path.empty());
  m_link->set_look(m_link_text, colors);
  // The list and the analysis each compare their own key and return early when it is unchanged.
  render_list(s, colors, items);
  render_analysis(s, colors, items);
}

// The key includes the selection, language and theme, so a change to any of them rebuilds the row
// context. The item list is rebuilt only when the comparison or folder changes (or there is none
// yet), and only then are the rows scrolled back to the top.
void ChangeDetailsView::render_list(const AppState& s, const ThemeColors& colors, const ItemsKey& items) {
  RowsKey key{items, s.selected_change_row, static_cast<int>(s.language), colors.light()};
  if (m_rows_key == key) return;
  bool new_list = m_items_key != items || !m_items;
  m_rows_key = key;
  if (new_list) {
    m_items = std::make_shared<const ChangeDetailItems>(change_detail_items(*s.comparison, items.folder));
    m_items_key = items;
  }
  const UiTexts& t = ui_texts(s.language);
  // A fresh context is built on each change. Rows are produced on demand by index, when the area
  // paints or answers a tool tip, not all at once here.
  auto ctx = std::make_shared<ChangeRowsContext>();
  ctx->kind = ChangeListKind::Details;
  ctx->count = m_items->items.size();
  ctx->max_magnitude = m_items->max_magnitude;
  ctx->colors = colors;
  ctx->titles = {qs(t.detail_column_name), qs(t.ranking_column_old_size), qs(t.ranking_column_new_size),
                 qs(t.ranking_column_change), qs(t.ranking_column_percent)};
  const SnapshotComparison* cmp = &*s.comparison;
  auto list = m_items;
  std::optional<ChangeRowKey> selected = s.selected_change_row;
  const UiTexts* texts = &t;
  // A row is marked selected when its key equals the selected row's key. Each call builds the row
  // data anew from the comparison.
  ctx->row = [cmp, list, selected, texts](size_t i) {
    ChangeItem item = list->items.at(i);
    ChangeRowData row = detail_row(*cmp, item, *texts);
    row.selected = selected && *selected == change_item_key(*cmp, item);
    return row;
  };
  ctx->path = [cmp, list](size_t i) { return change_item_path(*cmp, list->items.at(i)); };
  m_rows->set_context(std::move(ctx), new_list);
}

// The key holds the answer's pointer and its text, so a new answer object, or new text in the same
// one, redraws the part.
void ChangeDetailsView::render_analysis(const AppState& s, const ThemeColors& colors, const ItemsKey& items) {
  // Only an answer of the comparison shown: another's may name a folder of the same path.
  const ServerResponse* answer = s.comparison_path ? s.comparison_answer(*s.comparison_path) : nullptr;
  AnalysisKey key{items, s.selected_change_row, s.comparison_path, s.comparison_analysis, answer,
                  answer ? answer->text : std::string(), static_cast<int>(s.language), colors.light()};
  if (m_analysis_key == key) return;
  m_analysis_key = key;
  const UiTexts& t = ui_texts(s.language);

  // The analysis is about the selected row, or about the listed folder itself when nothing is
  // selected.
  ChangeSubject subject =
      change_analysis_subject(*s.comparison, s.selected_change_row.value_or(ChangeRowKey{true, items.folder}));
  TextRun star = text_run(QStringLiteral("✦"), ui_font(15), 15);
  star.color = colors[C::ACCENT];
  TextRun title = text_run(qs(t.ai_analysis_title), ui_font(15, true), 15);
  title.color = colors[C::TEXT];
  // The grey tail after the title: two spaces, the subject's name, then its old and new sizes in
  // parentheses joined by "->".
  TextRun about = text_run(qs(fmt::format("  {} ({} -> {})", isolate_name(subject.name), format_size(subject.old_size),
                                          format_size(subject.new_size))),
                           ui_font(11.5), 11.5, 2);
  about.color = colors[C::TEXT_MUTED];
  m_analyze->set_runs({star, title, about});
  // While an analysis is loading the button is disabled, so it cannot be pressed again until the
  // state changes.
  m_analyze->setEnabled(!s.comparison_analysis.is_loading());
  // The copy button and its text follow whether the shown comparison has an answer.
  m_copy->setVisible(answer != nullptr);
  m_copy_text = answer ? answer->text : std::string();

  // Empties the holder of every item, including the stretches added last time. Old widgets are
  // hidden at once so they vanish now, and deleted later by the event loop; each layout item
  // itself is deleted here.
  while (QLayoutItem* item = m_state_holder->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  m_state_block = nullptr;
  // Builds the tinted, rounded box that each state's block sits in, with 10 px of padding inside.
  auto panel = [&] {
    auto* box = new TintBox(colors[C::TINT_VIOLET], 6);
    box->setObjectName(QStringLiteral("change_analysis_panel"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 10, 10, 10);
    return std::pair{box, inner};
  };
  QWidget* block = nullptr;
  // Three forms: loading, error, and done with an answer of the shown comparison. Any other state
  // leaves the block null.
  if (s.comparison_analysis.is_loading()) {
    auto [box, inner] = panel();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(plain_label(QStringLiteral("⟳"), ui_font(11.5), colors[C::TEXT_MUTED], false, box));
    QLabel* text = plain_label(qs(t.change_analyzing), ui_font(13), colors[C::TEXT_MUTED], true, box);
    text->setObjectName(QStringLiteral("change_analyzing"));
    row->addWidget(text, 1);
    inner->addLayout(row);
    block = box;
  } else if (const auto* error = std::get_if<AnalysisState::Error>(&s.comparison_analysis.value)) {
    auto [box, inner] = panel();
    QLabel* text = plain_label(qs(fmt::format("❌ {}", error->text)), ui_font(13), colors[C::DANGER], true, box);
    text->setObjectName(QStringLiteral("change_analysis_error"));
    inner->addWidget(text);
    block = box;
  } else if (std::holds_alternative<AnalysisState::Done>(s.comparison_analysis.value) && answer != nullptr) {
    auto [box, inner] = panel();
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("change_analysis_scroll"));
    set_scroll_bar_size(scroll, 3, 3);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* content_column = bare_column(content);
    content_column->setContentsMargins(0, 0, 12, 0);
    content_column->addWidget(analysis_rich_text(answer->text, colors, s.language, content));
    content_column->addStretch(1);
    scroll->setWidget(content);
    // The content paints nothing and stays see-through (the scroll area turns filling on), so
    // the panel draws its colour under the whole answer. A translucent-background attribute
    // would tell the window the content covers its area itself: what was drawn there before
    // (the "Analyzing…" line) would stay on screen.
    content->setAutoFillBackground(false);
    inner->addWidget(scroll);
    block = box;
  }
  // When idle, or done with no answer for this comparison, the holder keeps only a stretch.
  if (block == nullptr) {
    m_state_holder->addStretch(1);  // keeps the header at the top of the part
    return;
  }
  m_state_block = block;
  // The answer's scrollable takes the part's height; the other forms keep their own.
  bool fills = std::holds_alternative<AnalysisState::Done>(s.comparison_analysis.value);
  // The answer block takes the holder's stretch; the loading and error blocks keep their own
  // height, and a stretch under them pushes them up.
  m_state_holder->addWidget(block, fills ? 1 : 0);
  if (!fills) m_state_holder->addStretch(1);
}
