#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "file_ops/fake_file_system_ops.h"
#include "test_window_support.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;

// The real window over a folder with one selected file; the shell is faked, so that every
// file the program hands to its default program is recorded instead of opened.
class OverlayKeys : public LiveWindow {
 protected:
  void SetUp() override {
    t.file("data/note.md", 10);
    t.file("data/other.txt", 20);
    ops = std::make_shared<FakeFileSystemOps>(t.dir(".local-share"));
    start_window(ops);
    rt->post(Message::NavigateTo{data()});
    ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data(); }));
  }

  fs::path data() const { return t.root() / "data"; }
  fs::path note() const { return data() / "note.md"; }

  // The list row of note.md (the folder holds files only).
  int note_row() const {
    if (!state().scan_tree || !state().sorted_files) return -1;
    for (size_t i = 0; i < state().sorted_files->size(); ++i) {
      if (state().scan_tree->files[(*state().sorted_files)[i]].name == "note.md") return static_cast<int>(i);
    }
    return -1;
  }

  // Selects note.md with a click on its row, as a user does.
  void select_note() {
    ASSERT_TRUE(settle([&] { return !state().scan_rx && state().rows_sorted && note_row() >= 0; }));
    QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(note_row()));
    ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{note()}; }));
  }

  // Where the keyboard goes: the focused widget, else the window.
  QWidget* focus() const {
    QWidget* f = QApplication::focusWidget();
    return f != nullptr ? f : window();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(focus(), k, mods);
    rt->drain();
  }

  QWidget* overlay() const { return find("overlay"); }
  bool overlay_open() const { return overlay()->isVisible(); }
  bool in_overlay(const QWidget* w) const { return w != nullptr && overlay()->isAncestorOf(w); }

  std::shared_ptr<FakeFileSystemOps> ops;
};

struct Case {
  const char* name;
  std::function<void()> open;
  const char* focused;  // the widget that has the keyboard once the overlay is open
  // What Enter did: the overlay's default button (or, in the rename box, its input) closed it.
  // False for the context menu: with no entry focused, Enter does nothing there.
  bool enter_closes;
};

}  // namespace

TEST_F(OverlayKeys, EnterUnderAnOverlayIsTheOverlaysAndTabStaysInside) {
  const Case cases[] = {
      {"Delete confirmation", [this] { key(Qt::Key_Delete); }, "dialog_cancel", true},
      {"permanent-delete confirmation", [this] { key(Qt::Key_Delete, Qt::ShiftModifier); },
       "dialog_cancel", true},
      {"Exit confirmation", [this] { rt->post(Message::RequestExit{}); }, "dialog_cancel", true},
      {"clean confirmation",
       [this] {
         rt->post(Message::ShowDialog{ModalDialog{ModalDialog::CleanConfirm{.total_size = 4096, .item_count = 1}}});
       },
       "dialog_cancel", true},
      {"Settings", [this] { rt->post(Message::OpenSettings{}); }, "settings_save", true},
      {"About", [this] { rt->post(Message::OpenAbout{}); }, "about_close", true},
      {"context menu",
       [this] { QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(note_row())); },
       "context_menu", false},
      {"rename box", [this] { key(Qt::Key_F2); }, "rename_input", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select_note();
    QWidget* before = focus();
    c.open();
    ASSERT_TRUE(settle([&] { return overlay_open(); }));
    EXPECT_EQ(focus()->objectName().toStdString(), c.focused) << "the overlay takes the keyboard";

    // Enter: the overlay's default, never the file behind it.
    key(Qt::Key_Return);
    if (c.enter_closes) settle([&] { return !overlay_open() || !ops->opened().empty(); });
    ASSERT_TRUE(ops->opened().empty()) << "Enter opened " << ops->opened()[0];
    if (c.enter_closes) {
      ASSERT_FALSE(overlay_open()) << "Enter pressed the default button";
      EXPECT_EQ(focus(), before) << "the focus is back where it was";
      select_note();  // a rename rescans the folder
      before = focus();
      c.open();
      ASSERT_TRUE(settle([&] { return overlay_open() && focus()->objectName() == QLatin1String(c.focused); }));
    }
    EXPECT_TRUE(overlay_open());
    EXPECT_FALSE(state().cleaning);
    EXPECT_TRUE(fs::exists(note())) << "nothing was deleted";

    // Tab and Shift+Tab go round every button of the overlay and never leave it.
    std::set<QWidget*> reached;
    for (int i = 0; i < 40 && !reached.contains(focus()); ++i) {
      reached.insert(focus());
      key(Qt::Key_Tab);
      ASSERT_TRUE(in_overlay(focus())) << "Tab left the overlay for " << focus()->objectName().toStdString();
    }
    for (QAbstractButton* b : overlay()->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->isEnabled()) {
        EXPECT_TRUE(reached.contains(b)) << "not reached with Tab: " << b->text().toStdString();
      }
    }
    QWidget* after_tab = focus();
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), after_tab) << "Shift+Tab goes back the way Tab came";

    key(Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !overlay_open(); }));
    EXPECT_EQ(focus(), before) << "the focus is back where it was";
    EXPECT_TRUE(ops->opened().empty());
  }

  // With nothing over the list, Enter opens the selected file: once, and only it.
  select_note();
  key(Qt::Key_Return);
  ASSERT_TRUE(ops->wait_for_calls(1));
  EXPECT_EQ(ops->opened().size(), 1u);

  // Tab to Confirm, and Enter confirms: the file goes.
  key(Qt::Key_Delete);
  ASSERT_TRUE(settle([&] { return overlay_open() && focus()->objectName() == QLatin1String("dialog_cancel"); }));
  key(Qt::Key_Tab);
  ASSERT_EQ(focus()->objectName(), QStringLiteral("dialog_confirm"));
  key(Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return !fs::exists(note()) && !state().file_op_rx; }));
  EXPECT_FALSE(state().dialog);
  EXPECT_TRUE(fs::exists(data() / "other.txt"));
  EXPECT_EQ(ops->opened().size(), 1u);
}
