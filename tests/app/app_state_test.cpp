/*
 * These tests drive the application state through `update` with Messages over a temporary folder
 * tree, and then check the fields it leaves behind. Work that runs in the background, such as
 * scans and sorts on a worker, is finished by helpers that keep sending Tick until the matching
 * receiver or flag settles, within a thirty-second deadline. The fake clock `g_now` sets
 * time-based results such as scan duration and status text expiry. `BUSY_FLAG` is checked as the
 * global sign that something is still pending. The row helpers index the shown node's children and
 * files through `sorted_dirs` and `sorted_files`, so those lists must hold an order first.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <fstream>
#include <functional>
#include <thread>

#include "app/busy_flag.h"
#include "app/update.h"
#include "app/state_fixture.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Ticks until no scan is pending (bounded).
void run_scan(AppState& s) {
  // The deadline turns a stuck scan into a reported failure below instead of a hung test run.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // A present `scan_rx` means the scan is still pending. A Tick reads its events, and the receiver
  // is dropped once a final event or a closed channel is applied.
  while (s.scan_rx && std::chrono::steady_clock::now() < deadline) {
    update(s, Message::Tick{});
    // Yielding lets the scanning thread progress between polls.
    std::this_thread::yield();
  }
  ASSERT_FALSE(s.scan_rx.has_value()) << "scan did not finish";
}

std::vector<std::string> shown_folder_names(const AppState& s) {
  std::vector<std::string> out;
  // `sorted_dirs` holds indexes into children in display order, so the names come out as shown,
  // not as stored.
  for (size_t i : *s.sorted_dirs) out.emplace_back(s.scan_tree->children[i]->name());
  return out;
}

// A folder held in memory at `path`: `dirs` subfolders and `files` files, listed out of the
// order of their names and of their sizes.
DirNodePtr held_folder(const fs::path& path, size_t dirs, size_t files) {
  auto root = std::make_shared<DirNode>(path);
  for (size_t i = 0; i < dirs; ++i) {
    // The i*7 mod dirs names shuffle insertion order. For dirs=5 the names are dir0, dir2, dir4,
    // dir1, dir3, and they are all distinct only when dirs has no factor 7.
    auto d = std::make_shared<DirNode>(*root, "dir" + std::to_string((i * 7) % dirs));
    // The i*3 mod dirs sizes are a second shuffle. For dirs=5 the sizes run 0, 3, 1, 4, 2, so
    // order by size differs from order by name and from insertion.
    d->total_size = (i * 3) % dirs;
    root->add_child(std::move(d));
  }
  for (size_t i = 0; i < files; ++i) {
    // For files=40 the first names are file0, file7, file14 with sizes 0, 13, 26. The third
    // argument is the same for every file.
    root->add_file("file" + std::to_string((i * 7) % files) + ".txt", (i * 13) % files, 1'700'000'000);
  }
  return root;
}

// The shown row at `position` (subfolders first), as its click names it.
ItemPath shown_row(const AppState& s, size_t position) {
  const DirNode& node = *s.scan_tree;
  size_t dirs = s.sorted_dirs->size();
  // A position below the subfolder count names a subfolder. The raw name is used so that the path
  // equals what a click on that row sends.
  if (position < dirs) return node.path() / std::string(node.children[(*s.sorted_dirs)[position]]->raw_name());
  // Past the subfolders, the position is shifted down by their count. For example, with 5
  // subfolders, position 20 is sorted file index 15.
  return node.path() / std::string(node.files[(*s.sorted_files)[position - dirs]].raw_name);
}

// Which of the shown folder's entries (subfolders, then files) are selected.
std::vector<bool> selected_entries(const AppState& s) {
  const DirNode& node = *s.scan_tree;
  std::vector<bool> out;
  // Entries are numbered subfolders first, then files, independent of the shown order, so the
  // result compares equal across a resort that keeps the same items selected.
  for (size_t e = 0; e < node.children.size() + node.files.size(); ++e) out.push_back(s.selection.picks_entry(&node, e));
  return out;
}

// Ticks until the rows are in order (bounded).
void tick_until_sorted(AppState& s) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // `rows_sorted` turns true once an inline sort or a worker's order is applied on a Tick.
  while (!s.rows_sorted && std::chrono::steady_clock::now() < deadline) {
    update(s, Message::Tick{});
    std::this_thread::yield();
  }
  ASSERT_TRUE(s.rows_sorted) << "the rows were not sorted";
}

}  // namespace

TEST(AppState, RefreshScansTicksApplyTheTreeSortedBySize) {
  TempTree t;
  t.file("small/a", 10);
  t.file("big/b", 5000);
  t.file("mid/c", 700);
  t.file("top.bin", 1);
  AppState s = make_state(t, t.root().string());
  EXPECT_FALSE(s.scan_tree);
  EXPECT_EQ(s.current_path, t.root().string());

  // With the clock fixed before Refresh, the 2500 ms added below is read back as a
  // `last_scan_secs` of 2.5.
  g_now = Instant{} + 100s;
  uint64_t list_before = s.list_version;
  // Refresh only starts the walk and returns no task. The tree arrives later, through Ticks.
  Task task = update(s, Message::Refresh{});
  EXPECT_TRUE(task.is_none());
  ASSERT_TRUE(s.scan_rx.has_value());
  EXPECT_EQ(s.progress_text, "Scanning...");
  EXPECT_TRUE(BUSY_FLAG.load());

  g_now += 2500ms;
  run_scan(s);
  ASSERT_TRUE(s.scan_tree);
  // 5711 is the four file sizes summed: 10 + 5000 + 700 + 1.
  EXPECT_EQ(s.scan_tree->total_size, 5711u);
  EXPECT_EQ(s.node_cache.at(t.root().string()), s.scan_tree);
  EXPECT_TRUE(s.rows_sorted);
  // The default order is by size, largest first: big (5000), mid (700), small (10). `.appdata`
  // adds nothing to the total and comes last.
  EXPECT_EQ(shown_folder_names(s), (std::vector<std::string>{"big", "mid", "small", ".appdata"}));
  EXPECT_FALSE(s.progress_text);
  EXPECT_FALSE(s.scan_handle);
  EXPECT_DOUBLE_EQ(*s.last_scan_secs, 2.5);
  // Applying a new tree raises `list_version`, the sign that the rows changed.
  EXPECT_GT(s.list_version, list_before);
  EXPECT_FALSE(s.info_text);  // nothing was skipped
}

TEST(AppState, SecondRefreshReplacesTheFirstScan) {
  TempTree t;
  t.file("a", 1);
  AppState s = make_state(t, t.root().string());
  update(s, Message::Refresh{});
  ASSERT_TRUE(s.scan_handle);
  // The first walk holds its handle until it ends.
  std::weak_ptr<std::atomic<bool>> first = *s.scan_handle;
  t.file("b", 2);
  // The second Refresh takes the place of the first. The total of 3 below is a (1) plus b (2),
  // which only the second walk sees.
  update(s, Message::Refresh{});
  run_scan(s);
  ASSERT_TRUE(s.scan_tree);
  EXPECT_EQ(s.scan_tree->total_size, 3u);
  // Nothing of the first scan arrives later.
  for (int i = 0; i < 10; ++i) update(s, Message::Tick{});
  EXPECT_EQ(s.scan_tree->total_size, 3u);
  // The first walk ends before the test does: one still running when the test program exits
  // meets the parallel pool being torn down, and the exit aborts.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!first.expired() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(first.expired());
}

TEST(AppState, ScanEventsAppliedByThePoller) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  {
    SCOPED_TRACE("cancelled: no tree, progress cleared");
    // The channel is built by hand, so the test chooses exactly the events the poller reads,
    // without any walk.
    auto [tx, rx] = make_channel<ScanEvent>();
    s.scan_rx = std::move(rx);
    s.scan_handle = std::make_shared<std::atomic<bool>>(false);
    s.progress_text = "Scanning...";
    update(s, Message::CancelScan{});
    // CancelScan only sets the shared flag. The state is cleared when the Cancelled event is read
    // on a Tick.
    EXPECT_TRUE((*s.scan_handle)->load());
    // A progress event queued ahead of Cancelled must leave no progress text once both are applied
    // in one Tick.
    tx.send(ScanEvent{ScanEvent::Progress{"x"}});
    tx.send(ScanEvent{ScanEvent::Cancelled{}});
    update(s, Message::Tick{});
    EXPECT_FALSE(s.scan_rx);
    EXPECT_FALSE(s.scan_handle);
    EXPECT_FALSE(s.progress_text);
    EXPECT_FALSE(s.scan_tree);
  }
  {
    SCOPED_TRACE("done with skipped folders: tree shown, info text by their reasons");
    struct Case {
      uint32_t code;
      SkippedFolders reasons;  // none: all under the code's reason
      std::string_view text;
    };
    // With reasons left empty, the whole count of 3 reads as the single reason the code selects.
    // With reasons given, all three under one reason give that reason's text, while a split count
    // is listed reason by reason.
    const Case cases[] = {
        {0x80070005, {}, "Scan done (dirs skipped due to permissions: 3)"},
        {0x80070004, {}, "Scan done (dirs skipped, too many open files: 3)"},
        {0x80004005, {}, "Scan done (dirs that could not be read: 3)"},
        {0x80070005, {.denied = 3}, "Scan done (dirs skipped due to permissions: 3)"},
        {0x80004005, {.denied = 1, .no_handles = 2},
         "Scan done (dirs skipped: 1 due to permissions, 2 for too many open files)"},
        {0x80004005, {.denied = 1, .no_handles = 1, .unreadable = 1},
         "Scan done (dirs skipped: 1 due to permissions, 1 for too many open files, 1 could not be read)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      auto [tx, rx] = make_channel<ScanEvent>();
      s.scan_rx = std::move(rx);
      // The tree is reset each round, so the check below proves that this event installed it.
      s.scan_tree.reset();
      tx.send(ScanEvent{ScanEvent::DoneWithSkipped{DirNode(t.root()), 3, c.code, c.reasons}});
      update(s, Message::Tick{});
      EXPECT_TRUE(s.scan_tree);
      EXPECT_EQ(s.info_text, c.text);
    }
  }
  {
    SCOPED_TRACE("closed without a final event: progress cleared, receiver dropped");
    auto [tx, rx] = make_channel<ScanEvent>();
    s.scan_rx = std::move(rx);
    s.progress_text = "Scanning...";
    { Sender<ScanEvent> gone = std::move(tx); }
    update(s, Message::Tick{});
    EXPECT_FALSE(s.scan_rx);
    EXPECT_FALSE(s.progress_text);
  }
}

TEST(AppState, RefreshOfAMissingFolderKeepsTheShownTree) {
  TempTree t;
  t.file("gone/x", 1);
  AppState s = make_state(t, (t.root() / "gone").string());
  update(s, Message::Refresh{});
  run_scan(s);
  auto shown = s.scan_tree;
  // The folder is removed after a good scan, so the next Refresh fails its path check before any
  // scan starts.
  remove_test_tree(t.root() / "gone");
  update(s, Message::Refresh{});
  // The path is passed through `isolate_path_names` to match how the state formats it in the
  // message.
  EXPECT_EQ(s.error_text, "Path not found: " + isolate_path_names((t.root() / "gone").string()));
  EXPECT_FALSE(s.scan_rx);
  // The failed refresh keeps the earlier tree on screen rather than clearing it.
  EXPECT_EQ(s.scan_tree, shown);
}

TEST(AppState, NavigationUsesHeldTreesAndScansOnlyOutsideThem) {
  TempTree t;
  t.file("root/a/deep/f", 4);
  t.file("root/b/g", 8);
  t.file("other/h", 16);
  std::string root = (t.root() / "root").string();
  AppState s = make_state(t, root);
  update(s, Message::Refresh{});
  run_scan(s);

  // Even with a trailing slash, the folder is found as a node held inside the scanned tree.
  update(s, Message::NavigateTo{root + "/a/deep/"});
  EXPECT_FALSE(s.scan_rx) << "a folder inside the shown tree starts no scan";
  EXPECT_EQ(s.scan_tree->name(), "deep");
  EXPECT_TRUE(s.showing_cached);

  // b is not below the shown deep node, yet it is reached through the cached tree of the scanned
  // root.
  update(s, Message::NavigateTo{root + "/b"});
  EXPECT_FALSE(s.scan_rx) << "a sibling is found through the cached root";
  EXPECT_EQ(s.scan_tree->total_size, 8u);

  s.selection.insert(std::filesystem::path(root + "/b/g"));
  // Going up clears the selection, which here holds a file of b.
  update(s, Message::GoUp{});
  EXPECT_EQ(s.current_path, root);
  EXPECT_FALSE(s.scan_rx) << "the root of a finished scan is a cache hit";
  EXPECT_TRUE(s.selection.empty());

  // The root's parent was never scanned, so no held tree covers it and a walk is needed.
  update(s, Message::GoUp{});
  EXPECT_EQ(s.current_path, t.root().string());
  EXPECT_TRUE(s.scan_rx) << "the parent of a scan root needs a scan";
  run_scan(s);

#ifndef _WIN32
  // Letter case matters: "A" is not the held "a", so a scan is tried (and finds nothing).
  // Windows names are blind to case: there "A" is the folder "a".
  update(s, Message::NavigateTo{root + "/A"});
  EXPECT_EQ(s.error_text, "Path not found: " + isolate_path_names(root + "/A"));
#endif
}

TEST(AppState, GoUpStopsAtTheRootAndWhileADialogIsOpen) {
  TempTree t;
  // At the filesystem root there is no parent, so GoUp leaves the path and starts nothing.
  AppState s = make_state(t, "/");
  update(s, Message::GoUp{});
  EXPECT_EQ(s.current_path, "/");
  EXPECT_FALSE(s.scan_rx);

  s.current_path = t.root().string();
  // While a modal dialog is open, GoUp is ignored even though the path has a parent.
  s.dialog = ModalDialog{ModalDialog::ExitConfirm{}};
  update(s, Message::GoUp{});
  EXPECT_EQ(s.current_path, t.root().string());
}

TEST(AppState, SortMessagesMarkRowsStaleAndTheNextTickResorts) {
  TempTree t;
  t.file("b/x", 1);
  t.file("A/x", 2);
#ifndef _WIN32
  t.file("a/x", 3);  // another folder only where names tell case apart
#endif
  AppState s = make_state(t, t.root().string());
  update(s, Message::Refresh{});
  run_scan(s);

  // Sort messages only set the column and direction and mark the rows stale. The Tick below does
  // the sorting.
  update(s, Message::SortByName{});
  EXPECT_EQ(s.sort_column, SortColumn::Name);
  EXPECT_TRUE(s.sort_ascending);
  EXPECT_FALSE(s.rows_sorted);
  uint64_t before = s.list_version;
  update(s, Message::Tick{});
  EXPECT_TRUE(s.rows_sorted);
  // The resort on Tick raises `list_version` by exactly one.
  EXPECT_EQ(s.list_version, before + 1);
  auto names = shown_folder_names(s);
#ifdef _WIN32
  ASSERT_EQ(names.size(), 3u);
#else
  ASSERT_EQ(names.size(), 4u);
#endif
  // By name ascending, the dot-led `.appdata` comes first and b comes last, whether A and a are
  // one folder or two.
  EXPECT_EQ(names.front(), ".appdata");
  EXPECT_EQ(names.back(), "b");

  // A second click on Name turns it descending. The switch to Files then leaves the direction
  // descending.
  update(s, Message::SortByName{});
  EXPECT_FALSE(s.sort_ascending);
  update(s, Message::SortByFiles{});
  EXPECT_EQ(s.sort_column, SortColumn::Files);
  EXPECT_FALSE(s.sort_ascending);
}

// A large folder sorted again keeps its rows shown as they were while a worker orders them, and
// its selection holds the same items in the new order.
TEST(AppState, ALargeFolderIsSortedAgainOnAWorkerAndKeepsItsSelection) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  // With the limit at 10, this folder's 45 rows (5 subfolders, 40 files) count as large, so its
  // sorts go to a worker.
  s.sort_inline_rows = 10;
  DirNodePtr folder = held_folder(t.root(), 5, 40);
  s.show_node(folder);
  // Showing a large folder already sends its first order to a worker, so Ticks are needed before
  // there are rows to click.
  tick_until_sorted(s);
  update(s, Message::RowClicked{shown_row(s, 3)});
  // A click on shown row 3 and a shift-click on row 20 select rows 3 through 20, which is 18
  // items.
  update(s, Message::ModifiersChanged{MOD_SHIFT});
  update(s, Message::RowClicked{shown_row(s, 20)});
  update(s, Message::ModifiersChanged{0});
  ASSERT_EQ(s.selection.size(), 18u);
  // The selection is recorded by entry, not by shown position, so the later check compares the
  // same items.
  std::vector<bool> selected = selected_entries(s);

  IndexList shown_dirs = s.sorted_dirs;
  IndexList shown_files = s.sorted_files;
  update(s, Message::SortByName{});
  // This Tick hands the sort to a worker instead of doing it, so the old index lists stay on
  // screen unchanged.
  update(s, Message::Tick{});
  EXPECT_FALSE(s.rows_sorted);
  EXPECT_TRUE(s.sort_rx.has_value());
  EXPECT_EQ(s.sorted_dirs, shown_dirs);
  EXPECT_EQ(s.sorted_files, shown_files);
  EXPECT_TRUE(s.has_pending_work());

  uint64_t before = s.list_version;
  tick_until_sorted(s);
  EXPECT_EQ(s.list_version, before + 1);
  EXPECT_FALSE(s.sort_rx.has_value());
  // The expected result is built directly with `build_sort_order` for Name ascending, the order
  // asked above.
  auto [dirs, files] = build_sort_order(*folder, SortColumn::Name, true);
  EXPECT_EQ(*s.sorted_dirs, dirs);
  EXPECT_EQ(*s.sorted_files, files);
  EXPECT_EQ(selected_entries(s), selected);
  EXPECT_EQ(s.selection.size(), 18u);
}

// A folder newly shown, however it came to be, is ordered at once when small; a large one shows
// no rows until a worker's order comes back on a Tick, so that the window never waits for its
// sort and never shows rows of another tree or in another order meanwhile.
TEST(AppState, ANewlyShownFolderIsOrderedAtOnceWhenSmallElseOnAWorker) {
  TempTree t;
  struct ShowCase {
    const char* name;
    std::function<void(AppState&, const DirNodePtr&)> show;
  };
  const ShowCase ways[] = {
      {"opened from a held tree", [](AppState& s, const DirNodePtr& folder) { s.show_node(folder); }},
      {"a scan's result", [](AppState& s, const DirNodePtr& folder) { s.apply_scan_result(DirNode(*folder), std::nullopt); }},
      // As a scheduled scan of the shown folder hands over its tree, sorted on the next Tick.
      {"the shown tree replaced", [](AppState& s, const DirNodePtr& folder) {
         // The tree is swapped and the rows marked stale, leaving the ordering to the Tick that
         // follows.
         s.scan_tree = folder;
         s.rows_sorted = false;
         update(s, Message::Tick{});
       }},
  };
  for (const ShowCase& way : ways) {
    // With the limit at 10, 5 subfolders plus 4 files (9 rows) sort inline. 5 plus 40 (45 rows) go
    // to a worker.
    for (size_t files : {4, 40}) {
      SCOPED_TRACE(std::string(way.name) + (files == 4 ? ", small" : ", large"));
      AppState s = make_state(t, t.root().string());
      s.sort_inline_rows = 10;
      // Another folder is shown first, so rows of the wrong tree would show up if the new one kept
      // them.
      s.show_node(held_folder(t.root() / "before", 2, 3));
      ASSERT_TRUE(s.rows_sorted);
      way.show(s, held_folder(t.root(), 5, files));
      const DirNode& shown = *s.scan_tree;
      // The expectation is by size, descending, which is the state's default column and direction.
      auto [dirs, files_order] = build_sort_order(shown, SortColumn::Size, false);
      if (files == 4) {
        EXPECT_TRUE(s.rows_sorted);
        EXPECT_FALSE(s.sort_rx.has_value());
      } else {
        EXPECT_FALSE(s.rows_sorted);
        EXPECT_TRUE(s.sort_rx.has_value());
        // Until the worker's order arrives, both index lists are empty, so no rows of the earlier
        // folder are read against the new tree.
        EXPECT_TRUE(s.sorted_dirs->empty());
        EXPECT_TRUE(s.sorted_files->empty());
        EXPECT_TRUE(s.has_pending_work());
        uint64_t before = s.list_version;
        tick_until_sorted(s);
        EXPECT_EQ(s.list_version, before + 1);
        EXPECT_FALSE(s.sort_rx.has_value());
      }
      EXPECT_EQ(*s.sorted_dirs, dirs);
      EXPECT_EQ(*s.sorted_files, files_order);
    }
  }
}

// An order being made is never shown once another was asked for or other rows are shown: a
// header click, another folder opened, or the tree replaced by a scheduled scan; whether the
// order was asked for by a header click or by opening the large folder.
TEST(AppState, AnOrderMadeOnAWorkerIsDroppedWhenOvertaken) {
  TempTree t;
  struct StartCase {
    const char* name;
    std::function<void(AppState&)> start;
  };
  const StartCase starts[] = {
      {"a header click", [&](AppState& s) {
         // The first order is made inline or is already done by the Ticks, so the header click
         // below is what starts a worker sort.
         s.show_node(held_folder(t.root(), 5, 40));
         tick_until_sorted(s);
         update(s, Message::SortByName{});
         update(s, Message::Tick{});
       }},
      {"the folder opened", [&](AppState& s) { s.show_node(held_folder(t.root(), 5, 40)); }},
  };
  struct Case {
    const char* name;
    // What happens while the worker sorts; the folder shown after it.
    std::function<DirNodePtr(AppState&)> meanwhile;
    // The order asked for meanwhile; none: the one the worker was making.
    std::optional<std::pair<SortColumn, bool>> asked;
  };
  const Case cases[] = {
      {"the header clicked", [](AppState& s) {
         // Another header is asked for while the worker is still sorting by Name. Its order,
         // Modified descending, is the one that must win.
         update(s, Message::SortByModified{});
         return s.scan_tree;
       }, std::pair(SortColumn::Modified, false)},
      {"a small folder opened", [&](AppState& s) {
         DirNodePtr other = held_folder(t.root() / "other", 3, 4);
         s.show_node(other);
         EXPECT_TRUE(s.rows_sorted);
         EXPECT_FALSE(s.sort_rx.has_value());
         return other;
       }, std::nullopt},
      {"a large folder opened", [&](AppState& s) {
         DirNodePtr other = held_folder(t.root() / "other", 3, 30);
         s.show_node(other);
         // The second large folder starts a sort of its own. Its empty file list shows that
         // nothing of the first folder's order was kept.
         EXPECT_TRUE(s.sort_rx.has_value());
         EXPECT_TRUE(s.sorted_files->empty());
         return other;
       }, std::nullopt},
      // As a scheduled scan of the shown folder hands over its tree.
      {"the tree replaced", [&](AppState& s) {
         // The new node has 32 rows, above the limit, at the same root path, so only the node
         // itself differs from the one being sorted.
         DirNodePtr other = held_folder(t.root(), 7, 25);
         s.scan_tree = other;
         s.rows_sorted = false;
         return other;
       }, std::nullopt},
  };
  for (const StartCase& start : starts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(start.name) + ", then " + c.name);
      AppState s = make_state(t, t.root().string());
      s.sort_inline_rows = 10;
      start.start(s);
      ASSERT_TRUE(s.sort_rx.has_value());
      ASSERT_FALSE(s.rows_sorted);
      // The expected column and direction are read before the meanwhile step runs. Cases with no
      // asked order therefore expect the order the worker was making.
      auto [column, ascending] = c.asked.value_or(std::pair(s.sort_column, s.sort_ascending));
      DirNodePtr shown = c.meanwhile(s);
      tick_until_sorted(s);
      EXPECT_FALSE(s.sort_rx.has_value());
      // This is an assertion rather than an expectation because the expected order below is built
      // from this node.
      ASSERT_EQ(s.scan_tree, shown);
      EXPECT_EQ(s.sort_column, column);
      EXPECT_EQ(s.sort_ascending, ascending);
      auto [dirs, files] = build_sort_order(*shown, column, ascending);
      EXPECT_EQ(*s.sorted_dirs, dirs);
      EXPECT_EQ(*s.sorted_files, files);
    }
  }
}

TEST(AppState, StatusTextsExpireAfterFiveSecondsAndBusyFlagClearsWhenIdle) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.rows_sorted = true;
  // The clock is fixed so that the five-second windows below can be stepped exactly.
  g_now = Instant{} + 1000s;
  s.set_info("saved");
  g_now += 3s;
  // The error replaces the info text at once and restarts `status_time` from this moment.
  s.set_error("failed");
  EXPECT_FALSE(s.info_text);
  g_now += 4900ms;
  // 4.9 s after the error, the text stays and the busy flag stays set, since status text still
  // counts as pending.
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "failed");
  EXPECT_TRUE(BUSY_FLAG.load());
  g_now += 100ms;
  // At exactly 5 s the text, its timestamp and the busy flag all clear.
  update(s, Message::Tick{});
  EXPECT_FALSE(s.error_text);
  EXPECT_FALSE(s.status_time);
  EXPECT_FALSE(BUSY_FLAG.load());

  // The notice text expires by the same `status_time` rule after 5 s.
  s.notice_text = "pruned";
  s.status_time = g_now;
  g_now += 5s;
  update(s, Message::Tick{});
  EXPECT_FALSE(s.notice_text);
}

TEST(AppState, PendingWork) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.rows_sorted = true;
  EXPECT_FALSE(s.has_pending_work());
  struct Case {
    const char* name;
    void (*make_pending)(AppState&);
  };
  // Each case sets one source of pending work on a fresh state, so each is shown to be enough on
  // its own.
  const Case cases[] = {
      {"scan", [](AppState& a) { a.scan_rx = make_channel<ScanEvent>().second; }},
      {"file operation", [](AppState& a) { a.file_op_rx = make_channel<FileOpResult>().second; }},
      {"statistics", [](AppState& a) { a.stats_rx = make_channel<CategoryStatsResult>().second; }},
      {"scheduler", [](AppState& a) { a.scheduler_rx = make_channel<ScheduledScanReport>().second; }},
      {"clean result", [](AppState& a) { a.clean_result_rx = make_channel<CleanResult>().second; }},
      {"status text", [](AppState& a) { a.status_time = Instant{}; }},
      {"stale rows", [](AppState& a) { a.rows_sorted = false; }},
      {"running schedule", [](AppState& a) { a.running_schedules.insert(7); }},
      {"path editing", [](AppState& a) { a.editing_path = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState one = make_state(t, t.root().string());
    one.rows_sorted = true;
    c.make_pending(one);
    EXPECT_TRUE(one.has_pending_work());
  }
}

TEST(AppState, TickEndsWithTheFocusQueryWhileThePathIsEdited) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  EXPECT_TRUE(update(s, Message::Tick{}).is_none());
  s.editing_path = true;
  // While the path is being edited, each Tick ends by asking which widget has focus. Otherwise it
  // returns no task.
  EXPECT_EQ(update(s, Message::Tick{}), Task(Task::QueryFocus{"path_bar_input"}));
}

TEST(AppState, TestModeShowsTheGeneratedTree) {
  TempTree t;
  // Test mode builds a generated tree with no disk walk, so no receiver is left and no scan time
  // is recorded.
  AppState s = make_state(t, "/virtual/home", /*test_mode=*/true);
  update(s, Message::Refresh{});
  ASSERT_TRUE(s.scan_tree);
  EXPECT_FALSE(s.scan_rx);
  EXPECT_EQ(s.scan_tree->total_size, 55'626'956'800u);
  EXPECT_EQ(s.scan_tree->file_count, 50'550u);
  EXPECT_EQ(s.scan_tree->dir_count, 10'200u);
  EXPECT_FALSE(s.scan_tree->modified());
  EXPECT_EQ(s.scan_tree->children.size(), 100u);
  EXPECT_EQ(s.scan_tree->children[0]->name(), "fake_dir_000");
  EXPECT_EQ(s.scan_tree->files[49].name, "fake_file_049.dat");
  // fake_dir_099 is the largest generated folder, so it comes first under the default size order.
  EXPECT_EQ(shown_folder_names(s).front(), "fake_dir_099");  // largest first
  EXPECT_FALSE(s.last_scan_secs);
}

TEST(AppState, ConstructionReadsSettingsFavouritesAndHome) {
  TempTree t;
  auto appdata = t.dir(".appdata");
  {
    std::ofstream cfg(appdata / "config.txt");
    // Settings found in the file are applied. `prune_threshold_mb` is absent and keeps 100.
    cfg << R"({"theme": "light", "lang": "zh_hant", "snapshot_file_threshold_mb": 42})";
    std::ofstream fav(appdata / "favorites.txt");
    fav << "name=Docs|path=/home/u/docs\n";
  }
  AppState s = make_state(t, "/home/u");
  EXPECT_TRUE(s.light_theme);
  EXPECT_EQ(s.language, Language::TraditionalChinese);
  EXPECT_EQ(s.snapshot_threshold_mb, 42u);
  EXPECT_EQ(s.prune_threshold_mb, 100u);
  ASSERT_EQ(s.favorites.size(), 1u);
  EXPECT_EQ(s.favorites[0].name, "Docs");
  EXPECT_EQ(s.home_path, "/home/u");
  EXPECT_EQ(s.current_path, "/home/u");
  EXPECT_EQ(s.path_bar_text, "/home/u");
  // Snapshots go in a snapshots folder inside the data folder.
  EXPECT_EQ(s.snapshot_dir, appdata / "snapshots");
  EXPECT_EQ(s.machine_id.size(), 16u);
  EXPECT_EQ(s.sort_column, SortColumn::Size);
  EXPECT_FALSE(s.scan_rx);
}

TEST(DoubleClick, ThreeHundredMillisecondsAndSameText) {
  Instant t0 = Instant{} + 10s;
  std::optional<std::pair<std::string, Instant>> last = std::pair{std::string("a"), t0};
  // 299 ms after the last click counts and 300 ms does not. Different text, or no earlier click,
  // never counts.
  EXPECT_TRUE(is_double_click("a", last, t0 + 299ms));
  EXPECT_FALSE(is_double_click("a", last, t0 + 300ms));
  EXPECT_FALSE(is_double_click("b", last, t0 + 10ms));
  EXPECT_FALSE(is_double_click<std::string>("a", std::nullopt, t0));
}

TEST(AppState, StartUpRemovesTheTemporaryFilesOfKilledWritesAndNothingElse) {
  TempTree t;
  fs::path data = t.dir(".appdata");
  // These temporary names (a known data file, then .tmp-, a number, a dash and a number) are
  // removed at start up.
  for (const char* name : {"config.txt.tmp-123456-0", "config.txt.tmp-9-17", "favorites.txt.tmp-5-6"}) {
    t.file(std::string(".appdata/") + name, 3);
  }
  // These are kept: a suffix that is not numeric, a missing second number, a .bak file, and a
  // temporary file of a name not among the app's own.
  for (const char* name : {"config.txt.tmp-mine", "config.txt.tmp-1-", "config.txt.bak", "other.txt.tmp-1-2"}) {
    t.file(std::string(".appdata/") + name, 3);
  }
  // The snapshot folder's: a snapshot's and roots.txt's, a long key's whose name was cut at
  // the limit; next to them a snapshot, someone else's files and a folder named like ours.
  const std::string long_key = "_" + std::string(119, 'k') + "%~0123456789abcdef" + std::string(76, 't');
  // The key is exactly `MAX_FILE_KEY_BYTES` long, so the snapshot name built from it needs
  // cutting.
  ASSERT_EQ(long_key.size(), MAX_FILE_KEY_BYTES);
  std::string cut = long_key + "_1765199000_1D17.snap";
  const std::string cut_suffix = ".tmp-296021038-12345678901234567890";
  // The name is cut so that, with the temporary suffix kept whole, it is exactly 255 bytes. The
  // .snap part is lost, yet the file must still be found stale.
  cut = cut.substr(0, 255 - cut_suffix.size()) + cut_suffix;
  ASSERT_EQ(cut.size(), 255u);
  const std::string stale[] = {"_data_1765199000_0D01.snap.tmp-296021038-0", "roots.txt.tmp-945519318-2",
                               "c_1700000000.snap.tmp-1-2", cut};
  // These are kept: a finished snapshot, a name not of the app's own, x.snap whose prefix does not
  // match, a suffix with one number only, and a suffix whose first part is not digits.
  const std::string kept[] = {"_data_1765199000_0D01.snap", "notes.txt.tmp-1-2", "x.snap.tmp-1-2",
                              "_data_1765199000_0D01.snap.tmp-1", "roots.txt.tmp-a-2"};
  for (const std::string& name : stale) t.file(".appdata/snapshots/" + name, 1'200'000);
  for (const std::string& name : kept) t.file(".appdata/snapshots/" + name, 3);
  // A folder named like a temporary file is left in place along with its content.
  t.file(".appdata/snapshots/roots.txt.tmp-7-7/inside", 3);

  AppState s = make_test_state(t, t.root().string());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(data)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"config.txt.tmp-mine", "config.txt.tmp-1-", "config.txt.bak",
                                         "other.txt.tmp-1-2", "snapshots"}));
  left.clear();
  for (const auto& e : fs::directory_iterator(data / "snapshots")) left.insert(e.path().filename().string());
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("roots.txt.tmp-7-7");
  EXPECT_EQ(left, expected);
}
