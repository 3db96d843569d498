#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "test_window_support.h"
#include "ui/main_window.h"
#include "support/os_error_text.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/qt_text.h"
#include "utils/text.h"

namespace {

namespace fs = std::filesystem;

// The real window over a small folder, with the shell faked so that what it opens is recorded.
class WindowFaults : public LiveWindow {
 protected:
  void SetUp() override {
    t.file("data/report.txt", 10);
    t.file("data/Many/a.bin", 300);
    t.file("data/Photos/b.jpg", 200);
    t.file("target/keep.bin", 5);
    ops = std::make_shared<FakeFileSystemOps>(t.dir(".local-share"));
    start_window(ops);
  }

  fs::path data() const { return t.root() / "data"; }

  void open_folder(const fs::path& folder) {
    rt->post(Message::NavigateTo{folder});
    ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && state().rows_sorted; }));
  }

  // The row of the shown folder whose name is `name`, counting folders first, in display order.
  int row_of(std::string_view name) const {
    const DirNode& node = *state().scan_tree;
    int row = 0;
    for (size_t i : *state().sorted_dirs) {
      if (node.children[i]->name() == name) return row;
      ++row;
    }
    for (size_t i : *state().sorted_files) {
      if (node.files[i].name == name) return row;
      ++row;
    }
    return -1;
  }
  // Focuses the visible text input `name`, types `text` over its content and presses Enter.
  void enter_in(const char* name, const QString& text) {
    ASSERT_TRUE(settle([&] { return find(name) != nullptr && find(name)->isVisible(); })) << name;
    auto* input = find<QLineEdit>(name);
    input->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(settle([&] { return input->hasFocus(); })) << name;
    input->selectAll();
    if (!text.isEmpty()) QTest::keyClicks(input, text);
    else QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClick(input, Qt::Key_Return);
    rt->drain();
  }

  std::shared_ptr<FakeFileSystemOps> ops;
};

}  // namespace

TEST_F(WindowFaults, EnterInATextBoxNeverOpensTheSelectedFile) {
  open_folder(data());
  fs::path file = data() / "report.txt";
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(row_of("report.txt")));
  ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{file}; }));
  rt->state_for_tests().favorites.push_back(Favorite{"data", data().string()});

  // The path bar with a folder that does not exist.
  rt->post(Message::StartPathEdit{});
  enter_in("path_bar_input", QString::fromStdString((t.root() / "missing").string()));
  ASSERT_TRUE(settle([&] { return !state().editing_path; }));
  // The rename box with a blank name.
  rt->post(Message::StartRename{file, "report.txt"});
  enter_in("rename_input", QStringLiteral("  "));
  ASSERT_TRUE(settle([&] { return !state().rename_target; }));
  // The favourite-name box.
  rt->post(Message::StartFavoriteRename{0});
  enter_in("favorite_name_input", QStringLiteral("Data"));
  ASSERT_TRUE(settle([&] { return !state().renaming_favorite; }));
  // The Settings path box.
  rt->post(Message::OpenSettings{});
  enter_in("settings_schedule_path", QStringLiteral("/nowhere"));
  rt->post(Message::CloseSettings{});
  ASSERT_TRUE(settle([&] { return !state().settings_open; }));
  ASSERT_EQ(state().selection, std::set<ItemPath>{file});

  // Enter with no text input focused does open it: one call, and only that one.
  window()->setFocus();
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return ops->opened().size() >= 1; }));
  EXPECT_EQ(ops->opened().size(), 1u);
}

namespace {

QPushButton* menu_item(QWidget* menu, const QString& label) {
  for (auto* b : menu->findChildren<QPushButton*>()) {
    if (b->text() == label) return b;
  }
  return nullptr;
}

}  // namespace

