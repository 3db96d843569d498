// The details pane: a folder's or a file's figures, its largest items, its analysis.
#include "ui/files/details_pane_view.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "app/view/details_content.h"
#include "settings/texts.h"
#include "ui/widgets/detail_cards.h"
#include "ui/widgets/fitted_label.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/label_button.h"
#include "ui/theme/styles.h"
#include "ui/widgets/tint_box.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/time_format.h"
#include "utils/utf8.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/layout_helpers.h"

namespace {

using C = ThemeColors;

// A row of the Largest Items list; a folder row opens its folder on a double click.
class LargestItemRow : public TintBox {
 public:
  // open is empty for file rows, so only folder rows react to a double click.
  LargestItemRow(const ThemeColors& colors, const TopChild& item, std::function<void()> open)
      : TintBox(colors[C::CARD_BACKGROUND], 5), m_open(std::move(open)) {
    QHBoxLayout* row = bare_row();
    setLayout(row);
    row->setContentsMargins(8, 6, 8, 6);
    // Folder or file decides both the glyph and its colour.
    QColor glyph_color = colors[item.is_dir ? C::FOLDER_ICON : C::FILE_ICON];
    row->addWidget(plain_label(icon_glyph(item.is_dir ? ICON_FOLDER : ICON_FILE), ui_font(13, false, FontFamily::Icons),
                               glyph_color, false, this),
                   0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* texts = new QWidget(this);
    QVBoxLayout* column = bare_column(texts, 1);
    // The shortened name on one line; cut further in a narrow pane, and whole in the tooltip.
    QString shortened = qs(shorten_name(show_hidden_characters(item.name)));
    column->addWidget(fitted_name_label(shortened, ui_font(12, true), colors[C::TEXT], texts, qs(item.name)));
    // The second line is the size, in muted text.
    column->addWidget(fitted_label(qs(format_size(item.size)), ui_font(11.5), colors[C::TEXT_MUTED], false, texts));
    row->addWidget(texts, 1, Qt::AlignVCenter);
  }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Only a left-button double click, and only when an open action was given.
    if (m_open && event->button() == Qt::LeftButton) m_open();
  }

 private:
  std::function<void()> m_open;
};

// The cached answer for the clicked item, when its text is not blank.
const ServerResponse* shown_answer(const AppState& state) {
  // Returns null when no item is clicked, when the cache has no answer for its path, or when the
  // answer's text is only Unicode whitespace.
  if (!state.details_path) return nullptr;
  const ServerResponse* answer = state.analysis_cache.get_by_text(*state.details_path);
  if (answer == nullptr || trim_unicode_space(answer->text).empty()) return nullptr;
  return answer;
}

// Starts as safe and green; ConfirmFirst switches to amber and Keep to red, while any other level
// keeps the safe text. The caller skips Unknown.
QWidget* known_folder_block(const KnownFolderInfo& info, const UiTexts& texts, const ThemeColors& colors) {
  std::string_view safety_text = texts.risk_safe;
  int safety_color = C::SIGNAL_GREEN_2;
  if (info.safety == SafetyLevel::ConfirmFirst) {
    safety_text = texts.risk_confirm;
    safety_color = C::SIGNAL_AMBER;
  } else if (info.safety == SafetyLevel::Keep) {
    safety_text = texts.risk_keep;
    safety_color = C::SIGNAL_RED_2;
  }
  auto* block = new TintBox(colors[C::TINT_VIOLET], 6);
  block->setObjectName(QStringLiteral("known_folder_block"));
  QHBoxLayout* row = bare_row();
  block->setLayout(row);
  row->setContentsMargins(10, 10, 10, 10);
  // The dot takes the safety colour, as does the safety line below.
  row->addWidget(plain_label(QStringLiteral("●"), ui_font(13), colors[safety_color], false, block), 0, Qt::AlignTop);
  row->addSpacing(8);
  auto* texts_box = new QWidget(block);
  QVBoxLayout* column = bare_column(texts_box, 2);
  column->addWidget(plain_label(qs(info.name), ui_font(12, true), colors[C::TEXT], true, texts_box));
  column->addWidget(plain_label(qs(info.description), ui_font(11.5), colors[C::TEXT_MUTED], true, texts_box));
  column->addSpacing(4);
  column->addWidget(plain_label(qs(safety_text), ui_font(11.5), colors[safety_color], true, texts_box));
  column->addWidget(plain_label(qs(info.advice), ui_font(11.5), colors[C::TEXT_MUTED], true, texts_box));
  row->addWidget(texts_box, 1, Qt::AlignTop);
  return block;
}

}  // namespace

