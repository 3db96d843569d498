#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_ops/file_system_ops.h"
#include "support/wine.h"
#include "test_window_support.h"
#include "ui/main_window.h"
#include "ui/widgets/fitted_label.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace {

namespace fs = std::filesystem;

// The whole program on real files: real input events, the real runtime and its tick.
class EndToEnd : public LiveWindow {
 protected:
  void SetUp() override {
    t.file("data/big.bin", 5000);
    t.file("data/zeta.bin", 300);
    t.file("data/small.txt", 10);
    t.file("data/sub/x", 100);
    // Recycled items go to a Trash inside the fixture.
    start_window(std::make_shared<FileSystemOps>(t.dir(".local-share")));
  }
};

}  // namespace

TEST_F(EndToEnd, TypeAPathScanSortSelectRenameAndRecycle) {
  fs::path data = t.root() / "data";
#ifdef _WIN32
  // The shell's recycle bin takes the items, not the Trash inside the tree: under Wine the
  // build's own folder, from which an item of an earlier run is cleared first.
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the system's own: run under Wine through scripts/windows_tests.sh";
  remove_test_tree(*trash / "files" / "big.bin");
  fs::remove(*trash / "info" / "big.bin.trashinfo");
#else
  auto trash = std::optional(t.root() / ".local-share" / "Trash");
#endif

  // Press the path bar, type the folder, Enter: the scan runs and its rows appear.
  QTest::mouseClick(find("path_bar_crumbs"), Qt::LeftButton, {}, QPoint(400, 10));
  ASSERT_TRUE(settle([&] { return find<QLineEdit>("path_bar_input")->isVisible(); }));
  auto* input = find<QLineEdit>("path_bar_input");
  input->selectAll();
  QTest::keyClicks(input, QString::fromStdString(data.string()));
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data; }));
  EXPECT_EQ(state().sorted_files->size(), 3u);
  auto first_file = [&] { return state().scan_tree->files[(*state().sorted_files)[0]].name; };
  EXPECT_EQ(first_file(), "big.bin");  // size, largest first

  // A header press sorts by name; a second press flips the order.
  QTest::mouseClick(find("file_list_sort_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().rows_sorted && state().sort_column == SortColumn::Name; }));
  EXPECT_EQ(first_file(), "big.bin");
  QTest::mouseClick(find("file_list_sort_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().rows_sorted && !state().sort_ascending; }));
  EXPECT_EQ(first_file(), "zeta.bin");

  // Rows, name descending: sub, then zeta.bin, small.txt, big.bin.
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(1));
  QTest::keyPress(window(), Qt::Key_Control);
  QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, row_point(3));
  QTest::keyRelease(window(), Qt::Key_Control, Qt::ControlModifier);
  ASSERT_TRUE(settle([&] { return state().selection.size() == 2; }));
  EXPECT_TRUE(state().selection.contains(data / "zeta.bin"));
  EXPECT_TRUE(state().selection.contains(data / "big.bin"));
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(0));
  QTest::keyPress(window(), Qt::Key_Shift);
  QTest::mouseClick(rows(), Qt::LeftButton, Qt::ShiftModifier, row_point(2));
  QTest::keyRelease(window(), Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(settle([&] { return state().selection.size() == 3; }));
  EXPECT_TRUE(state().selection.contains(data / "small.txt"));

  // F2 renames the selected file through the rename box.
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(2));
  ASSERT_TRUE(settle([&] { return state().selection.size() == 1; }));
  window()->setFocus();
  QTest::keyClick(window(), Qt::Key_F2);
  ASSERT_TRUE(settle([&] { return find("rename_input") != nullptr && find("rename_input")->isVisible(); }));
  auto* rename = find<QLineEdit>("rename_input");
  rename->selectAll();
  QTest::keyClicks(rename, QStringLiteral("renamed.txt"));
  QTest::keyClick(rename, Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return fs::exists(data / "renamed.txt") && !state().scan_rx; }));
  EXPECT_FALSE(fs::exists(data / "small.txt"));

  // Right press on big.bin → context menu → Move to Recycle Bin → confirm: it is in the Trash.
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().rows_sorted; }));
  int big_row = -1;
  for (size_t i = 0; i < state().sorted_files->size(); ++i) {
    if (state().scan_tree->files[(*state().sorted_files)[i]].name == "big.bin") big_row = static_cast<int>(1 + i);
  }
  ASSERT_GE(big_row, 0);
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(big_row));
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(big_row));
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
  QPushButton* recycle = nullptr;
  for (auto* b : find("context_menu")->findChildren<QPushButton*>()) {
    if (b->text().contains(QStringLiteral("Recycle"))) recycle = b;
  }
  ASSERT_NE(recycle, nullptr);
  QTest::mouseClick(recycle, Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return find("dialog_confirm") != nullptr && find("dialog_confirm")->isVisible(); }));
  QTest::mouseClick(find("dialog_confirm"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !fs::exists(data / "big.bin") && !state().scan_rx; }));
  EXPECT_TRUE(fs::exists(*trash / "files" / "big.bin"));
  EXPECT_TRUE(fs::exists(*trash / "info" / "big.bin.trashinfo"));
}