TEST_F(WindowFaults, TheContextMenuActsOnTheRowItNames) {
  open_folder(data());
  fs::path many = data() / "Many";
  fs::path photos = data() / "Photos";
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(row_of("Many")));
  ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{many}; }));

  // A right press outside the selection selects that row; the menu and the command agree.
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(row_of("Photos")));
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
  EXPECT_EQ(find<QLabel>("context_menu_header")->text(), QStringLiteral("Photos"));
  EXPECT_EQ(state().selection, std::set<ItemPath>{photos});
  QTest::mouseClick(menu_item(find("context_menu"), QStringLiteral("Move to Recycle Bin")), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().dialog.has_value(); }));
  const auto* confirm = std::get_if<ModalDialog::RecycleConfirm>(&state().dialog->kind);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->items.paths(), std::vector<fs::path>{photos});
  rt->post(Message::CloseDialog{});

  // A right press inside a selection of two keeps both.
  QTest::keyPress(window(), Qt::Key_Control);
  QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, row_point(row_of("Many")));
  QTest::keyRelease(window(), Qt::Key_Control, Qt::ControlModifier);
  ASSERT_TRUE(settle([&] { return state().selection.size() == 2; }));
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(row_of("Many")));
  ASSERT_TRUE(settle([&] { return state().context_menu == many; }));
  EXPECT_EQ(state().selection, (std::set<ItemPath>{many, photos}));

  // Add to Favorites closes the menu.
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));
  QTest::mouseClick(menu_item(find("context_menu"), QStringLiteral("★ Add to Favorites")), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().favorites.size() == 1; }));
  EXPECT_FALSE(state().context_menu);
  EXPECT_EQ(state().favorites[0].path, many.string());
}

TEST_F(WindowFaults, AfterAMoveNoHeldTreeShowsTheOldPlaces) {
  // The whole fixture is scanned once; "data" is then shown from that tree.
  open_folder(t.root());
  QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(row_of("data")));
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data() && state().rows_sorted; }));
  ASSERT_FALSE(state().scan_rx) << "shown from the held tree";

  // Cut "Many", open "Photos", paste there, then go back up.
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(row_of("Many")));
  window()->setFocus();
  QTest::keyClick(window(), Qt::Key_X, Qt::ControlModifier);
  ASSERT_TRUE(settle([&] { return state().clipboard.mode == ClipboardMode::Cut; }));
  QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(row_of("Photos")));
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == data() / "Photos"; }));
  window()->setFocus();
  QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(settle([&] { return !state().file_op_rx && !state().scan_rx && state().scan_tree && row_of("Many") >= 0; }));
  ASSERT_TRUE(fs::exists(data() / "Photos/Many/a.bin"));
  EXPECT_EQ(state().scan_tree->total_size, 500u);

  window()->setFocus();
  QTest::keyClick(window(), Qt::Key_Backspace);
  ASSERT_TRUE(settle([&] { return !state().scan_rx && state().scan_tree && state().scan_tree->path() == data(); }));
  EXPECT_EQ(row_of("Many"), -1) << "the parent no longer lists the moved folder";
  EXPECT_EQ(state().scan_tree->total_size, 510u);
  QTest::keyClick(window(), Qt::Key_Backspace);
  ASSERT_TRUE(settle([&] { return !state().scan_rx && state().scan_tree && state().scan_tree->path() == t.root(); }));
  QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(row_of("data")));
  ASSERT_TRUE(settle([&] { return !state().scan_rx && state().scan_tree && state().scan_tree->path() == data(); }));
  QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(row_of("Photos")));
  ASSERT_TRUE(settle([&] { return !state().scan_rx && state().scan_tree && state().scan_tree->path() == data() / "Photos"; }));
  EXPECT_GE(row_of("Many"), 0) << "the target lists what was pasted into it";
  EXPECT_EQ(state().scan_tree->total_size, 500u);
}

