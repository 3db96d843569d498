/*
 * Tests the overlay layer two ways: mostly through an OverlayView built alone over a bare root
 * widget, and in the last tests through the full main window. The fixture fills an AppState by
 * hand and calls render. It then inspects the built widgets and collects every Message that a
 * click or key posts through the view's callback. The tests cover which overlay wins when several
 * apply, the texts and buttons of the confirmations in several languages, the rename box, the
 * context menu and snapshot picker with their placement, and that unchanged renders reuse the
 * built box. One test also saves screenshots of each overlay in both themes.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/busy_flag.h"
#include "settings/texts.h"
#include "snapshot/snapshot_picker.h"
#include "ui/main_window.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/time_format.h"
#include "test_window_support.h"

namespace {

// A test state rooted at the temporary tree, so any paths the overlays show lie inside it.
AppState make_state(const TempTree& tree) { return make_test_state(tree, tree.root().string()); }

// Matches a Message by the alternative held in its variant, ignoring the payload.
template <class T>
bool is(const Message& m) {
  return std::holds_alternative<T>(m.value);
}

// Collects the text of every QLabel and QPushButton anywhere under the widget, in findChildren
// order, so order here carries no meaning.
std::vector<QString> texts_of(const QWidget* in) {
  std::vector<QString> out;
  for (auto* w : in->findChildren<QWidget*>()) {
    if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(l->text());
    if (auto* b = qobject_cast<QPushButton*>(w)) out.push_back(b->text());
  }
  return out;
}

// True only for a label or button whose whole text equals the given text; a text that only
// contains it does not count.
bool shows_text(const QWidget* in, const QString& text) {
  for (const QString& t : texts_of(in)) {
    if (t == text) return true;
  }
  return false;
}

// The context menu's entries, top to bottom.
std::vector<QString> menu_entries(const QWidget* menu) {
  // Pairs each button with its top edge in menu coordinates and sorts by it, so the result follows
  // screen order, not creation order; entries at the same height fall back to ordering by text.
  std::vector<std::pair<int, QString>> rows;
  for (auto* b : menu->findChildren<QPushButton*>()) rows.push_back({b->mapTo(menu, QPoint(0, 0)).y(), b->text()});
  std::sort(rows.begin(), rows.end());
  std::vector<QString> out;
  for (auto& r : rows) out.push_back(r.second);
  return out;
}

// Runs the OverlayView with no runtime behind it: state, colours and the 1000×700 root are owned
// here, and posted messages only pile up in `posted` for the test to read.
class Overlays : public ::testing::Test {
 protected:
  // Applying the real style sheet matters, because several checks below assert pixel sizes and
  // positions that depend on it.
  void SetUp() override {
    qApp->setStyleSheet(window_style_sheet(colors));
    root.resize(1000, 700);
    // The root owns the view as a Qt parent, so the raw pointer stays valid until the fixture, and
    // with it the root, is destroyed.
    overlay = new OverlayView([this](Message m) { posted.push_back(std::move(m)); }, &root);
    overlay->setGeometry(root.rect());
    root.show();
  }

  // The geometry is set after render as well, so a root resized by a test carries over to the
  // overlay before events run.
  void render() {
    overlay->render(state, colors);
    overlay->setGeometry(root.rect());
    QCoreApplication::processEvents();
  }

  // Looks only inside the current box and skips hidden buttons, so an entry the menu left out
  // reads as nullptr.
  QPushButton* find_button(const QString& text) const {
    if (overlay->box() == nullptr) return nullptr;
    for (auto* b : overlay->box()->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisibleTo(overlay)) return b;
    }
    return nullptr;
  }

  // Clicks and returns the one message the click posted.
  Message click(QAbstractButton* button) {
    // Cleared first so the size check counts only what this one click posted.
    posted.clear();
    EXPECT_NE(button, nullptr);
    // Tick is a filler message: it matches none of the kinds the tests expect, so a missing button
    // or post fails the caller's check too.
    if (button == nullptr) return Message::Tick{};
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(posted.size(), 1u);
    return posted.empty() ? Message::Tick{} : posted.back();
  }

  Message press_backdrop() {
    posted.clear();
    // Views carry no meta-object of their own: find them by name.
    auto* backdrop = overlay->findChild<QWidget*>(QStringLiteral("overlay_backdrop"));
    // (3,3) is a corner of the overlay; the boxes checked with this helper are centred or placed
    // away from it, so the press lands on the backdrop itself.
    QTest::mousePress(backdrop, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(posted.size(), 1u);
    return posted.empty() ? Message::Tick{} : posted.back();
  }

  TempTree tree;
  // Declared after `tree` so that the tree exists when the state is made from it.
  AppState state = make_state(tree);
  ThemeColors colors = ThemeColors::for_theme(true);
  std::vector<Message> posted;
  QWidget root;
  // Owned by `root` through Qt parenting; deleted with the root.
  OverlayView* overlay = nullptr;
};

}  // namespace

// The order that wins, as traced below: dialog, rename box, Settings, About, context menu,
// snapshot picker; each step clears the winner and renders again.
TEST_F(Overlays, OnlyTheFirstOverlayThatAppliesIsShown) {
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::None);
  EXPECT_FALSE(overlay->isVisible());

  state.picker_open = 1;
  state.context_menu = tree.root();
  state.about_open = true;
  state.settings_open = true;
  state.rename_target = tree.root() / "a";
  state.dialog = ModalDialog{ModalDialog::RecycleConfirm{{tree.root() / "a"}}};
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::ConfirmDialog);
  EXPECT_EQ(overlay->box()->objectName(), QStringLiteral("confirm_dialog"));
  // The rename target is set as well, yet no line edit exists: only the winning overlay's widgets
  // are built.
  EXPECT_EQ(overlay->findChildren<QLineEdit*>().size(), 0);

  state.dialog = ModalDialog{ModalDialog::ExitConfirm{}};
  render();
  EXPECT_EQ(overlay->box()->objectName(), QStringLiteral("exit_dialog"));

  state.dialog.reset();
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::RenameBox);
  EXPECT_EQ(overlay->box()->objectName(), QStringLiteral("rename_box"));

  // Settings and About come from their own views; without them nothing is drawn, and the
  // context menu under them stays hidden.
  state.rename_target.reset();
  // No Settings panel was ever given to this view, so Settings is the kind shown but nothing is
  // drawn; the context menu below stays hidden rather than showing through.
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::Settings);
  EXPECT_FALSE(overlay->isVisible());

  // Stands in for a real About panel and counts renders, proving the overlay forwards exactly one
  // render per render of its own.
  struct CountingPanel : Panel {
    using Panel::Panel;
    int renders = 0;
    void render(const AppState&, const ThemeColors&) override { ++renders; }
  };
  auto* about = new CountingPanel([](Message) {});
  overlay->set_dialog_panel(OverlayKind::About, about);
  state.settings_open = false;
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::About);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_TRUE(about->isVisible());
  // A panel fills the whole overlay instead of sitting in a centred box.
  EXPECT_EQ(about->geometry(), overlay->rect());
  EXPECT_EQ(about->renders, 1);

  state.about_open = false;
  render();
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(overlay->shown(), OverlayKind::ContextMenu);
  EXPECT_EQ(overlay->box()->objectName(), QStringLiteral("context_menu"));

  state.context_menu.reset();
  render();
  EXPECT_EQ(overlay->box()->objectName(), QStringLiteral("snapshot_picker"));

  state.picker_open = 0;
  render();
  EXPECT_FALSE(overlay->isVisible());
  // With nothing to show, the view hides and drops its box altogether.
  EXPECT_EQ(overlay->box(), nullptr);
}

TEST_F(Overlays, ConfirmationTextsStylesAndButtons) {
  const UiTexts& t = ui_texts(Language::English);
  std::vector<std::filesystem::path> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(tree.root() / ("f" + std::to_string(i)));

  // A single path for a recycle confirmation; the confirm button gets the outline style here and
  // the danger style for permanent deletion below.
  state.dialog = ModalDialog{ModalDialog::RecycleConfirm{{seven[0]}}};
  render();
  QWidget* box = overlay->box();
  EXPECT_TRUE(shows_text(box, qs(t.recycle_list_label)));
  EXPECT_TRUE(shows_text(box, qs_path(seven[0].string()))) << "each name of the path isolated";
  // Width 440 is the width of the confirmation dialogs; the Exit dialog below is 340.
  EXPECT_EQ(box->width(), 440);
  auto* confirm = box->findChild<QPushButton*>(QStringLiteral("dialog_confirm"));
  EXPECT_EQ(confirm->property("zstyle").toString(), QStringLiteral("outline"));
  EXPECT_TRUE(is<Message::ConfirmDialog>(click(confirm)));
  EXPECT_TRUE(is<Message::CloseDialog>(click(box->findChild<QPushButton*>(QStringLiteral("dialog_cancel")))));
  // Pressing beside the dialog cancels it, like the Cancel button.
  EXPECT_TRUE(is<Message::CloseDialog>(press_backdrop()));

  state.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{seven}};
  render();
  box = overlay->box();
  // Seven items: the first five paths are listed (seven[4] shows, seven[5] does not) and the other
  // two are summed up as "… and 2 more".
  EXPECT_TRUE(shows_text(box, QStringLiteral("⚠  Permanently delete selected 7 items? This cannot be undone!")));
  EXPECT_TRUE(shows_text(box, qs_path(seven[4].string())));
  EXPECT_FALSE(shows_text(box, qs_path(seven[5].string())));
  EXPECT_TRUE(shows_text(box, QStringLiteral("… and 2 more")));
  confirm = box->findChild<QPushButton*>(QStringLiteral("dialog_confirm"));
  EXPECT_EQ(confirm->text(), qs(t.dialog_delete_permanently));
  EXPECT_EQ(confirm->property("zstyle").toString(), QStringLiteral("danger"));

  // Traditional Chinese shows the Chinese clean texts; no paths are listed.
  state.language = Language::TraditionalChinese;
  // 1'610'612'736 bytes is 1.5 × 1024³, shown as "1.50 GB".
  state.dialog = ModalDialog{ModalDialog::CleanConfirm{.total_size = 1'610'612'736, .item_count = 3}};
  render();
  box = overlay->box();
  EXPECT_TRUE(shows_text(box, QStringLiteral("清理确认")));
  EXPECT_TRUE(shows_text(box, QStringLiteral("确定要清理选中的 3 个项目吗？预计可释放 1.50 GB。"
                                             "这些项目将被永久删除，不会移至回收站。")));
  // Only the title and the message: a clean confirmation lists no paths.
  EXPECT_EQ(box->findChildren<QLabel*>().size(), 2);
  EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("dialog_confirm"))->property("zstyle").toString(),
            QStringLiteral("danger"));
}

// Two names of one folder that differ only inside a long run (a 255-byte name, the longest a
// folder holds, and its twin a letter shorter) read apart in the confirmation: each path keeps
// its item's name whole, while a deep path is still cut in its middle.
TEST_F(Overlays, TheConfirmationNamesEachItemWhole) {
  // 251 letters plus ".txt" make 255 bytes; the twin has 254, so the two names differ only in the
  // length of the run of L's.
  const std::string longest = std::string(251, 'L') + ".txt";
  const std::string twin = std::string(250, 'L') + ".txt";
  std::filesystem::path deep = tree.root();
  // 2000 levels of "cc/" make a path of about 6000 characters, far over the 700-character bound
  // checked below.
  for (int i = 0; i < 2000; ++i) deep /= "cc";
  const std::vector<std::filesystem::path> items = {tree.root() / longest, tree.root() / twin, deep / "report.txt"};
  state.dialog = ModalDialog{ModalDialog::RecycleConfirm{items}};
  render();
  std::map<std::string, QString> shown;
  // Only labels named "dialog_path" are read; each is matched to an item by the name it ends with.
  for (auto* label : overlay->box()->findChildren<QLabel*>(QStringLiteral("dialog_path"))) {
    const std::string text = label->text().toStdString();
    for (const std::string& name : {longest, twin, std::string("report.txt")}) {
      // After the separator of the system's paths: a backslash on Windows.
      const QString tail = qs(isolate_name(name));
      // Either separator is accepted, since the path text uses the platform's own separator.
      if (label->text().endsWith(QStringLiteral("/") + tail) || label->text().endsWith(QStringLiteral("\\") + tail)) {
        shown[name] = label->text();
      }
    }
    // Every path label stays short, the deep one included; only the first 80 characters of a
    // failing text are printed.
    EXPECT_LT(label->text().size(), 700) << text.substr(0, 80);
  }
  ASSERT_EQ(shown.size(), 3u) << "every item's name is shown whole at the end of its path";
  // Were the long names cut inside the run of L's, both labels could read the same; whole names
  // keep them apart.
  EXPECT_NE(shown[longest], shown[twin]);
  EXPECT_TRUE(shown["report.txt"].contains(QStringLiteral("\u2026"))) << "a deep path is cut in its middle";
}

TEST_F(Overlays, TheCleanConfirmationSaysTheItemsAreDeletedForGood) {
  // The clean run removes its items without the Recycle Bin: each language says so.
  struct Case {
    Language language;
    const char* permanent;
  };
  // Each language's message must carry its own word for permanent deletion; the second column is
  // that word.
  const Case cases[] = {
      {Language::English, "deleted permanently"},
      {Language::SimplifiedChinese, "永久删除"},
      {Language::TraditionalChinese, "永久删除"},  // the clean texts are shared with Simplified
      {Language::Japanese, "完全に削除"},
      {Language::Korean, "영구 삭제"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(language_display_name(c.language));
    state.language = c.language;
    state.dialog = ModalDialog{ModalDialog::CleanConfirm{.total_size = 1'610'612'736, .item_count = 3}};
    render();
    QString message;
    for (const QString& text : texts_of(overlay->box())) {
      // The message is found by the formatted size, the one text that holds "1.50 GB" in every
      // language.
      if (text.contains(QStringLiteral("1.50 GB"))) message = text;
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.permanent))) << message.toStdString();
    // The item count is 3, so a translation that dropped its count placeholder would fail here.
    EXPECT_TRUE(message.contains(QStringLiteral("3"))) << "the count still fills its place";
  }
}

TEST_F(Overlays, ExitDialogButtons) {
  state.dialog = ModalDialog{ModalDialog::ExitConfirm{}};
  render();
  QWidget* box = overlay->box();
  // The Exit dialog is narrower than the confirmations (340 against 440), and its confirm button
  // is 100 wide.
  EXPECT_EQ(box->width(), 340);
  EXPECT_TRUE(is<Message::CloseDialog>(click(box->findChild<QPushButton*>(QStringLiteral("dialog_close")))));
  auto* exit = box->findChild<QPushButton*>(QStringLiteral("dialog_confirm"));
  EXPECT_EQ(exit->width(), 100);
  EXPECT_TRUE(is<Message::ConfirmDialog>(click(exit)));
  EXPECT_TRUE(is<Message::CloseDialog>(click(box->findChild<QPushButton*>(QStringLiteral("dialog_cancel")))));
  EXPECT_TRUE(is<Message::CloseDialog>(press_backdrop()));
  // The dialog sits in the middle of the window.
  QPoint centre = box->geometry().center();
  EXPECT_NEAR(centre.x(), 500, 2);
  EXPECT_NEAR(centre.y(), 350, 2);
}

TEST_F(Overlays, RenameBoxEditsAndConfirms) {
  state.rename_target = tree.root() / "old name.txt";
  state.rename_input = "old name.txt";
  render();
  QWidget* box = overlay->box();
  EXPECT_TRUE(shows_text(box, QStringLiteral("Rename: ") + qs_name(std::string_view("old name.txt"))));
  auto* input = box->findChild<QLineEdit*>(QStringLiteral("rename_input"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text(), QStringLiteral("old name.txt"));

  // Typing replaces the selected text one key at a time: "a" then "ab" are posted, and the second
  // message holds the whole text.
  posted.clear();
  input->setFocus();
  input->selectAll();
  QTest::keyClicks(input, QStringLiteral("ab"));
  ASSERT_EQ(posted.size(), 2u);
  ASSERT_TRUE(is<Message::RenameInputChanged>(posted[1]));
  EXPECT_EQ(std::get<Message::RenameInputChanged>(posted[1].value).text, "ab");
  posted.clear();
  // Return in the input confirms the rename, the same as the OK button.
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(is<Message::ConfirmRename>(posted[0]));

  // A render with the new text keeps the same input and posts nothing.
  posted.clear();
  state.rename_input = "new";
  render();
  // The input is reused, not rebuilt: its text follows the state, and setting it this way posts no
  // RenameInputChanged.
  EXPECT_EQ(box->findChild<QLineEdit*>(QStringLiteral("rename_input")), input);
  EXPECT_EQ(input->text(), QStringLiteral("new"));
  EXPECT_TRUE(posted.empty());

  EXPECT_TRUE(is<Message::ConfirmRename>(click(box->findChild<QPushButton*>(QStringLiteral("rename_ok")))));
  EXPECT_TRUE(is<Message::CancelRename>(click(box->findChild<QPushButton*>(QStringLiteral("rename_cancel")))));
  EXPECT_TRUE(is<Message::CancelRename>(press_backdrop()));

  // A target without a file name leaves the name empty.
  state.rename_target = std::filesystem::path("/");
  // "/" has no file name part, so the title reads "Rename: " followed by the isolated empty name.
  render();
  EXPECT_TRUE(shows_text(overlay->box(), QStringLiteral("Rename: ") + qs_name(std::string_view())));
}

// For a file the menu lists six entries in fixed order and no paste or favourite entries; the
// clipboard is empty here.
TEST_F(Overlays, ContextMenuEntriesFollowClipboardAndFavourites) {
  const UiTexts& t = ui_texts(Language::English);
  std::filesystem::path file = tree.file("docs/report.pdf", 10);
  std::filesystem::path folder = tree.dir("docs/photos");

  state.context_menu = file;
  render();
  QWidget* menu = overlay->box();
  // The header names the target by its file name only.
  EXPECT_TRUE(shows_text(menu, QStringLiteral("report.pdf")));
  std::vector<QString> expected = {qs(t.menu_copy),   qs(t.menu_cut),
                                   qs(t.menu_rename), qs(t.menu_move_to_recycle_bin),
                                   qs(t.menu_delete_permanently), qs(t.menu_show_in_explorer)};
  EXPECT_EQ(menu_entries(menu), expected);

  EXPECT_TRUE(is<Message::CopySelection>(click(find_button(qs(t.menu_copy)))));
  EXPECT_TRUE(is<Message::CutSelection>(click(find_button(qs(t.menu_cut)))));
  Message rename = click(find_button(qs(t.menu_rename)));
  ASSERT_TRUE(is<Message::StartRename>(rename));
  EXPECT_EQ(std::get<Message::StartRename>(rename.value).path, file);
  EXPECT_EQ(std::get<Message::StartRename>(rename.value).name, "report.pdf");
  EXPECT_TRUE(is<Message::DeleteSelection>(click(find_button(qs(t.menu_move_to_recycle_bin)))));
  EXPECT_TRUE(is<Message::DeleteSelectionPermanently>(click(find_button(qs(t.menu_delete_permanently)))));
  Message show = click(find_button(qs(t.menu_show_in_explorer)));
  ASSERT_TRUE(is<Message::ContextMenuAction>(show));
  EXPECT_EQ(std::get<Message::ContextMenuAction>(show.value).command, MENU_SHOW_IN_EXPLORER);
  EXPECT_TRUE(is<Message::CloseContextMenu>(press_backdrop()));

  // A folder that is no favourite can be added; with a clipboard the paste entry appears.
  state.context_menu = folder;
  state.context_menu_folder = true;  // what opening the menu on a folder records
  // Any copied content turns on "Paste here", which goes third, after Copy and Cut.
  state.clipboard.set_copy({file});
  render();
  menu = overlay->box();
  EXPECT_EQ(menu_entries(menu)[2], QStringLiteral("Paste here"));
  EXPECT_TRUE(is<Message::PasteHere>(click(find_button(QStringLiteral("Paste here")))));
  Message add = click(find_button(qs(t.menu_add_favorite)));
  ASSERT_TRUE(is<Message::AddFavorite>(add));
  EXPECT_EQ(std::get<Message::AddFavorite>(add.value).path, folder);

  // A favourite stored with a trailing separator still matches: removal, action 9.
  state.favorites = {Favorite{"Photos", folder.string() + "/"}};
  render();
  // Add and Remove favourite exclude each other: a folder already among the favourites offers only
  // Remove.
  EXPECT_EQ(find_button(qs(t.menu_add_favorite)), nullptr);
  Message remove = click(find_button(qs(t.menu_remove_favorite)));
  ASSERT_TRUE(is<Message::ContextMenuAction>(remove));
  EXPECT_EQ(std::get<Message::ContextMenuAction>(remove.value).command, MENU_REMOVE_FAVORITE);
}

// Both cases disagree with the disk on purpose, so only the recorded flag can decide whether "Add
// favourite" appears.
TEST_F(Overlays, ContextMenuOffersTheFavouriteEntryByTheAnswerInTheState) {
  // Drawing the menu never asks the disk: the answer recorded as the menu opened decides, even
  // where the disk now says otherwise.
  const UiTexts& t = ui_texts(Language::English);
  struct Case {
    const char* name;
    std::filesystem::path target;
    bool recorded_folder;
  };
  // "gone" was never created, while "photos" is a real folder made by tree.dir.
  const Case cases[] = {{"recorded as a folder, nothing on disk", tree.root() / "gone", true},
                        {"recorded as no folder, a folder on disk", tree.dir("photos"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.context_menu = c.target;
    state.context_menu_folder = c.recorded_folder;
    render();
    ASSERT_EQ(overlay->shown(), OverlayKind::ContextMenu);
    EXPECT_EQ(find_button(qs(t.menu_add_favorite)) != nullptr, c.recorded_folder);
  }
}

// The menu names its target from the item's text: the same name as from its path object,
// whatever form the text ends in.
TEST(OverlayParts, AnItemsNameReadsAsItsPathsName) {
  // Odd forms are included on purpose: a trailing separator, the root alone, "." and ".." as last
  // parts, a bare name, a network-style prefix and a doubled separator.
  std::vector<std::string> texts = {"/data/report.pdf", "/data/sub/", "/", "/data/.", "/data/..", "report.pdf",
                                    "//server/share", "/data//x"};
#ifndef _WIN32
  // Only here can a name hold bytes that are no UTF-8.
  texts.push_back("/data/na\xffme");
#endif
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The name taken from the text form must equal the name taken from a filesystem path built
    // from the same UTF-8.
    EXPECT_EQ(file_name_text(ItemPath::from_text(text)), file_name_text(path_from_utf8(text)));
  }
}

// context_menu_origin is given the cursor, the window width and height and the menu's extent, and
// places the menu's top-left corner.
TEST_F(Overlays, ContextMenuStaysInsideTheWindowNearTheCursor) {
  // At x 900 in a 1000-wide window the menu would overflow, so it flips to the cursor's left: 900
  // − 228 = 672.
  EXPECT_EQ(context_menu_origin({900, 50}, 1000, 700, 300).x(), 672);
  // In a window of 200 the flipped menu would start left of 0, so it is clamped to 0.
  EXPECT_EQ(context_menu_origin({100, 50}, 200, 700, 300).x(), 0);
  EXPECT_EQ(context_menu_origin({300, 50}, 1000, 700, 300), QPoint(300, 50));
  // At y 600 it would overflow the bottom of 700, so it moves up to 700 − 300 = 400; x keeps 300.
  EXPECT_EQ(context_menu_origin({300, 600}, 1000, 700, 300), QPoint(300, 400));

  state.context_menu = tree.file("a.txt");
  // Positions by each edge and corner of the window and one in the middle, each rendered through
  // the real menu.
  for (auto pos : {std::pair<float, float>{5, 5}, {990, 690}, {500, 650}, {300, 200}}) {
    state.context_menu_pos = pos;
    render();
    QRect menu = overlay->box()->geometry();
    EXPECT_TRUE(overlay->rect().contains(menu)) << pos.first << "," << pos.second;
    EXPECT_EQ(menu.width(), 222);
    // The menu opens at the cursor or flips to its left; it moves up only as far as needed.
    EXPECT_TRUE(menu.left() == static_cast<int>(pos.first) || menu.right() < pos.first);
    // QRect's bottom is inclusive, hence height − 1 for a menu pushed up against the bottom edge.
    EXPECT_TRUE(menu.top() == static_cast<int>(pos.second) || menu.bottom() == overlay->height() - 1);
  }
}

// snapshot_picker_origin works like the menu's: the rendered picker below, asked for at (300,100),
// lands at (290,117), 10 to the left of and 17 below the point.
TEST_F(Overlays, SnapshotPickerGroupsEntriesAndPostsChoices) {
  // At x 2 the picker would start left of the window, so it is held at x 4.
  EXPECT_EQ(snapshot_picker_origin({2, 0}, 1000, 700, 400).x(), 4);
  EXPECT_EQ(snapshot_picker_origin({900, 0}, 1200, 700, 400).x(), 756);
  EXPECT_EQ(snapshot_picker_origin({900, 0}, 1200, 700, 400).y(), 17);
  // Opened low, the picker moves up until its bottom is 4 above the window's: 700 − 400 − 4 = 296.
  EXPECT_EQ(snapshot_picker_origin({900, 600}, 1200, 700, 400).y(), 296);

  // Seven snapshots a minute apart, newest first, and one much older.
  const uint64_t base = 1'710'504'000;  // 2024-03-15 12:00 UTC
  for (uint64_t i = 0; i < 7; ++i) state.snapshots.push_back({base - i * 60, {}});
  state.snapshots.push_back({base - 40 * 86'400, {}});
  // Sizes pair with the snapshots by index; each entry compares its size with the next, older one.
  state.trend_sizes = {3ull << 30, 2ull << 30, 2ull << 30, 2ull << 30, 2ull << 30, 2ull << 30, 2ull << 30, 1ull << 30};
  state.picker_open = 1;
  state.snapshot_pick_a = 0;
  state.picker_pos = {300, 100};
  render();
  QWidget* picker = overlay->box();
  EXPECT_TRUE(overlay->rect().contains(picker->geometry()));
  EXPECT_EQ(picker->pos(), QPoint(290, 117));
  EXPECT_TRUE(shows_text(picker, QStringLiteral("Select Newer Snapshot")));
  // The seven snapshots taken one minute apart form a single group, whose header ends in their
  // count; the one 40 days older is left out of that group.
  bool seven_header = false;
  for (const QString& text : texts_of(picker)) seven_header |= text.endsWith(QStringLiteral(" (7 snapshots)"));
  EXPECT_TRUE(seven_header);

  // Entries are counted by the y of their top edge: the seven in the group take three rows of 3, 3
  // and 1.
  std::map<int, int> per_row;
  for (size_t i = 0; i < 7; ++i) {
    auto* entry = picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_%1").arg(i));
    ASSERT_NE(entry, nullptr);
    ++per_row[entry->mapTo(picker, QPoint(0, 0)).y()];
    EXPECT_EQ(entry->selected(), i == 0);
  }
  EXPECT_EQ(per_row.size(), 3u);
  std::vector<int> counts;
  for (auto& [y, n] : per_row) counts.push_back(n);
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 1}));

  auto* newest = picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_0"));
  ASSERT_EQ(newest->lines().size(), 3u);
  // Snapshot 0 holds 3 GiB against 2 GiB in snapshot 1: +1 GiB, which is 50% of the older size, in
  // the high colour.
  EXPECT_EQ(newest->lines()[1].text, QStringLiteral("3.00 GB"));
  EXPECT_EQ(newest->lines()[2].text, QStringLiteral("+1.00 GB (50.0%)"));
  EXPECT_EQ(newest->lines()[2].color, colors[ThemeColors::BAR_HIGH]);
  auto* equal = picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_1"));
  // Equal sizes give a zero change, drawn in the low colour.
  EXPECT_EQ(equal->lines()[2].text, QStringLiteral("0 B (0.0%)"));
  EXPECT_EQ(equal->lines()[2].color, colors[ThemeColors::BAR_LOW]);
  // The oldest snapshot has nothing older to compare with, so it shows only its time and size.
  EXPECT_EQ(picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_7"))->lines().size(), 2u);

  Message choice = click(picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_2")));
  ASSERT_TRUE(is<Message::ChooseNewerSnapshot>(choice));
  EXPECT_EQ(std::get<Message::ChooseNewerSnapshot>(choice.value).index, 2u);
  Message period = click(picker->findChild<QPushButton*>(QStringLiteral("picker_period_3")));
  ASSERT_TRUE(is<Message::SetSnapshotPeriod>(period));
  EXPECT_EQ(std::get<Message::SetSnapshotPeriod>(period.value).period, SnapshotPeriod::ThisMonth);
  // Clicking a period button only posts a message; with the state not re-rendered, the highlight
  // stays on period 0.
  EXPECT_TRUE(picker->findChild<QPushButton*>(QStringLiteral("picker_period_0"))->property("highlight").toBool());
  Message close = press_backdrop();
  // A press beside the picker posts OpenSnapshotPicker with which 0, the message that closes it.
  ASSERT_TRUE(is<Message::OpenSnapshotPicker>(close));
  EXPECT_EQ(std::get<Message::OpenSnapshotPicker>(close.value).which, 0);

  // Mode 2 chooses the older snapshot and marks pick b.
  state.picker_open = 2;
  state.snapshot_pick_b = 7;
  render();
  picker = overlay->box();
  EXPECT_TRUE(picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_7"))->selected());
  EXPECT_FALSE(picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_0"))->selected());
  choice = click(picker->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_7")));
  ASSERT_TRUE(is<Message::ChooseOlderSnapshot>(choice));
  EXPECT_EQ(std::get<Message::ChooseOlderSnapshot>(choice.value).index, 7u);

  // With no snapshots the picker still opens, showing an empty notice, and its title follows the
  // language.
  state.snapshots.clear();
  state.language = Language::Korean;
  render();
  EXPECT_TRUE(shows_text(overlay->box(), QStringLiteral("스냅샷 없음")));
  EXPECT_TRUE(shows_text(overlay->box(), QStringLiteral("이전 스냅샷 선택")));
}

// base is on a whole minute; only entries that share a minute are told apart by their seconds.
TEST_F(Overlays, SnapshotPickerTellsSnapshotsOfOneMinuteApart) {
  const uint64_t base = 1'710'504'000;  // 2024-03-15 12:00 UTC
  // +40 and +12 fall in the same minute as base, and +95 falls in the next minute, alone.
  state.snapshots = {{base + 95, {}}, {base + 40, {}}, {base + 12, {}}};
  state.trend_sizes = {2ull << 30, 2ull << 30, 1ull << 30};
  state.picker_open = 1;
  render();
  QStringList times;
  for (size_t i = 0; i < 3; ++i) {
    auto* entry = overlay->box()->findChild<SnapshotEntryButton*>(QStringLiteral("snapshot_entry_%1").arg(i));
    ASSERT_NE(entry, nullptr);
    times << entry->lines()[0].text;
  }
  // Expected times are worked out in the zone the picker uses, so the test holds wherever it runs.
  int64_t local = local_seconds(base, LOCAL_ZONE) % 86'400;
  QString minute = QString::asprintf("%02d:%02d", static_cast<int>(local / 3600), static_cast<int>(local % 3600 / 60));
  QString next = QString::asprintf("%02d:%02d", static_cast<int>((local + 60) / 3600 % 24),
                                   static_cast<int>((local + 60) % 3600 / 60));
  // The snapshot alone in its minute shows HH:MM; the two that share a minute add :40 and :12.
  EXPECT_EQ(times, (QStringList{next, minute + ":40", minute + ":12"}));
}

TEST_F(Overlays, RendersWithoutChangesRebuildNothing) {
  state.dialog = ModalDialog{ModalDialog::RecycleConfirm{{tree.root() / "a"}}};
  render();
  QWidget* first = overlay->box();
  render();
  EXPECT_EQ(overlay->box(), first);
  // Changing the theme changes the colours, and that alone is enough to build a new box.
  colors = ThemeColors::for_theme(false);
  render();
  EXPECT_NE(overlay->box(), first);
}

// Counts the layout requests a widget receives.
class LayoutCount : public QObject {
 public:
  int count = 0;

 protected:
  // Counts layout requests and returns false, so the body still receives and handles each one.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
};

// Renders come with every tick while work runs: a dialog whose state did not change is not
// laid out again (which shapes every text of it, a deep path's too); a resize of the window
// lays it out and centres it anew.
TEST_F(Overlays, ADialogIsLaidOutWhenBuiltOrResizedNotOnEveryRender) {
  // 400 levels make a path whose label is costly to lay out, so a needless layout would show up in
  // the count.
  std::filesystem::path deep = tree.root();
  for (int i = 0; i < 400; ++i) deep /= "level";
  state.dialog = ModalDialog{ModalDialog::RecycleConfirm{{deep / "a", tree.root() / "b"}}};
  render();
  QWidget* box = overlay->box();
  ASSERT_NE(box, nullptr);
  auto* body = box->findChild<QScrollArea*>(QStringLiteral("dialog_body"));
  ASSERT_NE(body, nullptr);
  LayoutCount layouts;
  // The filter is put on the scroll area's content widget, where the dialog body's labels are laid
  // out.
  body->widget()->installEventFilter(&layouts);
  QPoint at = box->pos();
  // Three renders with nothing changed, like ticks while work runs.
  for (int tick = 0; tick < 3; ++tick) render();
  EXPECT_EQ(overlay->box(), box);
  EXPECT_EQ(layouts.count, 0) << "laid out again on a render that changed nothing";
  EXPECT_EQ(box->pos(), at);

  root.resize(800, 500);
  render();
  EXPECT_GT(layouts.count, 0) << "a resize lays the dialog out";
  // After the resize the box is centred across the new 800-wide window.
  EXPECT_EQ(box->pos().x(), (800 - box->width()) / 2) << "centred in the resized window";
  // Returns the root to its starting size, rendering once more.
  root.resize(1000, 700);
  render();
}

// The whole window with each overlay, in both themes, for a person to look at.
TEST(OverlayScreens, EachOverlayInBothThemes) {
  // Builds the full window over a temporary tree in test mode; each image is saved for a person to
  // look at, not compared against anything.
  TempTree t;
  std::filesystem::path folder = t.dir("work/projects");
  auto rt = make_runtime(t, t.root().string(), /*test_mode=*/true);
  rt->start(true);
  MainWindow* window = rt->window();
  window->showNormal();
  window->resize(1280, 800);
  rt->post(Message::Refresh{});
  rt->drain();

  struct Shot {
    const char* name;
    std::function<void(AppState&)> set;
  };
  const uint64_t base = 1'710'504'000;
  // One entry per overlay; each one sets only the state fields its overlay reads.
  std::vector<Shot> shots = {
      {"exit", [](AppState& s) { s.dialog = ModalDialog{ModalDialog::ExitConfirm{}}; }},
      {"recycle",
       [&](AppState& s) {
         std::vector<std::filesystem::path> paths;
         // A 90-letter folder name and a name without spaces test how the dialog wraps text that
         // offers no break points.
         paths.push_back(folder / std::string(90, 'x') / "unbroken_name_without_any_spaces_at_all.bin");
         for (int i = 1; i < 7; ++i) paths.push_back(folder / ("long file name " + std::to_string(i) + ".bin"));
         s.dialog = ModalDialog{ModalDialog::RecycleConfirm{paths}};
       }},
      {"permanent", [&](AppState& s) { s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{folder}}}; }},
      {"clean", [](AppState& s) { s.dialog = ModalDialog{ModalDialog::CleanConfirm{.total_size = 1'610'612'736, .item_count = 4}}; }},
      {"rename",
       [&](AppState& s) {
         s.rename_target = folder / "notes.txt";
         s.rename_input = "notes.txt";
       }},
      {"context_menu",
       [&](AppState& s) {
         s.context_menu = folder;
         s.context_menu_folder = true;
         // Near the bottom right corner of the 1280×800 window, so the menu must flip left and
         // move up.
         s.context_menu_pos = {1150, 700};
         s.clipboard.set_cut({folder});
       }},
      {"picker",
       [&](AppState& s) {
         for (uint64_t i = 0; i < 8; ++i) s.snapshots.push_back({base - i * 3 * 3600, {}});
         // A zero among the sizes shows how the picker draws an empty snapshot.
         s.trend_sizes = {5ull << 30, 4ull << 30, 4ull << 30, 3ull << 30, 0, 3ull << 30, 2ull << 30, 2ull << 30};
         s.picker_open = 1;
         s.snapshot_pick_a = 1;
         s.picker_pos = {400, 120};
       }},
      {"picker_zh",
       [&](AppState& s) {
         s.language = Language::SimplifiedChinese;
         for (uint64_t i = 0; i < 4; ++i) s.snapshots.push_back({base - i * 3 * 3600, {}});
         s.picker_open = 2;
         // Opened at the window's corner, so the picker must be moved back inside it.
         s.picker_pos = {1270, 700};
       }},
  };
  for (bool light : {false, true}) {
    for (const Shot& shot : shots) {
      // State is edited in place, so every field an earlier shot may have set is reset before the
      // next shot applies its own.
      AppState& s = rt->state_for_tests();
      s.dialog.reset();
      s.rename_target.reset();
      s.context_menu.reset();
      s.picker_open = 0;
      s.snapshots.clear();
      s.language = Language::English;
      s.light_theme = light;
      shot.set(s);
      // Editing the state directly redraws nothing by itself; the window is drawn once the runtime
      // handles this message and drain returns.
      rt->post(Message::ModifiersChanged{0});
      rt->drain();
      auto* overlay = dynamic_cast<OverlayView*>(window->findChild<QWidget*>(QStringLiteral("overlay")));
      ASSERT_NE(overlay, nullptr);
      ASSERT_TRUE(overlay->isVisible()) << shot.name;
      EXPECT_EQ(overlay->geometry(), window->centralWidget()->rect());
      ASSERT_NE(overlay->box(), nullptr);
      EXPECT_TRUE(overlay->rect().contains(overlay->box()->geometry())) << shot.name;
      // The PNGs go next to the test executable, named by shot and theme.
      QString file = QCoreApplication::applicationDirPath() +
                     QStringLiteral("/overlay_%1_%2.png").arg(QString::fromUtf8(shot.name), light ? "light" : "dark");
      QCoreApplication::processEvents();  // let the picker's scroll area settle its bar
      EXPECT_TRUE(window->grab().save(file));
    }
  }
}

// Through the window: the menu opens at the recorded cursor and a press beside it closes it.
TEST(OverlayWindow, ContextMenuOpensAtTheCursorAndTheBackdropClosesIt) {
  // Through the runtime: opening the menu records the cursor position in the state, and the
  // overlay places the menu from it.
  TempTree t;
  std::filesystem::path file = t.file("a.txt", 5);
  auto rt = make_runtime(t, t.root().string());
  rt->start(true);
  MainWindow* window = rt->window();
  window->showNormal();
  window->resize(1280, 800);
  rt->post(Message::ModifiersChanged{0});
  rt->drain();

  // The cursor is read from these shared atomics, so they must be set before ShowContextMenu is
  // posted.
  CURSOR_POS.x.store(1200);
  CURSOR_POS.y.store(300);
  rt->post(Message::ShowContextMenu{file});
  rt->drain();
  auto* overlay = dynamic_cast<OverlayView*>(window->findChild<QWidget*>(QStringLiteral("overlay")));
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->shown(), OverlayKind::ContextMenu);
  QRect menu = overlay->box()->geometry();
  // At x 1200 a 222-wide menu would pass the right edge of 1280, so it flips: 1200 − 228 = 972.
  EXPECT_EQ(menu.topLeft(), QPoint(1200 - 228, 300));
  EXPECT_TRUE(overlay->rect().contains(menu));

  // (100,100) is far from the menu near the right edge, so the press lands on the backdrop.
  QTest::mousePress(window->findChild<QWidget*>(QStringLiteral("overlay_backdrop")), Qt::LeftButton, {},
                    QPoint(100, 100));
  rt->drain();
  EXPECT_FALSE(rt->state().context_menu);
  EXPECT_FALSE(overlay->isVisible());
}