DetailsPaneView::DetailsPaneView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("details_pane"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
}

void DetailsPaneView::render(const AppState& state, const ThemeColors& colors) {
  // Rebuilds only when m_key reports a change in the details version or the colours.
  if (m_key.changed(state.details_version, colors)) build(state, colors);
}

void DetailsPaneView::build(const AppState& state, const ThemeColors& colors) {
  const DetailsTarget& target = target_of(state);
  // Fast path: a file shown again under a file view built with the same lightness and language is
  // updated in place. This keeps its header and cards and replaces only the analysis. Anything
  // else rebuilds.
  if (target.file && m_file_view && m_file_view->light == colors.light() && m_file_view->language == state.language) {
    update_file_view(*target.file, state, shown_answer(state), colors);
    return;
  }
  // Cleared before the old widgets go, so no pointer into them outlives them.
  m_file_view.reset();
  // hide and removeWidget take the old view out of the pane at once, while deleteLater leaves the
  // deletion to the event loop.
  if (m_shown != nullptr) {
    m_shown->hide();
    m_layout->removeWidget(m_shown);
    m_shown->deleteLater();
  }
  if (target.is_hint()) {
    m_shown = hint_view(state, colors);
  } else {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("details_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(0);
    const ServerResponse* answer = shown_answer(state);
    // A target that is not a hint holds a folder or, failing that, a file.
    if (target.folder != nullptr) add_folder_view(column, *target.folder, state, answer, colors);
    else add_file_view(column, *target.file, state, answer, colors);
    column->addStretch(1);
    m_shown = scrolled(content);
    // m_file_view is set only by add_file_view. Its column, name label and scroll area are filled
    // in here, once scrolled() has made them, and are found by object name.
    if (m_file_view) {
      m_file_view->column = column;
      m_file_view->name = content->findChild<FittedLabel*>(QStringLiteral("details_name"));
      m_file_view->scroll = m_shown->findChild<QScrollArea*>(QStringLiteral("details_scroll"));
    }
  }
  m_layout->addWidget(m_shown);
}

namespace {

// One remembered file and the tree it belongs to, so that target_of can skip the path lookup.
struct KnownFile {
  std::weak_ptr<const DirNode> tree;  // not held: the file is taken only while its tree is shown
  std::string path;
  FileRef file;
};

// A function-local static: one entry shared by every pane, replaced by each know_file call.
std::optional<KnownFile>& known_file() {
  static std::optional<KnownFile> known;
  return known;
}

}  // namespace

void DetailsPaneView::know_file(const DirNodePtr& tree, std::string path, FileRef file) {
  // A null tree is ignored, and the previous entry stays.
  if (tree) known_file() = KnownFile{tree, std::move(path), file};
}

// Computed again only when the tree or the path differs from the last call; otherwise the stored
// target is returned.
const DetailsTarget& DetailsPaneView::target_of(const AppState& state) {
  if (state.scan_tree != m_target_tree || state.details_path != m_target_path) {
    const std::optional<KnownFile>& known = known_file();
    // lock() yields null once the tree is freed, so a stale entry cannot match a live tree. Only
    // the same path in the same tree reuses the file.
    if (known && state.scan_tree && state.details_path == known->path && known->tree.lock() == state.scan_tree) {
      m_target = DetailsTarget{.file = known->file};
    } else {
      m_target = details_target(state.details_path, state.scan_tree);
    }
    // Stores the inputs used, so the next call with the same tree and path skips the work.
    m_target_tree = state.scan_tree;
    m_target_path = state.details_path;
  }
  return m_target;
}

QWidget* DetailsPaneView::hint_view(const AppState& state, const ThemeColors& colors) {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("details_hint"));
  QVBoxLayout* column = bare_column(view, 0);
  // The same side margins as the pane's content: in a narrow pane the hint wraps inside them
  // rather than running to the window's edge.
  column->setContentsMargins(8, 0, 8, 0);
  // The same 8 pixel top gap that scrolled() puts above its scroll area.
  column->addSpacing(8);
  QLabel* hint = plain_label(qs(ui_texts(state.language).details_placeholder), ui_font(11.5),
                             colors[C::TEXT_MUTED], true, view);
  hint->setObjectName(QStringLiteral("details_placeholder"));
  column->addWidget(hint);
  column->addStretch(1);
  return view;
}