// Names that are not UTF-8 exist only on Linux; Windows names are UTF-16.
#ifndef _WIN32
TEST_F(WindowFaults, AFolderNamedInBytesThatAreNotUtf8OpensAndShowsItsDetails) {
  const std::string bad = "bad\xff";
  t.file("data/" + bad + "/x.bin", 100);
  t.file("data/" + bad + "/sub\xfe/y.bin", 300);
  fs::path folder = data() / bad;
  open_folder(data());

  // A click shows its details, with its largest items; a double click on one opens it.
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(row_of("bad<0xFF>")));
  ASSERT_TRUE(settle([&] { return find("largest_item_0") != nullptr && find("largest_item_0")->isVisible(); }));
  EXPECT_EQ(state().details_path, folder.native());
  QTest::mouseDClick(find("largest_item_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder / "sub\xfe" && !state().scan_rx; }));
  EXPECT_FALSE(state().error_text);
  EXPECT_EQ(state().current_path, (folder / "sub\xfe").native());

  // A double click on its row in the list opens it, and the crumbs lead back to it.
  open_folder(data());
  QTest::mouseDClick(rows(), Qt::LeftButton, {}, row_point(row_of("bad<0xFF>")));
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && !state().scan_rx; }));
  EXPECT_FALSE(state().error_text) << *state().error_text;
  EXPECT_EQ(state().scan_tree->total_size, 400u);
  rt->post(Message::NavigateTo{folder / "sub\xfe"});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder / "sub\xfe"; }));
  rt->post(Message::GoUp{});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && !state().scan_rx; }));
  EXPECT_FALSE(state().error_text);

  // favorites.txt is UTF-8 text: such a folder is refused there, and the others stay readable.
  rt->post(Message::AddFavorite{data()});
  rt->post(Message::AddFavorite{folder});
  ASSERT_TRUE(settle([&] { return state().error_text.has_value(); }));
  finish_settings_writes(rt->state_for_tests());
  EXPECT_EQ(load_favorites(state().data_dir), state().favorites);
  EXPECT_EQ(state().favorites.size(), 1u);
}
#endif

TEST_F(WindowFaults, AFailedAutostartWriteLeavesTheCheckOffAndSaysWhy) {
  int calls = 0;
  rt->state_for_tests().services.set_autostart = [&](bool) -> std::expected<void, std::string> {
    ++calls;
    return std::unexpected("Could not write the autostart entry: No space left on device");
  };
  rt->post(Message::OpenSettings{});
  ASSERT_TRUE(settle([&] { return find("settings_autostart") != nullptr && find("settings_autostart")->isVisible(); }));
  QTest::mouseClick(find("settings_autostart"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return calls == 1; }));
  EXPECT_FALSE(state().schedule.autostart);
  EXPECT_FALSE(state().schedule_draft.autostart);
  EXPECT_FALSE(load_config(state().data_dir).schedule.autostart);
  bool shown = false;
  for (auto* l : find("status_bar")->findChildren<QLabel*>()) {
    shown = shown || (l->isVisible() && l->text().contains(QStringLiteral("No space left on device")));
  }
  EXPECT_TRUE(shown) << "the reason is in the status bar";
  QString glyph;
  for (auto* l : find("settings_autostart")->findChildren<QLabel*>()) {
    if (l->font().family() == ui_font(13, false, FontFamily::Icons).family()) glyph = l->text();
  }
  EXPECT_EQ(glyph, icon_glyph(0xE739)) << "the box stays unchecked";
}

// An open that fails (no program for the file, no file manager) says so in the status bar, as
// an error naming the item, instead of nothing.
TEST_F(WindowFaults, AFailedOpenSaysWhyInTheStatusBar) {
  open_folder(data());
  ops->open_fails_with = "no program is set up to open it (xdg-open exit status 3)";
  QTest::mouseDClick(rows(), Qt::LeftButton, Qt::NoModifier, row_point(row_of("report.txt")));
  auto error_label = [&]() -> QLabel* {
    for (auto* l : find("status_bar")->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text().startsWith(QStringLiteral("⚠ Could not open"))) return l;
    }
    return nullptr;
  };
  ASSERT_TRUE(settle([&] {
    rt->post(Message::Tick{});
    return error_label() != nullptr;
  }));
  QLabel* label = error_label();
  EXPECT_TRUE(label->text().contains(QStringLiteral("report.txt"))) << label->text().toStdString();
  EXPECT_TRUE(label->text().endsWith(QStringLiteral(": no program is set up to open it (xdg-open exit status 3)")));
  ThemeColors colors = ThemeColors::for_theme(state().light_theme);
  EXPECT_TRUE(label->styleSheet().contains(colors[ThemeColors::DANGER].name(QColor::HexArgb)));
  EXPECT_EQ(ops->opened(), std::vector<std::string>{display_path(data() / "report.txt")});
}