TEST_F(EndToEnd, EscapeClosesExactlyOneOverlay) {
  fs::path data = t.root() / "data";
  rt->post(Message::NavigateTo{data});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data; }));
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(1));
  ASSERT_TRUE(settle([&] { return state().context_menu.has_value(); }));
  rt->post(Message::StartRename{data / "zeta.bin", "zeta.bin"});
  ASSERT_TRUE(settle([&] { return state().rename_target.has_value(); }));

  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(settle([&] { return !state().rename_target.has_value(); }));
  EXPECT_TRUE(state().context_menu.has_value()) << "the menu under the rename box stays";
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(settle([&] { return !state().context_menu.has_value(); }));
}

// F2, or the context menu's Rename, then Enter on the name as the box shows it: the item keeps
// its name and bytes and nothing is reported. A name that is not UTF-8 fills the box with its
// bytes' visible forms either way, which Enter reads back as those very bytes.
TEST_F(EndToEnd, ARenameLeftAsItWasChangesNothing) {
  std::vector<std::string> names = {"plain.txt"};
#ifndef _WIN32
  names.push_back("odd\xff.txt");
#endif
  fs::path dir = t.dir("names");
  for (const std::string& name : names) {
    std::ofstream(dir / path_from_utf8(name), std::ios::binary) << "bytes of " << name;
  }
  rt->post(Message::NavigateTo{dir});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == dir && !state().scan_rx; }));
  auto listing = [&] {
    std::map<fs::path, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const auto before = listing();
  auto rename_box_open = [&] { return find("rename_input") != nullptr && find("rename_input")->isVisible(); };
  auto confirm_as_shown = [&](const std::string& expected) {
    auto* input = find<QLineEdit>("rename_input");
    EXPECT_EQ(input->text().toStdString(), expected);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(settle([&] { return !state().rename_target.has_value(); }));
  };

  for (const std::string& name : names) {
    SCOPED_TRACE(lossy_utf8(name));
    const fs::path item = dir / path_from_utf8(name);
    const std::string shown = show_hidden_characters(name);

    rt->post(Message::RowClicked{item});
    ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{item}; }));
    window()->setFocus();
    QTest::keyClick(window(), Qt::Key_F2);
    ASSERT_TRUE(settle(rename_box_open));
    confirm_as_shown(shown);

    rt->post(Message::ShowContextMenu{item});
    ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
    QPushButton* rename = nullptr;
    for (auto* b : find("context_menu")->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("Rename")) rename = b;
    }
    ASSERT_NE(rename, nullptr);
    QTest::mouseClick(rename, Qt::LeftButton);
    ASSERT_TRUE(settle(rename_box_open));
    confirm_as_shown(shown);
    QTest::keyClick(window(), Qt::Key_Escape);  // the menu under the box
    ASSERT_TRUE(settle([&] { return !state().context_menu.has_value(); }));

    EXPECT_FALSE(state().error_text) << *state().error_text;
    EXPECT_FALSE(state().scan_rx) << "nothing changed, nothing to rescan";
  }
  EXPECT_EQ(listing(), before);
}