// Puts 8 pixels above a frameless scroll area with no horizontal scrollbar. Its content follows
// the pane's width, and its viewport is left unfilled so the pane's background shows. build finds
// the area by its "details_scroll" name.
QWidget* DetailsPaneView::scrolled(QWidget* content) {
  auto* view = new QWidget(this);
  QVBoxLayout* column = bare_column(view, 0);
  column->addSpacing(8);
  auto* scroll = new QScrollArea(view);
  scroll->setObjectName(QStringLiteral("details_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  return view;
}

void DetailsPaneView::add_folder_view(QBoxLayout* column, const DirNode& folder, const AppState& state,
                                      const ServerResponse* answer, const ThemeColors& colors) {
  const UiTexts& texts = ui_texts(state.language);
  // The disk ratio compares the folder with the whole scanned tree's total size.
  uint64_t root_total = state.scan_tree->total_size;
  column->addLayout(details_header_row(colors, ICON_FOLDER_BADGE, shown_name(last_part(*state.details_path)), texts.details_title));
  column->addSpacing(12);
  column->addLayout(card_row(stat_card(colors, format_size(folder.total_size), texts.details_total_size, C::TINT_CYAN),
                             stat_card(colors, format_thousands(folder.file_count), texts.details_files, C::TINT_MAGENTA)));
  column->addSpacing(6);
  column->addLayout(card_row(
      stat_card(colors, format_thousands(folder.dir_count), texts.details_directories, C::TINT_GREEN),
      stat_card(colors, ratio_text(folder.total_size, root_total), texts.details_disk_ratio, C::TINT_AMBER)));
  column->addSpacing(16);
  // The Largest Items section appears only when the folder has entries.
  if (has_entries(folder)) {
    add_largest_items(column, folder, state, colors);
    column->addSpacing(8);
  }
  add_analysis(column, state, answer, colors);
  // The block needs both a known folder and a safety level other than Unknown.
  if (state.known_folder && state.known_folder->safety != SafetyLevel::Unknown) {
    column->addSpacing(6);
    column->addWidget(known_folder_block(*state.known_folder, texts, colors));
  }
  column->addSpacing(20);
}

namespace {

// The texts a file view shows of `file`, each as its widget takes it.
struct FileTexts {
  std::string name, size, modified, type, ratio;
};

// Used both when a file view is built and when it is updated, so both show the same texts. The
// ratio is against the whole tree's total.
FileTexts file_texts(const FileRef& file, const AppState& state) {
  Path path = last_part(*state.details_path);
  FileTexts t;
  t.name = shown_name(path);
  t.size = format_size(file.size);
  // A missing or zero timestamp shows "-".
  t.modified = file.modified && *file.modified != 0 ? format_timestamp(*file.modified) : "-";
  t.type = isolate_name(extension_text(path));
  t.ratio = ratio_text(file.size, state.scan_tree->total_size);
  return t;
}

// The value label of a stat card: the first widget of its column.
FittedLabel* card_value(QWidget* card) { return static_cast<FittedLabel*>(card->layout()->itemAt(0)->widget()); }

}  // namespace

// Keeps the card value labels and the analysis box in m_file_view so update_file_view can change
// them later; build fills in the rest.
void DetailsPaneView::add_file_view(QBoxLayout* column, const FileRef& file, const AppState& state,
                                    const ServerResponse* answer, const ThemeColors& colors) {
  const UiTexts& texts = ui_texts(state.language);
  FileTexts t = file_texts(file, state);
  FileView view;
  view.light = colors.light();
  view.language = state.language;
  QHBoxLayout* header = details_header_row(colors, ICON_FILE, t.name, texts.details_file_info);
  column->addLayout(header);
  column->addSpacing(12);
  QWidget* size = stat_card(colors, t.size, texts.details_total_size, C::TINT_CYAN);
  QWidget* modified = stat_card(colors, t.modified, texts.details_last_modified, C::TINT_MAGENTA, /*wrap_value=*/true);
  column->addLayout(card_row(size, modified));
  column->addSpacing(6);
  QWidget* type = stat_card(colors, t.type, texts.details_type, C::TINT_GREEN);
  QWidget* ratio = stat_card(colors, t.ratio, texts.details_disk_ratio, C::TINT_AMBER);
  column->addLayout(card_row(type, ratio));
  column->addSpacing(16);
  // The analysis sits in a box of its own so that an update can swap it as one widget.
  view.analysis = file_analysis_box(state, answer, colors);
  column->addWidget(view.analysis);
  column->addSpacing(12);
  view.size = card_value(size);
  view.modified = card_value(modified);
  view.type = card_value(type);
  view.ratio = card_value(ratio);
  m_file_view = view;
}

QWidget* DetailsPaneView::file_analysis_box(const AppState& state, const ServerResponse* answer,
                                            const ThemeColors& colors) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("details_analysis_box"));
  add_analysis(bare_column(box, 0), state, answer, colors);
  return box;
}