// An error about an item 2,000 characters deep, in the window at its least size, keeps its
// reason in view: the path is cut in its middle, its start and its name kept, and the tooltip
// holds the whole line.
TEST_F(WindowFaults, AnErrorOnADeepItemKeepsItsReasonInViewAndWholeInItsTooltip) {
  open_folder(data());
  window()->resize(800, 400);
  fs::path deep = data();
  for (int i = 0; i < 40; ++i) deep /= "level" + std::to_string(10 + i) + "_abcdefghijklmnopqrstuvwxyz0123456789abcdefghij";
  deep /= "final report.txt";
  ASSERT_GE(display_path(deep).size(), 2000u);
  ops->failing_removals = {deep};
  FileOpResult failed = delete_items(*ops, {deep}, Language::English);
  ASSERT_FALSE(failed.success);
  const std::string reason = os_error_shown(EACCES, "Permission denied (os error 13)");
  rt->state_for_tests().set_error(failed.text);
  rt->post(Message::Tick{});
  QLabel* label = nullptr;
  ASSERT_TRUE(settle([&] {
    for (auto* l : find("status_bar")->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text().startsWith(QStringLiteral("⚠"))) label = l;
    }
    return label != nullptr && window()->width() == 800;
  }));
  const QString shown = label->text();
  EXPECT_TRUE(shown.endsWith(QString::fromStdString(": " + reason))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(qs_name(std::string_view("final report.txt")))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("⚠ ") + qs(isolate_path_names(display_path(data().parent_path()))))) << shown.toStdString();
  // All of it within the label, and the label within the window.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  QRect in_window(label->mapTo(window(), QPoint(0, 0)), label->size());
  EXPECT_TRUE(window()->rect().contains(in_window)) << in_window.x() << "+" << in_window.width();
  EXPECT_TRUE(label->toolTip().contains(qs(isolate_path_names(display_path(deep)) + ": " + reason)));
}

