/*
 * Drives the window-level handlers through update() on a state built over a temporary folder with
 * the shell faked: showing and hiding, exit confirmation, handing addresses and files to the
 * desktop, divider drags, file-list scrolling and resizing, and the keyboard. Each test builds a
 * fresh Window, sends messages and checks the fields or the Task they leave. Failures to open come
 * back later through open_rxs, so those tests tick until the replies are drained before checking
 * the status text. Divider tests check that moves only count once a drag has started and that
 * results are clamped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/handlers_fixture.h"
#include "file_ops/file_operations.h"
#include "support/os_error_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

// Bundles the temporary tree, the fake shell and the state that uses both.
struct Window {
  TempTree t;
  std::shared_ptr<FakeFileSystemOps> ops;
  AppState s;
  // Members are built in declaration order, so t and ops exist before s's initializer reads t and
  // stores the fake into ops.
  Window() : s(make_state(t, t.root().string(), &ops)) {}
};

}  // namespace

TEST(Window, ShowHideAndExitConfirmation) {
  Window w;
  // Show and close only toggle visibility through a Task; closing the window does not ask to exit.
  EXPECT_EQ(update(w.s, Message::ShowWindow{}), Task(Task::SetWindowVisible{true}));
  EXPECT_EQ(update(w.s, Message::WindowCloseRequested{}), Task(Task::SetWindowVisible{false}));
  w.s.dialog = ModalDialog{ModalDialog::CleanConfirm{.total_size = 5}};
  // An exit request replaces any open dialog, here a clean confirmation, with the exit
  // confirmation and asks the shell for nothing.
  EXPECT_TRUE(update(w.s, Message::RequestExit{}).is_none());
  EXPECT_EQ(w.s.dialog, ModalDialog{ModalDialog::ExitConfirm{}});
}

TEST(Window, OpenExternalHandsOnlyHttpsAndMailtoToTheDesktop) {
  Window w;
  // Each of these must be refused: local files and programs, plain http, other schemes, a scheme
  // with nothing after it, and text with an option in front.
  for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "http://example.com", "smb://host/share",
                              "https://", "-e https://x"}) {
    update(w.s, Message::OpenExternal{refused});
  }
  update(w.s, Message::OpenExternal{"https://example.com/download"});
  update(w.s, Message::OpenExternal{"mailto:help@example.com"});
  // Only the two accepted addresses should reach the fake, so waiting for exactly two calls also
  // shows that none of the refused ones got through.
  ASSERT_TRUE(w.ops->wait_for_calls(2));
  auto opened = w.ops->opened();
  // Sorted so the check does not depend on the order in which the fake recorded the opens.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/download", "mailto:help@example.com"}));
}

// Every way the window hands something to the desktop reports a failure as the error status,
// naming the item and the reason; an item that opens leaves the status alone.
TEST(Window, OpensThatFailSayWhyInTheStatusBar) {
  Window w;
  fs::path file = w.t.file("docs/a.pdf", 3);
  fs::path dir = w.t.root() / "docs";
  const std::string reason = "no program is set up to open it (xdg-open exit status 3)";
  struct Case {
    std::string_view name;
    Message message;
    bool opener_fails;
    std::string target;  // what the error names; empty: no error
    std::string why;
  };
  const Case cases[] = {
      {"open a file", Message::OpenItem{file}, true, display_path(file), reason},
      {"open an address", Message::OpenExternal{"https://example.com/"}, true, "https://example.com/", reason},
      {"show in the file manager", Message::RevealInExplorer{display_path(file)}, true, display_path(file), reason},
      {"the change details' folder link", Message::OpenFile{display_path(dir)}, true, display_path(dir), reason},
      {"a folder link that is no longer there", Message::OpenFile{display_path(dir / "gone")}, false,
       display_path(dir / "gone"), os_error_shown(ENOENT, "No such file or directory (os error 2)")},
      {"an open that works", Message::OpenItem{file}, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error and the fake's behaviour are reset for each case, so a failure left by one case
    // cannot pass the next.
    w.s.error_text.reset();
    w.ops->file_manager_answers = false;
    w.ops->open_fails_with = c.opener_fails ? std::optional<std::string>(reason) : std::nullopt;
    update(w.s, Message(c.message));
    // Opens report back asynchronously; the status is only final once every pending reply has been
    // taken.
    tick_until(w.s, [&] { return w.s.open_rxs.empty(); });
    if (c.target.empty()) {
      EXPECT_FALSE(w.s.error_text.has_value());
    } else {
      // The status names the target, with its path names isolated for display, followed by the
      // reason the opener or the file system gave.
      EXPECT_EQ(w.s.error_text, "Could not open " + isolate_path_names(c.target) + ": " + c.why);
    }
  }
  w.s.language = Language::Japanese;
  // The failure text follows the language, and in Japanese the path comes first.
  w.s.show_open_failure(OpenFailure{"/x", "why"});
  EXPECT_EQ(w.s.error_text, isolate_path_names("/x") + " を開けませんでした: why");
}

TEST(Dividers, DragsClampAndCountFromTheFirstMove) {
  struct Case {
    const char* name;
    Divider divider;
    float window_width;
    std::vector<float> moves;
    float expected;
  };
  // Sidebar starts at 210 and details at 480. The first move only records where the drag began;
  // later moves shift the width by their distance from it. For example, 1000 then 1050 gives
  // 210+50 = 260, while 1000 then 1500 gives 710, which is clamped to 400. The details pane grows
  // as the cursor moves left: 800 then 700 gives 580, clamped to 500. The history split starts at
  // 640 in a 1280 window and follows the cursor rightwards to 740.
  const Case cases[] = {
      {"sidebar 500 right stops at 400", Divider::Sidebar, 1280, {1000, 1500}, 400},
      {"sidebar 300 left stops at 80", Divider::Sidebar, 1280, {1000, 700}, 80},
      {"sidebar follows within bounds", Divider::Sidebar, 1280, {1000, 1040, 1050}, 260},
      {"details 100 left widens to the bound", Divider::Details, 1600, {800, 700}, 500},
      {"details 100 right narrows", Divider::Details, 1600, {800, 900}, 380},
      {"first move records only", Divider::Details, 1600, {10}, 480},
      // A pane that gave way in a narrow window starts from its shown width (265 of 480 at
      // 1280, the sidebar's 80 of 210 at 800), so that it follows the cursor at once.
      {"details shown narrower narrows from where it is", Divider::Details, 1280, {800, 900}, 165},
      {"details shown narrower widens from where it is", Divider::Details, 1280, {800, 750}, 315},
      {"sidebar shown narrower widens from where it is", Divider::Sidebar, 800, {100, 150}, 130},
      {"the first move keeps a narrowed pane's stored width", Divider::Details, 1280, {10}, 480},
      {"history split starts at half the window", Divider::HistorySplit, 1280, {500, 600}, 740},
      {"history split held at 200 in a narrow window", Divider::HistorySplit, 300, {100, 900}, 200},
      {"history split lower bound", Divider::HistorySplit, 300, {500, -400}, 200},
      {"history split upper bound", Divider::HistorySplit, 1000, {0, 700}, 800},
      {"advisor pane widens leftwards", Divider::AdvisorPane, 1280, {600, 400}, 620},
      {"advisor pane upper bound", Divider::AdvisorPane, 1280, {600, -400}, 800},
      {"advisor pane lower bound", Divider::AdvisorPane, 1280, {600, 1000}, 150},
  };
  // A fresh Window per case keeps widths from one drag out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.s.window_size = {c.window_width, 800};
    update(w.s, Message::StartDividerDrag{c.divider});
    EXPECT_EQ(w.s.dragging_divider, c.divider);
    for (float x : c.moves) update(w.s, Message::DividerDragged{x});
    float width = c.divider == Divider::Sidebar        ? w.s.sidebar_width
                  : c.divider == Divider::Details      ? w.s.details_width
                  : c.divider == Divider::HistorySplit ? w.s.history_split
                                                       : w.s.advisor_pane_width;
    EXPECT_FLOAT_EQ(width, c.expected);
    update(w.s, Message::EndDividerDrag{});
    EXPECT_EQ(w.s.dragging_divider, Divider::None);
    // Ending a drag clears both the divider and its recorded origin.
    EXPECT_FALSE(w.s.drag_origin);
  }
}

TEST(Dividers, MovesWithoutADragChangeNothingAndAStoredSplitIsTheStart) {
  Window w;
  // With no drag started, moves neither change the sidebar's default 210 nor record an origin.
  update(w.s, Message::DividerDragged{50});
  update(w.s, Message::DividerDragged{500});
  EXPECT_FLOAT_EQ(w.s.sidebar_width, 210);
  EXPECT_FALSE(w.s.drag_origin);
  w.s.history_split = 400;
  update(w.s, Message::StartDividerDrag{Divider::HistorySplit});
  // A stored split is the starting width, not half the window.
  EXPECT_FLOAT_EQ(w.s.drag_start_width, 400);
  update(w.s, Message::EndDividerDrag{});

  // In a window too narrow for the stored widths a drag starts where the divider is drawn, so
  // the first pixel of travel moves it; the stored widths stay until the user drags.
  w.s.window_size = {800, 400};
  w.s.history_split = 1400;
  w.s.advisor_pane_width = 800;
  update(w.s, Message::StartDividerDrag{Divider::HistorySplit});
  // In an 800-wide window the stored 1400 is not used as the start; the stored value itself is
  // left untouched.
  EXPECT_FLOAT_EQ(w.s.drag_start_width, 438);
  EXPECT_FLOAT_EQ(w.s.history_split, 1400);
  update(w.s, Message::EndDividerDrag{});
  update(w.s, Message::StartDividerDrag{Divider::AdvisorPane});
  // The advisor pane is drawn at its lower bound of 150 here, so the drag starts from 150 rather
  // than from the stored 800.
  EXPECT_FLOAT_EQ(w.s.drag_start_width, 150);
  EXPECT_FLOAT_EQ(w.s.advisor_pane_width, 800);
  update(w.s, Message::DividerDragged{600});
  update(w.s, Message::DividerDragged{560});
  EXPECT_FLOAT_EQ(w.s.advisor_pane_width, 190) << "40 px to the left widen the pane drawn at 150";
}

TEST(FileList, ScrollingMovesTheFirstBuiltRowSixRowsAboveTheTop) {
  Window w;
  struct Case {
    float y;
    size_t first;
  };
  // Rows are 52 px tall and the first built row sits six rows above the top one: 364/52 = 7 gives
  // row 1, 520/52 = 10 gives row 4, and 363.9 still falls in row 6, which gives 0. Negative and
  // NaN offsets give 0.
  const Case cases[] = {{0, 0}, {363.9f, 0}, {364, 1}, {-100, 0}, {520, 4}, {52 * 106, 100}, {NAN, 0}, {200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    uint64_t before = w.s.list_version;
    size_t old_first = w.s.first_visible_row;
    update(w.s, Message::FileListScrolled{c.y});
    EXPECT_EQ(w.s.first_visible_row, c.first);
    // The list is only rebuilt, which bumps list_version, when the first built row actually
    // changes.
    EXPECT_EQ(w.s.list_version, before + (c.first != old_first ? 1 : 0));
    // A NaN offset is not checked against the stored scroll position.
    if (!std::isnan(c.y)) {
      EXPECT_FLOAT_EQ(w.s.list_scroll_y, c.y);
    }
  }
}

TEST(FileList, ResizesRebuildRowsOnlyWhenTheNameColumnChanges) {
  // Sidebar 210, details 480: the name column (200) grows beyond a window of 1495, where the
  // panes, the dividers, the table and its scroll bar fit side by side.
  Window w;
  struct Case {
    float width;
    bool rebuilt;
  };
  // Widths up to 1495 keep the name column at 200 and rebuild nothing. 1497 widens it, and the
  // test expects 1498 to leave it as 1497 did. 1500 and 1400 change it again, and 1300 is back at
  // the minimum that 1400 already gave.
  const Case cases[] = {{1024, false}, {800, false}, {1495, false}, {1497, true}, {1498, false},
                        {1500, true},  {1400, true}, {1300, false}};
  w.s.window_size = {1024, 768};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    uint64_t before = w.s.list_version;
    update(w.s, Message::WindowResized{c.width, 700});
    EXPECT_EQ(w.s.list_version, before + (c.rebuilt ? 1 : 0));
    // The new size is stored on every resize, rebuilt or not.
    EXPECT_EQ(w.s.window_size, (std::pair<float, float>{c.width, 700}));
  }
}

TEST(Keys, EscapeClosesTheFirstOpenThingOnly) {
  Window w;
  w.s.dialog = ModalDialog{ModalDialog::ExitConfirm{}};
  w.s.rename_target = w.t.root() / "x";
  w.s.rename_input = "typed";
  w.s.editing_path = true;
  w.s.path_bar_text = "half typed";
  w.s.context_menu = w.t.root() / "x";
  w.s.settings_open = true;
  w.s.about_open = true;
  w.s.renaming_favorite = 0;
  w.s.favorite_name_input = "typed name";
  // Stored so the step that closes the context menu can be checked to restore this scroll
  // position.
  w.s.list_scroll_y = 104;

  // Each Escape closes one thing, in this order: dialog, rename box, path editing, context menu,
  // Settings, About, favourite rename.
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.dialog);
  EXPECT_TRUE(w.s.rename_target);
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.rename_target);
  EXPECT_EQ(w.s.rename_input, "");
  EXPECT_TRUE(w.s.editing_path);
  uint64_t header = w.s.header_version;
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.editing_path);
  EXPECT_EQ(w.s.path_bar_text, w.s.current_path);
  // Cancelling path editing puts the current path back into the bar and redraws the header.
  EXPECT_EQ(w.s.header_version, header + 1);
  // Closing the context menu also returns a Task that scrolls the list back to the stored offset.
  EXPECT_EQ(update(w.s, Message::Escape{}), Task(Task::ScrollTo{"browse_resource_list_scroll_y", 104}));
  EXPECT_FALSE(w.s.context_menu);
  EXPECT_TRUE(w.s.settings_open) << "with the context menu open, Escape closed only the menu";
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.settings_open);
  EXPECT_TRUE(w.s.about_open);
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.about_open);
  EXPECT_TRUE(w.s.renaming_favorite) << "with About open, Escape closed only About";
  uint64_t sidebar = w.s.sidebar_version;
  update(w.s, Message::Escape{});
  EXPECT_FALSE(w.s.renaming_favorite);
  EXPECT_EQ(w.s.favorite_name_input, "");
  // Cancelling a favourite rename redraws the sidebar.
  EXPECT_EQ(w.s.sidebar_version, sidebar + 1);
  header = w.s.header_version;
  // With nothing left open, Escape returns no task and redraws nothing.
  EXPECT_TRUE(update(w.s, Message::Escape{}).is_none());
  EXPECT_EQ(w.s.header_version, header);
}

TEST(Keys, RenameSelectedTakesOneSelectedItemAndKeepsAnOpenBox) {
  Window w;
  update(w.s, Message::RenameSelected{});
  EXPECT_FALSE(w.s.rename_target) << "nothing selected";
  w.s.selection = {w.t.root() / "b.txt", w.t.root() / "a.txt"};
  // The test expects a.txt, not b.txt, although b.txt is listed first.
  update(w.s, Message::RenameSelected{});
  EXPECT_EQ(w.s.rename_target, w.t.root() / "a.txt");
  EXPECT_EQ(w.s.rename_input, "a.txt");
  update(w.s, Message::RenameInputChanged{"a-new"});
  // A second F2 must not reset text the user is typing.
  update(w.s, Message::RenameSelected{});
  EXPECT_EQ(w.s.rename_input, "a-new") << "F2 while the box is open keeps the typed text";

#ifndef _WIN32
  // Names that are no UTF-8 exist only on Linux.
  w.s.rename_target.reset();
  w.s.selection = {w.t.root() / "bad\xff"};
  update(w.s, Message::RenameSelected{});
  // The input shows the raw byte as <0xFF>, while rename_name keeps the real bytes so the file can
  // still be found.
  EXPECT_EQ(w.s.rename_input, "bad<0xFF>") << "a name that is not UTF-8 shows its byte by its value";
  EXPECT_EQ(w.s.rename_name, "bad\xff");
#endif
}

TEST(Keys, OpenSelectedOpensOneItemAndModifiersAreKept) {
  Window w;
  auto folder = w.t.dir("inner");
  // With nothing selected, Enter returns no task.
  EXPECT_TRUE(update(w.s, Message::OpenSelected{}).is_none());
  w.s.selection = {folder};
  update(w.s, Message::OpenSelected{});
  EXPECT_EQ(w.s.current_path, folder.string());
  // Opening the folder may start a scan; settle waits until no scan or file operation is pending
  // before the next step.
  settle(w.s);
  update(w.s, Message::ModifiersChanged{MOD_SHIFT | MOD_CTRL});
  EXPECT_EQ(w.s.modifiers, MOD_SHIFT | MOD_CTRL);
}

TEST(Keys, SelectionKeysDoNothingWhileSomethingIsOpenOverTheList) {
  struct Overlay {
    const char* name;
    std::function<void(AppState&)> open;
    // The context menu's own Delete, clipboard and paste entries use these same messages, so with
    // the menu open those keys are expected to act.
    bool menu;  // the context menu: its own entries send the clipboard and delete commands
  };
  const Overlay overlays[] = {
      {"recycle confirmation", [](AppState& s) { s.dialog = ModalDialog{ModalDialog::RecycleConfirm{{"/x"}}}; }, false},
      {"permanent confirmation",
       [](AppState& s) { s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{"/x"}}}; }, false},
      {"exit confirmation", [](AppState& s) { s.dialog = ModalDialog{ModalDialog::ExitConfirm{}}; }, false},
      {"clean confirmation", [](AppState& s) { s.dialog = ModalDialog{ModalDialog::CleanConfirm{.total_size = 9}}; },
       false},
      {"rename box",
       [](AppState& s) {
         s.rename_target = "/x";
         s.rename_input = "typed";
       },
       false},
      {"settings", [](AppState& s) { s.settings_open = true; }, false},
      {"about", [](AppState& s) { s.about_open = true; }, false},
      {"snapshot picker", [](AppState& s) { s.picker_open = 2; }, false},
      {"context menu", [](AppState& s) { s.context_menu = ItemPath::from_text("/x"); }, true},
  };
  struct Key {
    const char* name;
    Message message;
    bool menu_entry;
  };
  const Key keys[] = {
      {"Enter", Message::OpenSelected{}, false},
      {"F2", Message::RenameSelected{}, false},
      {"Backspace", Message::GoUp{}, false},
      {"Delete", Message::DeleteSelection{}, true},
      {"Shift+Delete", Message::DeleteSelectionPermanently{}, true},
      {"Ctrl+C", Message::CopySelection{}, true},
      {"Ctrl+X", Message::CutSelection{}, true},
      {"Ctrl+V", Message::PasteHere{}, true},
  };
  // What any of the keys would change.
  struct Seen {
    std::string current_path;
    std::optional<fs::path> rename_target;
    std::string rename_input;
    std::optional<ModalDialog> dialog;
    std::optional<ItemPath> context_menu;
    std::vector<fs::path> clipboard;
    ClipboardMode clipboard_mode;
    std::optional<std::string> info;
    bool file_op;
    // The defaulted comparison checks every field, so a change to any one of them fails the test.
    bool operator==(const Seen&) const = default;
  };
  auto seen = [](const AppState& s) {
    return Seen{s.current_path, s.rename_target, s.rename_input, s.dialog, s.context_menu, s.clipboard.items.paths(),
                s.clipboard.mode, s.info_text, s.file_op_rx.has_value()};
  };
  for (const Overlay& o : overlays) {
    for (const Key& k : keys) {
      SCOPED_TRACE(std::string(o.name) + ", " + k.name);
      // A fresh Window for every overlay and key pair, so no change made by one pair carries into
      // the next.
      Window w;
      fs::path data = w.t.dir("data");
      fs::path folder = w.t.dir("data/inner");
      fs::path pasted = w.t.file("elsewhere/pasted.txt", 3);
      w.s.current_path = data.string();
      w.s.selection = {folder};
      // A cut item outside the current folder: a paste that got through would move it and make it
      // disappear.
      w.s.clipboard.set_cut({pasted});
      o.open(w.s);
      Seen before = seen(w.s);
      update(w.s, Message(k.message));
      if (o.menu && k.menu_entry) {
        EXPECT_NE(seen(w.s), before) << "the menu's own entry still acts";
        continue;
      }
      EXPECT_EQ(seen(w.s), before);
      // Lets any file operation that a key started finish before checking that the cut file is
      // still in place.
      settle(w.s);
      EXPECT_TRUE(fs::exists(pasted)) << "nothing was pasted";
    }
  }
}

TEST(Keys, PathInputFocusIsQueriedOnlyWhileEditing) {
  Window w;
  // Outside path editing, no focus query is sent to the view.
  EXPECT_TRUE(update(w.s, Message::CheckPathInputFocus{}).is_none());
  update(w.s, Message::StartPathEdit{});
  EXPECT_EQ(update(w.s, Message::CheckPathInputFocus{}), Task(Task::QueryFocus{"path_bar_input"}));
}