// Sets new texts on the existing header and cards, and replaces only the analysis box.
void DetailsPaneView::update_file_view(const FileRef& file, const AppState& state, const ServerResponse* answer,
                                       const ThemeColors& colors) {
  FileView& view = *m_file_view;
  FileTexts t = file_texts(file, state);
  // As the header and the cards set them when built.
  view.name->set_full_text(qs_visible(t.name));
  view.size->set_full_text(qs(t.size));
  view.modified->set_full_text(qs(t.modified));
  view.type->set_full_text(qs(t.type));
  view.ratio->set_full_text(qs(t.ratio));
  QWidget* fresh = file_analysis_box(state, answer, colors);
  // The index is taken before removal, so the fresh box goes in at the same place.
  int at = view.column->indexOf(view.analysis);
  view.analysis->hide();
  view.column->removeWidget(view.analysis);
  view.analysis->deleteLater();
  view.column->insertWidget(at, fresh);
  view.analysis = fresh;
  // Another item is shown from its top, as a view built for it would be.
  view.scroll->verticalScrollBar()->setValue(0);
}

void DetailsPaneView::add_largest_items(QBoxLayout* column, const DirNode& folder, const AppState& state,
                                        const ThemeColors& colors) {
  QHBoxLayout* header = bare_row();
  header->addWidget(plain_label(QStringLiteral("↗"), ui_font(15), colors[C::ACCENT]), 0, Qt::AlignVCenter);
  header->addSpacing(6);
  header->addWidget(plain_label(qs(ui_texts(state.language).details_largest_items), ui_font(15, true), colors[C::TEXT]),
                    1, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(6);
  int index = 0;
  // One row per entry; only folder entries get an action, which posts NavigateTo with that
  // folder's path.
  for (const LargestEntry& entry : largest_entries(folder)) {
    std::function<void()> open;
    if (entry.folder) {
      open = [this, target = entry.folder] { this->post(Message::NavigateTo{target->path()}); };
    }
    auto* row = new LargestItemRow(colors, entry.item, std::move(open));
    // Rows are named largest_item_0, largest_item_1 and so on, in list order.
    row->setObjectName(QStringLiteral("largest_item_%1").arg(index++));
    column->addWidget(row);
  }
}

void DetailsPaneView::add_analysis(QBoxLayout* column, const AppState& state, const ServerResponse* answer,
                                   const ThemeColors& colors) {
  // While a request runs, Analyze is refused for every item: the button says so, and the
  // thinking line names the item asked about when the pane shows another.
  std::optional<std::string> elsewhere;
  // Set only when an analysis is running for an item other than the one shown, and holds that
  // item's last name part.
  if (auto target = state.folder_analysis_elsewhere()) elsewhere = shown_name(last_part(*target));
  add_analysis_section(column, colors, state.language, state.shown_folder_analysis(), answer,
                       Message::AnalyzeFolder{}, poster(), elsewhere);
}