// The TZ variable and utimensat are POSIX; the Windows layer's time zone has its own tests.
#ifndef _WIN32
TEST_F(WindowFaults, ShownTimesAreRealLocalTimeWithDaylightSaving) {
  const char* old = std::getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 2024-07-01 12:00 UTC: 14:00 in summer time (the standard offset alone would say 13:00).
  fs::path file = t.file("data/summer.txt", 10);
  const struct timespec times[2] = {{1'719'835'200, 0}, {1'719'835'200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  open_folder(data());
  QTest::mouseClick(rows(), Qt::LeftButton, {}, row_point(row_of("summer.txt")));
  // Shown, on one line or wrapped between date and time, or shortened in the narrower pane
  // and whole in its tooltip.
  auto shown = [&] {
    const QString time = QStringLiteral("2024-07-01 14:00");
    for (auto* l : find("details_box")->findChildren<QLabel*>()) {
      QString text = l->text();
      text.replace(QLatin1Char('\n'), QLatin1Char(' '));
      if (l->isVisible() && (text == time || l->toolTip() == time)) return true;
    }
    return false;
  };
  bool found = settle(shown);

  if (old != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_TRUE(found) << "the details pane shows the file's time in summer time";
}
#endif

TEST_F(WindowFaults, SmallerWindowFaults) {
  open_folder(data());
  // Right of where the menu opens, so the press lands on the backdrop, not on the menu.
  auto window_point = [&](int row) { return rows()->mapTo(window(), QPoint(460, 52 * row + 26)); };

  // A second right press, over the open menu's backdrop, moves the menu to the new row.
  QTest::mouseClick(rows(), Qt::RightButton, {}, row_point(row_of("Many")));
  ASSERT_TRUE(settle([&] { return state().context_menu == data() / "Many"; }));
  auto first_pos = state().context_menu_pos;
  QPoint at = window_point(row_of("report.txt"));
  QWidget* top = window()->childAt(at);
  ASSERT_NE(top, nullptr);
  QTest::mouseClick(top, Qt::RightButton, {}, top->mapFrom(window(), at));
  ASSERT_TRUE(settle([&] { return state().context_menu == data() / "report.txt"; }));
  EXPECT_NE(state().context_menu_pos, first_pos);
  rt->post(Message::CloseContextMenu{});

  // Blanks typed around a path are not part of the crumbs.
  rt->post(Message::StartPathEdit{});
  const std::string many = (data() / "Many").string();
  enter_in("path_bar_input", QString::fromStdString("  " + many + "  "));
  ASSERT_TRUE(settle([&] { return !state().editing_path; }));
  EXPECT_EQ(state().path_bar_text, many) << "the crumbs are made of this text";

  // A press on a button that takes no focus ends editing; another application taking the
  // keyboard does not throw the typed text away.
  rt->post(Message::StartPathEdit{});
  enter_in("path_bar_input", QString());  // leaves editing; start again and type
  rt->post(Message::StartPathEdit{});
  ASSERT_TRUE(settle([&] { return find("path_bar_input")->isVisible(); }));
  auto* input = find<QLineEdit>("path_bar_input");
  input->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(settle([&] { return input->hasFocus(); }));
  QTest::keyClicks(input, QStringLiteral("typed"));
  QApplication::setActiveWindow(nullptr);
  rt->post(Message::CheckPathInputFocus{});
  rt->drain();
  rt->drain();
  EXPECT_TRUE(state().editing_path) << "the window lost the keyboard, not the input";
  QApplication::setActiveWindow(window());
  ASSERT_TRUE(settle([&] { return input->hasFocus(); }));
  // A toolbar button: neither it nor anything around it takes the focus.
  QTest::mouseClick(find("toolbar_files"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !state().editing_path; }));

  // About does not call the program Windows-only (the Windows build does say Windows).
#ifndef _WIN32
  rt->post(Message::OpenAbout{});
  ASSERT_TRUE(settle([&] { return state().about_open; }));
  QCoreApplication::processEvents();
  for (auto* l : window()->findChildren<QLabel*>()) {
    if (l->isVisible()) {
      EXPECT_FALSE(l->text().contains(QStringLiteral("Windows"))) << l->text().toStdString();
    }
  }
  rt->post(Message::CloseAbout{});
#endif

  // Show brings a restored window back restored (with a tray, closing hides it).
  window()->set_tray_available(true);
  window()->showNormal();
  rt->post(Message::WindowCloseRequested{});
  rt->drain();
  rt->post(Message::ShowWindow{});
  rt->drain();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_FALSE(window()->isMaximized());
}

TEST_F(WindowFaults, AStopPressedAsTheScanEndsStartsNoNewScan) {
  t.file("data/more/z.bin", 1);
  rt->post(Message::NavigateTo{data()});
  rt->drain();
  ASSERT_TRUE(state().progress_text.has_value()) << "the scan runs: the button shows Stop";
  auto* button = find<QPushButton>("toolbar_scan");
  QTest::mousePress(button, Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !state().scan_rx && !state().progress_text; }));  // the scan ends
  QTest::mouseRelease(button, Qt::LeftButton);
  rt->drain();
  EXPECT_FALSE(state().scan_rx) << "no new scan";
  EXPECT_FALSE(state().progress_text);
}