// However a folder is opened, the sidebar lights what leads to it: a double click on its row,
// or Enter on it, lights its favourite, and Home goes dark.
TEST_F(EndToEnd, TheSidebarLightsAFavouritesFolderOpenedFromTheList) {
  const fs::path data = t.root() / "data";
  const fs::path sub = data / "sub";
  rt->post(Message::AddFavorite{sub});
  auto lit = [&](const char* name) {
    QWidget* w = find(name);
    return w != nullptr && w->property("highlight").toBool();
  };
  ASSERT_TRUE(settle([&] { return find("favorite_0") != nullptr; }));
  EXPECT_TRUE(lit("sidebar_home"));
  EXPECT_FALSE(lit("favorite_0"));

  struct Case {
    const char* name;
    std::function<void()> open_sub;
  };
  const Case cases[] = {
      {"double click", [&] { QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(0)); }},
      {"Enter",
       [&] {
         QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(0));
         ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{sub}; }));
         QWidget* focused = QApplication::focusWidget();
         QTest::keyClick(focused != nullptr ? focused : window(), Qt::Key_Return);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt->post(Message::NavigateTo{data});
    ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data && state().rows_sorted; }));
    EXPECT_FALSE(lit("sidebar_home"));
    EXPECT_FALSE(lit("favorite_0"));
    c.open_sub();  // the folder row comes first
    ASSERT_TRUE(settle([&] { return state().current_path == sub.string() && !state().scan_rx; }));
    EXPECT_TRUE(lit("favorite_0"));
    EXPECT_FALSE(lit("sidebar_home"));
  }
}

// The context menu left open under the rename box acts on the item under its new name: its
// header names it, its Rename starts from the new name, and its Delete removes it.
TEST_F(EndToEnd, TheContextMenuFollowsItsItemThroughARename) {
  const fs::path data = t.root() / "data";
  rt->post(Message::NavigateTo{data});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data && state().rows_sorted; }));
  // Rows: sub, big.bin, zeta.bin, small.txt.
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(2));
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
  ASSERT_EQ(state().context_menu, data / "zeta.bin");
  auto entry = [&](const char* label) {
    QPushButton* found = nullptr;
    for (auto* b : find("context_menu")->findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text() == QString::fromUtf8(label)) found = b;
    }
    EXPECT_NE(found, nullptr) << label;
    return found;
  };
  auto rename_box_open = [&] { return find("rename_input") != nullptr && find("rename_input")->isVisible(); };

  QTest::mouseClick(entry("Rename"), Qt::LeftButton);
  ASSERT_TRUE(settle(rename_box_open));
  auto* input = find<QLineEdit>("rename_input");
  input->selectAll();
  QTest::keyClicks(input, "renamed.bin");
  QTest::keyClick(input, Qt::Key_Return);
  const fs::path renamed = data / "renamed.bin";
  ASSERT_TRUE(settle([&] { return !state().rename_target && fs::exists(renamed) && !state().scan_rx; }));
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
  EXPECT_EQ(find<FittedLabel>("context_menu_header")->full_text(), QStringLiteral("renamed.bin"));

  QTest::mouseClick(entry("Rename"), Qt::LeftButton);
  ASSERT_TRUE(settle(rename_box_open));
  EXPECT_EQ(find<QLineEdit>("rename_input")->text(), QStringLiteral("renamed.bin"));
  QTest::keyClick(find<QLineEdit>("rename_input"), Qt::Key_Escape);
  ASSERT_TRUE(settle([&] { return !state().rename_target && find("context_menu")->isVisible(); }));

  QTest::mouseClick(entry("Delete permanently"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return find("confirm_dialog") != nullptr && find("confirm_dialog")->isVisible(); }));
  QTest::mouseClick(find("dialog_confirm"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !fs::exists(renamed) && !state().file_op_rx && !state().scan_rx; }));
  EXPECT_FALSE(state().error_text) << *state().error_text;
  EXPECT_TRUE(fs::exists(data / "big.bin"));
}
