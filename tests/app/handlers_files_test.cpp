#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "app/busy_flag.h"
#include "app/handlers_fixture.h"
#include "app/view/path_crumbs.h"
#include "file_ops/file_operations.h"
#include "support/os_error_text.h"
#include "utils/path_text.h"
#include "support/wine.h"
#include "settings/texts.h"
#include "utils/text.h"
#include "utils/utf8.h"

#ifndef _WIN32
#include <unistd.h>

#include "support/child_process.h"
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A scanned folder "view": folders big > mid > small, files f1 > f2, in that display order.
struct Browsing {
  TempTree t;
  std::shared_ptr<FakeFileSystemOps> ops;
  AppState s;
  fs::path view;

  Browsing() : s(make_state(t, (t.root() / "view").string(), &ops)), view(t.root() / "view") {
    t.file("view/big/x", 3000);
    t.file("view/mid/x", 2000);
    t.file("view/small/x", 1000);
    t.file("view/f1", 500);
    t.file("view/f2", 100);
    update(s, Message::Refresh{});
    settle(s);
  }
  fs::path p(const char* name) const { return view / name; }
  std::set<ItemPath> set_of(std::initializer_list<const char*> names) const {
    std::set<ItemPath> out;
    for (auto n : names) out.insert(p(n));
    return out;
  }
};

}  // namespace

TEST(RowClicked, SelectionFollowsClickSequences) {
  Browsing b;
  struct Click {
    uint32_t modifiers;
    const char* row;
  };
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    std::initializer_list<const char*> selected;
    const char* anchor;
  };
  const Case cases[] = {
      {"plain click selects one row", {{0, "big"}, {0, "f1"}}, {"f1"}, "f1"},
      {"ctrl adds and moves the anchor", {{0, "big"}, {MOD_CTRL, "small"}}, {"big", "small"}, "small"},
      {"ctrl removes and keeps the anchor; shift ranges from it",
       {{0, "mid"}, {MOD_CTRL, "f1"}, {MOD_CTRL, "f1"}, {MOD_SHIFT, "big"}},
       {"big", "mid", "small", "f1"},
       "f1"},
      {"shift adds the range to the selection",
       {{0, "f2"}, {MOD_CTRL, "big"}, {MOD_SHIFT, "mid"}},
       {"f2", "big", "mid"},
       "big"},
      {"shift range reaches from files up to folders", {{0, "f2"}, {MOD_SHIFT, "small"}}, {"small", "f1", "f2"}, "f2"},
      {"ctrl takes a row out of a shift range",
       {{0, "big"}, {MOD_SHIFT, "f2"}, {MOD_CTRL, "mid"}},
       {"big", "small", "f1", "f2"},
       "big"},
      {"ctrl adds back what it took out of a range",
       {{0, "f2"}, {MOD_SHIFT, "mid"}, {MOD_CTRL, "f1"}, {MOD_CTRL, "f1"}},
       {"mid", "small", "f1", "f2"},
       "f1"},
      {"ctrl wins over shift", {{0, "big"}, {MOD_CTRL | MOD_SHIFT, "f2"}}, {"big", "f2"}, "f2"},
      {"shift without an anchor selects the row", {{MOD_SHIFT, "mid"}}, {"mid"}, "mid"},
      {"shift from an anchor outside the rows adds the row alone",
       {{MOD_CTRL, "big/x"}, {MOD_SHIFT, "f1"}},
       {"big/x", "f1"},
       "big/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.s.clear_selection();
    for (const auto& click : c.clicks) {
      update(b.s, Message::ModifiersChanged{click.modifiers});
      update(b.s, Message::RowClicked{b.p(click.row)});
    }
    EXPECT_EQ(b.s.selection, b.set_of(c.selected));
    EXPECT_EQ(b.s.selection_anchor, b.p(c.anchor));
  }
}

TEST(RowClicked, PlainClicksSetTheDetailsTargetAndResetItsAnalysisOnlyWhenItChanges) {
  Browsing b;
  uint64_t list = b.s.list_version, details = b.s.details_version;
  update(b.s, Message::RowClicked{b.p("big")});
  EXPECT_EQ(b.s.details_path, b.p("big").string());
  EXPECT_TRUE(b.s.known_folder.has_value()) << "a folder is classified";
  EXPECT_EQ(b.s.list_version, list + 1);
  EXPECT_EQ(b.s.details_version, details + 1);

  b.s.folder_analysis.value = AnalysisState::Done{};
  b.s.analysis_path = b.p("big").string();
  update(b.s, Message::RowClicked{b.p("big")});
  EXPECT_TRUE(std::holds_alternative<AnalysisState::Done>(b.s.folder_analysis.value));
  EXPECT_TRUE(b.s.analysis_path);

  update(b.s, Message::RowClicked{b.p("f1")});
  EXPECT_EQ(b.s.folder_analysis, AnalysisState{});
  EXPECT_FALSE(b.s.analysis_path);
  EXPECT_FALSE(b.s.known_folder) << "a file is not classified";

  update(b.s, Message::ModifiersChanged{MOD_CTRL});
  update(b.s, Message::RowClicked{b.p("big")});
  EXPECT_EQ(b.s.details_path, b.p("f1").string()) << "ctrl clicks leave the details pane alone";
}

TEST(Clipboard, CopyAndCutFillItFromTheSelectionAndPasteCopiesIntoTheCurrentFolder) {
  Browsing b;
  update(b.s, Message::CopySelection{});
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty) << "nothing selected: nothing happens";
  EXPECT_FALSE(b.s.info_text);

  write_text(b.t.dir("elsewhere") / "note.txt", "hello");
  b.s.selection = {b.t.root() / "elsewhere" / "note.txt"};
  update(b.s, Message::CopySelection{});
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Copy);
  EXPECT_EQ(b.s.info_text, "Copied 1 items");

  b.s.selection = {b.p("big"), b.p("f1")};
  update(b.s, Message::CutSelection{});
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Cut);
  EXPECT_EQ(b.s.info_text, "Cut 2 items");

  b.s.clipboard.set_copy({b.t.root() / "elsewhere" / "note.txt"});
  update(b.s, Message::PasteHere{});
  EXPECT_EQ(b.s.progress_text, "Copying...");
  EXPECT_EQ(b.s.refresh_paths,
            (std::vector<std::string>{utf8_from_path(b.t.root() / "elsewhere" / "note.txt"), utf8_from_path(b.view)}));
  settle(b.s);
  EXPECT_EQ(read_text(b.view / "note.txt"), "hello");
  EXPECT_EQ(b.s.info_text, "Copied 1 items");
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty) << "a successful paste empties the clipboard";
  EXPECT_TRUE(b.s.refresh_paths.empty());
  EXPECT_EQ(b.s.scan_tree->file_count, 6u) << "the current folder was scanned again";

  update(b.s, Message::PasteHere{});
  EXPECT_FALSE(b.s.file_op_rx) << "a second paste finds the clipboard empty";
}

TEST(Clipboard, ACutIsUsedUpAtOnceAndAFailedPasteStillRefreshesTheFolders) {
  Browsing b;
  write_text(b.t.dir("from") / "f1", "conflicting");
  write_text(b.t.root() / "from" / "fresh.txt", "moves");
  auto cached_from = std::make_shared<const DirNode>(b.t.root() / "from");
  b.s.node_cache[(b.t.root() / "from").string()] = cached_from;

  b.s.selection = {b.t.root() / "from" / "f1", b.t.root() / "from" / "fresh.txt"};
  update(b.s, Message::CutSelection{});
  update(b.s, Message::PasteHere{});
  EXPECT_EQ(b.s.progress_text, "Moving...");
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty) << "emptied before the worker runs";

  update(b.s, Message::DeleteSelectionPermanently{});
  update(b.s, Message::ConfirmDialog{});
  EXPECT_TRUE(fs::exists(b.t.root() / "from" / "f1")) << "no delete while a paste is pending";

  settle(b.s);
  EXPECT_EQ(b.s.error_text, isolate_path_names((b.view / "f1").string()) + ": " + os_error_shown(EEXIST, "File exists (os error 17)"));
  EXPECT_EQ(read_text(b.t.root() / "from" / "f1"), "conflicting");
  EXPECT_EQ(read_text(b.view / "fresh.txt"), "moves");
  EXPECT_FALSE(b.s.node_cache.contains((b.t.root() / "from").string()))
      << "the source folder's cached tree is dropped after an error too";
  EXPECT_EQ(b.s.scan_tree->file_count, 6u) << "the moved file is listed";
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty);
}

TEST(Delete, TheConfirmationDependsOnTheRecycleBinOfEveryItem) {
  Browsing b;
  update(b.s, Message::DeleteSelection{});
  EXPECT_FALSE(b.s.dialog) << "nothing selected";

  b.s.context_menu = b.p("big");
  b.s.selection = {b.p("big"), b.p("f1")};
  update(b.s, Message::DeleteSelection{});
  EXPECT_EQ(b.s.dialog, (ModalDialog{ModalDialog::RecycleConfirm{{b.p("big"), b.p("f1")}}}));
  EXPECT_FALSE(b.s.context_menu);

  // The rows of the tree shown lie on its root's mount, which a scan never leaves: the root
  // answers for all of them. An item outside the tree answers for itself.
  struct Case {
    const char* name;
    std::vector<fs::path> fat;
    std::vector<fs::path> selected;
    bool recycle;
  };
  const fs::path elsewhere = b.t.root() / "elsewhere";
  const Case cases[] = {
      {"the tree's root on a file system without a bin", {b.view}, {b.p("big"), b.p("f1")}, false},
      {"an item outside the tree without a bin", {elsewhere}, {b.p("big"), elsewhere}, false},
      {"the items outside the tree with a bin", {b.p("f1")}, {b.p("big"), elsewhere}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.s.dialog.reset();  // cancelled: while it is open, the delete keys do nothing
    b.ops->fat_items = {c.fat.begin(), c.fat.end()};
    b.s.selection = c.selected;
    update(b.s, Message::DeleteSelection{});
    ASSERT_TRUE(b.s.dialog);
    EXPECT_EQ(std::holds_alternative<ModalDialog::RecycleConfirm>(b.s.dialog->kind), c.recycle);
  }
  b.s.selection = {b.p("big"), b.p("f1")};

  b.s.dialog.reset();
  b.ops->fat_items.clear();
  update(b.s, Message::DeleteSelectionPermanently{});
  EXPECT_EQ(b.s.dialog, (ModalDialog{ModalDialog::PermanentDeleteConfirm{{b.p("big"), b.p("f1")}}}));
}

TEST(Delete, ConfirmedRecycleMovesWhatItCanToTheTrashAndRescans) {
#ifdef _WIN32
  // The shell's recycle bin takes the items, not the Trash inside the tree.
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the system's own: run under Wine through scripts/windows_tests.sh";
#endif
  Browsing b;
  b.ops->fat_items = {b.p("mid")};
  b.s.set_info("old info");
  b.s.dialog = ModalDialog{ModalDialog::RecycleConfirm{{b.p("big"), b.p("mid"), b.p("f1")}}};
  update(b.s, Message::ConfirmDialog{});
  EXPECT_FALSE(b.s.dialog);
  // The recycle runs on the worker: the update only starts it and says so.
  EXPECT_EQ(b.s.progress_text, "Moving to Recycle Bin...");
  EXPECT_TRUE(b.s.file_op_rx);
  EXPECT_TRUE(BUSY_FLAG.load());
  EXPECT_EQ(b.s.info_text, "old info") << "no result before the worker's";
  tick_until(b.s, [&] { return !b.s.file_op_rx; });
  EXPECT_NE(b.s.progress_text.value_or(""), "Moving to Recycle Bin...") << "the rescan's progress follows";
  // A partial success says both: the failure first, then what went.
  EXPECT_EQ(b.s.error_text,
            isolate_path_names(b.p("mid").string()) +
                ": This drive is FAT32/exFAT and does not support the Recycle Bin. Use permanent delete "
                "instead.; Moved to Recycle Bin 2 items");
#ifndef _WIN32
  auto trash = std::optional(b.t.root() / ".local-share" / "Trash");
#endif
  EXPECT_FALSE(fs::exists(b.p("big")));
  EXPECT_FALSE(fs::exists(b.p("f1")));
  EXPECT_TRUE(fs::exists(*trash / "files" / "big" / "x"));
  EXPECT_TRUE(fs::exists(*trash / "files" / "f1"));
  EXPECT_TRUE(fs::exists(b.p("mid")));
  ASSERT_TRUE(b.s.scan_rx) << "the folder is scanned again";
  settle(b.s);
  EXPECT_EQ(b.s.scan_tree->children.size(), 2u);

  b.ops->fat_items.clear();
  b.s.unpin_error();
  b.s.dialog = ModalDialog{ModalDialog::RecycleConfirm{{b.p("mid")}}};
  update(b.s, Message::ConfirmDialog{});
  settle(b.s);
  EXPECT_EQ(b.s.info_text, "Moved to Recycle Bin 1 items");
  EXPECT_FALSE(b.s.error_text);
  EXPECT_EQ(b.s.scan_tree->children.size(), 1u);
}

namespace {

// Moves items to the Trash as the system does, after noting the thread that asked.
class ThreadNotingOps : public FakeFileSystemOps {
 public:
  using FakeFileSystemOps::FakeFileSystemOps;
  std::expected<void, platform::FsError> move_to_trash(const fs::path& item,
                                                      const fs::path& root = {}) const override {
    std::lock_guard lock(m_mutex);
    m_threads.insert(std::this_thread::get_id());
    return FakeFileSystemOps::move_to_trash(item, root);
  }
  std::set<std::thread::id> threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::set<std::thread::id> m_threads;
};

}  // namespace

TEST(Delete, ARecycleOfManyItemsRunsOnTheWorkerNotInTheUpdate) {
#ifdef _WIN32
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the system's own: run under Wine through scripts/windows_tests.sh";
#endif
  Browsing b;
  std::vector<fs::path> items;
  for (int i = 0; i < 200; ++i) items.push_back(b.t.file("view/many/n" + std::to_string(i), 1));
  auto ops = std::make_shared<ThreadNotingOps>(b.t.dir(".local-share"));
  b.s.file_system = ops;
  b.s.dialog = ModalDialog{ModalDialog::RecycleConfirm{items}};
  update(b.s, Message::ConfirmDialog{});
  settle(b.s);
  EXPECT_EQ(b.s.info_text, "Moved to Recycle Bin 200 items");
  ASSERT_EQ(ops->threads().size(), 1u);
  EXPECT_NE(*ops->threads().begin(), std::this_thread::get_id());
  EXPECT_TRUE(fs::is_empty(b.p("many")));
}

TEST(Delete, PermanentDeleteRunsOnAWorkerAndAnErrorStillRefreshes) {
  Browsing b;
  b.ops->failing_removals = {b.p("mid")};
  b.s.clipboard.set_copy({b.p("small")});
  b.s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{b.p("big"), b.p("mid"), b.p("f2")}}};
  update(b.s, Message::ConfirmDialog{});
  EXPECT_EQ(b.s.progress_text, "Deleting...");
  EXPECT_TRUE(BUSY_FLAG.load());
  settle(b.s);
  EXPECT_EQ(b.s.error_text, isolate_path_names(b.p("mid").string()) + ": " + os_error_shown(EACCES, "Permission denied (os error 13)"));
  EXPECT_FALSE(fs::exists(b.p("big")));
  EXPECT_FALSE(fs::exists(b.p("f2")));
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Copy) << "an error keeps the clipboard";
  EXPECT_EQ(b.s.scan_tree->children.size(), 2u) << "deleted items do not stay listed";
  EXPECT_EQ(b.s.scan_tree->file_count, 3u);

  b.ops->failing_removals.clear();
  b.s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{b.p("mid")}}};
  update(b.s, Message::ConfirmDialog{});
  settle(b.s);
  EXPECT_EQ(b.s.info_text, "Permanently deleted 1 items");
  EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty);
}

#ifndef _WIN32
// X scanned, its folder A opened from the tree and A/B picked; then A is renamed away and a
// link to another folder put at its name. Whatever the user does to B reaches it from X
// without following the link: it is refused, naming A, and the other folder's B stays.
TEST(Delete, AFolderSwappedForALinkAfterTheScanIsNeverFollowed) {
  struct Case {
    std::string_view name;
    std::function<void(AppState&, const fs::path& item)> act;
  };
  const Case cases[] = {
      {"permanent delete", [](AppState& s, const fs::path& item) {
         s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{item}}};
         update(s, Message::ConfirmDialog{});
       }},
      {"recycle", [](AppState& s, const fs::path& item) {
         s.dialog = ModalDialog{ModalDialog::RecycleConfirm{{item}}};
         update(s, Message::ConfirmDialog{});
       }},
      {"rename", [](AppState& s, const fs::path& item) {
         update(s, Message::StartRename{item, "B"});
         update(s, Message::RenameInputChanged{"C"});
         update(s, Message::ConfirmRename{});
       }},
      {"cut and paste", [](AppState& s, const fs::path& item) {
         update(s, Message::CutSelection{});
         s.paste_clipboard(item.parent_path().parent_path().parent_path() / "elsewhere");
       }},
  };
  // A scanned on its own before X is then shown from its own tree: the way still starts at X.
  for (bool a_scanned_alone : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (a_scanned_alone ? ", A scanned on its own too" : ""));
      TempTree t;
      t.file("X/A/B/inside.txt", 5);
      t.file("precious/B/keep.txt", 7);
      t.dir("elsewhere");
      std::shared_ptr<FakeFileSystemOps> ops;
      AppState s = make_state(t, (t.root() / (a_scanned_alone ? "X/A" : "X")).string(), &ops);
      update(s, Message::Refresh{});
      settle(s);
      if (a_scanned_alone) {
        update(s, Message::NavigateTo{t.root() / "X"});
        update(s, Message::Refresh{});
        settle(s);
      }
      const fs::path item = t.root() / "X" / "A" / "B";
      update(s, Message::NavigateTo{t.root() / "X" / "A"});
      ASSERT_FALSE(s.scan_rx) << "A is shown from a tree held";
      update(s, Message::RowClicked{ItemPath(item)});
      fs::rename(t.root() / "X" / "A", t.root() / "X" / "A.old");
      fs::create_directory_symlink(t.root() / "precious", t.root() / "X" / "A");
      c.act(s, item);
      settle(s);
      std::string said = s.error_text.value_or("");
      EXPECT_NE(said.find("is no longer the folder that was shown"), std::string::npos) << said;
      EXPECT_NE(said.find(isolate_path_names((t.root() / "X" / "A").string())), std::string::npos) << said;
      EXPECT_TRUE(fs::exists(t.root() / "precious" / "B" / "keep.txt"));
      EXPECT_FALSE(fs::exists(t.root() / "precious" / "C"));
      EXPECT_TRUE(fs::exists(t.root() / "X" / "A.old" / "B" / "inside.txt"));
      EXPECT_FALSE(fs::exists(t.root() / "elsewhere" / "B"));
    }
  }
}
#endif

namespace {

// Puts a rescan that ends with one folder skipped in place of the running one: as root the
// walker is never refused a folder.
void rescan_skips_a_folder(AppState& s) {
  ASSERT_TRUE(s.scan_rx && s.scan_handle) << "the folder is scanned again";
  (*s.scan_handle)->store(true);
  // The walk it stops ends before the test goes on: a walk still running when the test program
  // ended met the parallel pool being torn down, and the exit aborted.
  Receiver<ScanEvent> walk = std::move(*s.scan_rx);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && !walk.recv_timeout(std::chrono::milliseconds(100)).disconnected()) {
  }
  auto [tx, rx] = make_channel<ScanEvent>();
  s.scan_rx = std::move(rx);
  tx.send(ScanEvent{ScanEvent::DoneWithSkipped{DirNode(fs::path(s.current_path)), 1, 0x80070005, {}}});
}

}  // namespace

TEST(FileOperationFailure, StaysShownPastTheRescansNoticeAndTheExpiryUntilTheUsersNextAction) {
  struct Case {
    std::string_view name;
    // Starts an operation that fails and gives its error.
    std::function<std::string(Browsing&)> fail;
  };
  auto paste_onto_f1 = [](Browsing& b, bool cut) {
    write_text(b.t.dir("from") / "f1", "conflicting");
    b.s.selection = {b.t.root() / "from" / "f1"};
    update(b.s, cut ? Message(Message::CutSelection{}) : Message(Message::CopySelection{}));
    update(b.s, Message::PasteHere{});
    return isolate_path_names((b.view / "f1").string()) + ": " + os_error_shown(EEXIST, "File exists (os error 17)");
  };
  const Case cases[] = {
      {"permanent delete",
       [](Browsing& b) {
         b.ops->failing_removals = {b.p("mid")};
         b.s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{{b.p("big"), b.p("mid")}}};
         update(b.s, Message::ConfirmDialog{});
         return isolate_path_names(b.p("mid").string()) + ": " +
                os_error_shown(EACCES, "Permission denied (os error 13)");
       }},
      {"paste", [&](Browsing& b) { return paste_onto_f1(b, false); }},
      {"move", [&](Browsing& b) { return paste_onto_f1(b, true); }},
      {"recycle",
       [](Browsing& b) {
         b.ops->fat_items = {b.p("mid")};
         b.s.dialog = ModalDialog{ModalDialog::RecycleConfirm{{b.p("big"), b.p("mid")}}};
         update(b.s, Message::ConfirmDialog{});
         return isolate_path_names(b.p("mid").string()) +
                ": This drive is FAT32/exFAT and does not support the Recycle Bin. Use permanent delete "
                "instead.; Moved to Recycle Bin 1 items";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // The shell's recycle bin would take the item that does go.
    if (c.name == "recycle" && !private_wine_trash()) continue;
#endif
    Browsing b;
    std::string error = c.fail(b);
    tick_until(b.s, [&] { return !b.s.file_op_rx; });
    rescan_skips_a_folder(b.s);
    update(b.s, Message::Tick{});
    EXPECT_FALSE(b.s.scan_rx) << "the rescan ended";
    EXPECT_EQ(b.s.error_text, error) << "the rescan's notice does not take the failure's place";

    g_handlers_now += 6s;
    for (Message m : {Message(Message::Tick{}), Message(Message::ModifiersChanged{MOD_SHIFT}),
                      Message(Message::FileListScrolled{40}), Message(Message::WindowResized{800, 600})}) {
      update(b.s, std::move(m));
    }
    EXPECT_EQ(b.s.error_text, error) << "no expiry, and no message the user did not mean as an action";

    // The user's next action ends it and shows its own text, which expires as usual.
    b.s.selection = {b.p("f2")};
    update(b.s, Message::CopySelection{});
    EXPECT_FALSE(b.s.error_text);
    EXPECT_EQ(b.s.info_text, "Copied 1 items");
    g_handlers_now += 6s;
    update(b.s, Message::Tick{});
    EXPECT_FALSE(b.s.info_text);
  }
}

#ifndef _WIN32
// The real delete and rescan, as an unprivileged user for whom a folder of root's is closed:
// the delete fails inside it and the rescan skips it.
TEST(FileOperationFailure, AnUnprivilegedUsersFailedDeleteOutlivesTheRescanThatSkipsRootsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder that the user cannot open";
  TempTree t;
  for (const char* name : {"a", "b", "c"}) t.file(std::string("view/doomed/") + name, 100);
  fs::path locked = t.dir("view/doomed/locked");
  t.file("view/doomed/locked/x", 100);
  ASSERT_EQ(::chown(t.root().c_str(), NOBODY, NOBODY), 0);
  for (const auto& e : fs::recursive_directory_iterator(t.root())) {
    if (e.path().native().starts_with(locked.native())) continue;
    ASSERT_EQ(::lchown(e.path().c_str(), NOBODY, NOBODY), 0);
  }
  ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
  const fs::path view = t.root() / "view";

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    become_unprivileged();
    AppState s = make_test_state(t, view.string());
    update(s, Message::Refresh{});
    settle(s);
    s.selection = {view / "doomed"};
    update(s, Message::DeleteSelectionPermanently{});
    update(s, Message::ConfirmDialog{});
    settle(s);
    ASSERT_TRUE(s.error_text) << "the delete's failure is shown; info: " << s.info_text.value_or("none");
    EXPECT_NE(s.error_text->find("Permission denied"), std::string::npos) << *s.error_text;
    EXPECT_FALSE(s.info_text) << "the rescan's notice of the skipped folder is not shown instead";
    ASSERT_TRUE(s.scan_tree);
    EXPECT_EQ(s.scan_tree->children.size(), 1u) << "the folder that could not go is listed";
  });
  EXPECT_TRUE(fs::exists(locked / "x"));
  for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(fs::exists(view / "doomed" / name)) << name;
}
#endif

TEST(Rename, ConfirmRenamesOnDiskRefusesBadNamesAndNeverReplaces) {
  Browsing b;
  write_text(b.p("f1"), "one");
  write_text(b.p("f2"), "two");
  struct Case {
    const char* name;
    const char* input;
    std::optional<std::string> error;
  };
  // Errors name the item: the one holding the name for a conflict, else the one renamed.
  auto about = [&](const char* item, std::string_view reason) {
    return isolate_path_names(display_path(b.p(item))) + ": " + std::string(reason);
  };
#ifdef _WIN32
  const UiTexts& words = ui_texts(Language::English);
  const std::string separator = about("f1", words.name_reserved_character);
  const std::string parent = about("f1", words.name_trailing_dot_or_space);
#else
  const std::string separator = about("f1", "Invalid argument (os error 22)");
  const std::string parent = separator;
#endif
  const Case cases[] = {
      {"blank name only closes the box", "   ", std::nullopt},
      {"existing name", "f2", about("f2", os_error_shown(EEXIST, "File exists (os error 17)"))},
      {"separator", "small/f1", separator},
      {"parent", "..", parent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.s.error_text.reset();
    update(b.s, Message::StartRename{b.p("f1"), "f1"});
    update(b.s, Message::RenameInputChanged{c.input});
    update(b.s, Message::ConfirmRename{});
    EXPECT_FALSE(b.s.rename_target);
    EXPECT_EQ(b.s.error_text, c.error);
    EXPECT_FALSE(b.s.scan_rx);
    EXPECT_EQ(b.s.rename_input, c.input) << "the input keeps its text";
  }
  EXPECT_EQ(read_text(b.p("f1")), "one");
  EXPECT_EQ(read_text(b.p("f2")), "two");

  update(b.s, Message::StartRename{b.p("f1"), "f1"});
  update(b.s, Message::RenameInputChanged{"  renamed.txt "});
  update(b.s, Message::ConfirmRename{});
  EXPECT_EQ(read_text(b.p("renamed.txt")), "one");
  ASSERT_TRUE(b.s.scan_rx);
  settle(b.s);

  update(b.s, Message::StartRename{b.p("f2"), "f2"});
  update(b.s, Message::CancelRename{});
  EXPECT_FALSE(b.s.rename_target);
  EXPECT_EQ(b.s.rename_input, "");
}

// F2 or the context menu's Rename, then Enter on the name as it was filled: the box closes,
// the item keeps its name and bytes, and nothing is reported or rescanned. A name that is not
// UTF-8 fills the box with its bytes' visible forms, by either way in.
TEST(Rename, ABoxConfirmedAsItWasChangesNothing) {
  Browsing b;
  std::vector<std::string> names = {"f1", "with space.txt"};
#ifndef _WIN32
  names.push_back("odd\xff.txt");
#endif
  for (const std::string& name : names) {
    const fs::path item = b.view / path_from_utf8(name);
    write_text(item, "bytes of " + name);
  }
  auto listing = [&] {
    std::set<fs::path> out;
    for (const auto& e : fs::directory_iterator(b.view)) out.insert(e.path());
    return out;
  };
  const auto before = listing();
  struct Way {
    const char* name;
    std::function<void(const fs::path&)> open;
  };
  const Way ways[] = {
      {"F2", [&](const fs::path& item) {
         b.s.selection = {item};
         update(b.s, Message::RenameSelected{});
       }},
      {"the context menu's Rename", [&](const fs::path& item) {
         update(b.s, Message::StartRename{item, rename_box_name(item)});
       }},
  };
  for (const Way& way : ways) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(way.name) + ": " + lossy_utf8(name));
      const fs::path item = b.view / path_from_utf8(name);
      way.open(item);
      ASSERT_EQ(b.s.rename_target, item);
      EXPECT_EQ(b.s.rename_input, show_hidden_characters(name));
      update(b.s, Message::ConfirmRename{});
      EXPECT_FALSE(b.s.rename_target);
      EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
      EXPECT_FALSE(b.s.scan_rx) << "nothing changed, nothing to rescan";
      EXPECT_EQ(read_text(item), "bytes of " + name);
    }
  }
  // Trimmed back to the name it has, a name is not renamed either.
  update(b.s, Message::StartRename{b.p("f1"), "f1"});
  update(b.s, Message::RenameInputChanged{" f1 "});
  update(b.s, Message::ConfirmRename{});
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_EQ(listing(), before);
}

// The rename box, a favourite's name box and the path bar show direction controls visibly
// ("<U+202E>"); what they give back is the stored text when untouched, and the control where
// its form was left when edited: never the visible form itself.
TEST(Rename, InputsShowControlsVisiblyAndActOnTheStoredName) {
  Browsing b;
  // Names are UTF-8 text, which a Windows path takes only through path_from_utf8.
  auto in_view = [&](std::string_view name) { return b.view / path_from_utf8(name); };
  struct Case {
    const char* name;
    std::string stored, typed, result;
  };
  const Case cases[] = {
      {"untouched", "a\u202Egpj.exe", "a<U+202E>gpj.exe", "a\u202Egpj.exe"},
      {"extension edited", "b\u202Egpj.exe", "b<U+202E>gpj.txt", "b\u202Egpj.txt"},
      {"control removed", "c\u202Egpj.exe", "cgpj.exe", "cgpj.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(in_view(c.stored), c.name);
    update(b.s, Message::StartRename{in_view(c.stored), c.stored});
    EXPECT_EQ(b.s.rename_input, show_hidden_characters(c.stored));
    update(b.s, Message::RenameInputChanged{c.typed});
    update(b.s, Message::ConfirmRename{});
    settle(b.s);
    EXPECT_EQ(read_text(in_view(c.result)), c.name);
    if (c.typed != c.result) {
      EXPECT_FALSE(fs::exists(in_view(c.typed))) << "nothing is named with a visible form";
    }
  }
  b.s.selection = {in_view("b\u202Egpj.txt")};
  update(b.s, Message::RenameSelected{});
  EXPECT_EQ(b.s.rename_input, "b<U+202E>gpj.txt") << "F2 shows the name as the menu's Rename does";
  update(b.s, Message::CancelRename{});

  b.s.favorites = {{"fav\u202Eetis", utf8_from_path(b.view)}};
  update(b.s, Message::StartFavoriteRename{0});
  EXPECT_EQ(b.s.favorite_name_input, "fav<U+202E>etis");
  update(b.s, Message::ConfirmFavoriteRename{});
  EXPECT_EQ(b.s.favorites[0].name, "fav\u202Eetis");

  fs::create_directory(in_view("d\u202Eir"));
  update(b.s, Message::NavigateTo{in_view("d\u202Eir")});
  settle(b.s);
  update(b.s, Message::StartPathEdit{});
  EXPECT_EQ(b.s.path_bar_text, utf8_from_path(in_view("d<U+202E>ir")));
  b.s.error_text.reset();
  update(b.s, Message::SubmitPath{});
  EXPECT_FALSE(b.s.error_text);
  EXPECT_EQ(b.s.current_path, utf8_from_path(in_view("d\u202Eir")));
}

#ifndef _WIN32
// An edit in the rename box changes only what was edited: the stored bytes before and after it
// stay, controls, bytes that are no UTF-8, white space at an end and text that spells a
// visible form out included. The bytes on disk tell.
TEST(Rename, AnEditChangesOnlyWhatWasEdited) {
  Browsing b;
  struct Case {
    const char* name;
    std::string stored, typed, result;
  };
  const Case cases[] = {
      {"a spelt-out form beside a real joiner", "k<U+000A>\u2060k.txt", "k<U+000A><U+2060>kZ.txt",
       "k<U+000A>\u2060kZ.txt"},
      {"a vertical tab at the end", "vt.txt\v", "vt2.txt<U+000B>", "vt2.txt\v"},
      {"a line feed at the start", "\nlf.txt", "<U+000A>lf2.txt", "\nlf2.txt"},
      {"a next line at the end", "nel\u0085", "nel2<U+0085>", "nel2\u0085"},
      {"a line separator at the start", "\u2028ls", "<U+2028>ls2", "\u2028ls2"},
      {"bytes that are no UTF-8", "bad\xFF\xFE.txt", "bad<0xFF><0xFE>2.txt", "bad\xFF\xFE" "2.txt"},
      {"a space at the end", "n30.txt ", "n31.txt<U+0020>", "n31.txt "},
      {"white space typed around", "ws.txt", " ws2.txt\t", "ws2.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(b.view / c.stored, c.name);
    update(b.s, Message::StartRename{b.view / c.stored, rename_box_name(b.view / c.stored)});
    EXPECT_EQ(b.s.rename_input, show_hidden_characters(c.stored));
    update(b.s, Message::RenameInputChanged{c.typed});
    update(b.s, Message::ConfirmRename{});
    EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
    settle(b.s);
    EXPECT_EQ(read_text(b.view / c.result), c.name);
    EXPECT_FALSE(fs::exists(b.view / c.stored));
  }
}

// Enter in the path bar on the path as it shows opens exactly the folder shown, never a twin
// that differs in a line feed at its end or in a byte that is no UTF-8; and a separator typed
// after such a name keeps its bytes.
TEST(PathBar, EnterOpensExactlyTheFolderShown) {
  Browsing b;
  for (const char* name : {"dir\n", "dir", "dbad\xFF", "dbad\xEF\xBF\xBD"}) b.t.file(std::string("view/") + name + "/x", 10);
  for (auto [name, shown] : {std::pair{"dir\n", "dir<U+000A>"}, std::pair{"dbad\xFF", "dbad<0xFF>"}}) {
    SCOPED_TRACE(shown);
    const fs::path folder = b.view / name;
    update(b.s, Message::NavigateTo{folder});
    settle(b.s);
    for (const std::string& end : {std::string(), std::string("/")}) {
      update(b.s, Message::StartPathEdit{});
      EXPECT_EQ(b.s.path_bar_text, (b.view / shown).string());
      update(b.s, Message::PathInputChanged{b.s.path_bar_text + end});
      b.s.node_cache.clear();  // scanned again: the scan reads the folder the text names
      update(b.s, Message::SubmitPath{});
      EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
      EXPECT_EQ(b.s.current_path, folder.string() + end);
      settle(b.s);
      ASSERT_TRUE(b.s.scan_tree);
      EXPECT_TRUE(paths_equal(b.s.scan_tree->path(), folder)) << lossy_utf8(b.s.scan_tree->path().string());
    }
  }
}
#endif

#ifdef _WIN32
// A Windows name may hold a UTF-16 surrogate left unpaired. Beside its twin named with U+FFFD it
// is listed by its own text, and an edit in the rename box and a delete reach it, never the twin.
TEST(Rename, AnUnpairedSurrogateNameIsReachedNotItsTwin) {
  Browsing b;
  const fs::path lone = b.view / std::wstring(L"s\xD800.txt");
  const fs::path twin = b.view / std::wstring(L"s\uFFFD.txt");
  write_text(lone, "lone");
  write_text(twin, "twin");
  if (read_text(lone) != "lone") SKIP_UNDER_WINE(WINE_HOLDS_NO_UNPAIRED_SURROGATE);
  ASSERT_EQ(read_text(lone), "lone") << "the file system keeps both names apart";
  update(b.s, Message::Refresh{});
  settle(b.s);
  std::set<std::string> names;
  for (FileRef f : b.s.scan_tree->files) names.insert(std::string(f.name));
  EXPECT_TRUE(names.contains("s<U+D800>.txt"));
  EXPECT_TRUE(names.contains("s\uFFFD.txt"));

  update(b.s, Message::StartRename{lone, rename_box_name(lone)});
  EXPECT_EQ(b.s.rename_input, "s<U+D800>.txt");
  update(b.s, Message::RenameInputChanged{"s<U+D800>2.txt"});
  update(b.s, Message::ConfirmRename{});
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  settle(b.s);
  const fs::path renamed = b.view / std::wstring(L"s\xD800" L"2.txt");
  EXPECT_EQ(read_text(renamed), "lone");
  EXPECT_EQ(read_text(twin), "twin");

  b.s.selection = {renamed};
  update(b.s, Message::DeleteSelectionPermanently{});
  update(b.s, Message::ConfirmDialog{});
  settle(b.s);
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_FALSE(fs::exists(renamed));
  EXPECT_EQ(read_text(twin), "twin");
}
#endif

// A folder whose path is longer than the path bar edits (32,767 characters) is refused in
// plain words, the path bar left as it was; one just within it is edited.
TEST(PathBar, APathLongerThanItEditsIsRefusedClearly) {
  Browsing b;
  for (size_t length : {size_t{32'767}, size_t{32'768}}) {
    SCOPED_TRACE(length);
    b.s.editing_path = false;
    b.s.info_text.reset();
    std::string path = b.view.string();
    while (path.size() + 2 <= length) path += "/d";
    path.resize(length, 'd');
    b.s.current_path = path;
    b.s.path_bar_text = path;
    Task task = update(b.s, Message::StartPathEdit{});
    bool edited = length <= 32'767;
    EXPECT_EQ(b.s.editing_path, edited);
    EXPECT_EQ(task, edited ? Task(Task::FocusAndSelect{"path_bar_input"}) : Task::none());
    EXPECT_EQ(b.s.info_text.has_value(), !edited);
    if (!edited) {
      EXPECT_NE(b.s.info_text->find("32768 characters"), std::string::npos) << *b.s.info_text;
    }
  }
}

TEST(PathBar, EditSubmitAndLeave) {
  Browsing b;
  EXPECT_EQ(update(b.s, Message::StartPathEdit{}), Task(Task::FocusAndSelect{"path_bar_input"}));
  EXPECT_TRUE(b.s.editing_path);
  update(b.s, Message::PathInputChanged{"typed"});
  update(b.s, Message::PathInputFocusChanged{true});
  EXPECT_TRUE(b.s.editing_path);
  update(b.s, Message::PathInputFocusChanged{false});
  EXPECT_FALSE(b.s.editing_path);
  EXPECT_EQ(b.s.path_bar_text, b.view.string());

  update(b.s, Message::PathInputChanged{" \t" + b.p("big").string() + "\u3000"});
  update(b.s, Message::SubmitPath{});
  EXPECT_EQ(b.s.current_path, b.p("big").string());
  EXPECT_TRUE(b.s.scan_rx) << "a typed folder not cached under its own text is scanned";
  EXPECT_FALSE(b.s.editing_path);
  settle(b.s);
  EXPECT_EQ(b.s.scan_tree->path(), b.p("big"));
}

// A path that names no folder, typed or kept as a favourite: reported, nothing scanned or
// cached, the folder on screen stays current.
TEST(PathBar, APathThatNamesNoFolderLeavesTheShownFolderCurrent) {
  const std::string missing = (fs::path("view") / "nope").string();
  const std::string file = (fs::path("view") / "f1").string();
  auto typed = [](Browsing& b, const std::string& path) {
    update(b.s, Message::StartPathEdit{});
    update(b.s, Message::PathInputChanged{" " + path + " "});
    update(b.s, Message::SubmitPath{});
  };
  auto favourite = [](Browsing& b, const std::string& path) {
    b.s.favorites = {{"Gone", path}};
    update(b.s, Message::OpenFavorite{0});
  };
  struct Case {
    std::string_view name;
    const std::string& target;
    std::function<void(Browsing&, const std::string&)> go;
    std::string_view error;
  };
  const Case cases[] = {
      {"a missing path typed in the path bar", missing, typed, "Path not found:"},
      {"a favourite of a folder that is gone", missing, favourite, "Path not found:"},
      {"a file typed in the path bar", file, typed, "This is a file, not a folder:"},
      {"a favourite whose folder is now a file", file, favourite, "This is a file, not a folder:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Browsing b;
    const std::string shown_path = b.view.string();
    const std::string target = (b.t.root() / c.target).string();
    const auto shown = b.s.scan_tree;
    const auto cached = b.s.node_cache;
    auto crumb_paths = [](const std::string& text) {
      std::vector<std::string> out;
      for (const Crumb& crumb : path_crumbs(text)) out.push_back(crumb.path);
      return out;
    };
    const auto crumbs = crumb_paths(b.s.path_bar_text);
    c.go(b, target);
    EXPECT_EQ(b.s.error_text, std::string(c.error) + " " + isolate_path_names(target));
    EXPECT_FALSE(b.s.info_text);
    EXPECT_FALSE(b.s.editing_path);
    EXPECT_EQ(b.s.current_path, shown_path);
    EXPECT_EQ(b.s.path_bar_text, shown_path);
    EXPECT_EQ(crumb_paths(b.s.path_bar_text), crumbs) << "the crumbs stay on the folder shown";
    EXPECT_EQ(b.s.scan_tree, shown);
    EXPECT_FALSE(b.s.scan_rx) << "nothing is scanned";
    EXPECT_FALSE(b.s.progress_text);
    EXPECT_EQ(b.s.node_cache, cached) << "nothing is cached";

    // Refresh scans the folder on screen again, not the path that was refused.
    b.t.file("view/new", 7);
    update(b.s, Message::Refresh{});
    EXPECT_TRUE(b.s.scan_rx);
    settle(b.s);
    ASSERT_TRUE(b.s.scan_tree);
    EXPECT_EQ(b.s.scan_tree->path(), b.view);
    EXPECT_EQ(b.s.scan_tree->total_size, 6607u);
  }
  // In every language, with the path after it.
  Browsing b;
  const std::string target = (b.t.root() / file).string();
  for (Language lang : ALL_LANGUAGES) {
    SCOPED_TRACE(std::string(language_code(lang)));
    b.s.language = lang;
    update(b.s, Message::PathInputChanged{target});
    update(b.s, Message::SubmitPath{});
    EXPECT_EQ(b.s.error_text, std::string(ui_texts(lang).path_not_folder) + " " + isolate_path_names(target));
    EXPECT_FALSE(b.s.scan_rx);
  }
}

#ifdef _WIN32
// A folder typed with "/" or a lower-case drive letter (in the path bar or as a favourite) is
// kept with "\" and the drive list's letter: its crumbs, the drive it lies on, Up and the cache
// key all see one form. A drive without its backslash is its root, not the current folder on
// that drive.
TEST(PathBar, WindowsTypedPathsTakeTheShownForm) {
  struct Case {
    std::string_view name;
    std::function<void(Browsing&, const std::string&)> go;
  };
  const Case cases[] = {
      {"typed in the path bar",
       [](Browsing& b, const std::string& text) {
         update(b.s, Message::StartPathEdit{});
         update(b.s, Message::PathInputChanged{text});
         update(b.s, Message::SubmitPath{});
       }},
      {"a favourite", [](Browsing& b, const std::string& text) {
         b.s.favorites = {{"Typed", text}};
         update(b.s, Message::OpenFavorite{0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Browsing b;
    const std::string view = display_path(b.view);
    const std::string big = view + "\\big";
    std::string slashed = big;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    c.go(b, slashed);
    EXPECT_EQ(b.s.current_path, big);
    EXPECT_EQ(b.s.path_bar_text, big);
    settle(b.s);
    EXPECT_EQ(path_crumbs(b.s.path_bar_text).back(), (Crumb{"big", big}));
    const std::vector<DriveInfo> drives = {{big.substr(0, 3), 1, 1}};
    EXPECT_EQ(highlighted_drive(drives, b.s.current_path), 0u);
    for (const auto& [key, node] : b.s.node_cache) EXPECT_EQ(key.find('/'), std::string::npos) << key;
    update(b.s, Message::GoUp{});
    EXPECT_EQ(b.s.current_path, view);
    EXPECT_FALSE(b.s.scan_rx) << "Up from the typed folder finds the scanned one";

    // The drive letter in lower case, or the drive without its backslash, names the same
    // folder: one text, its drive's card lit, one cache key and no second scan.
    std::string lowered = big;
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    for (const std::string& typed : {lowered, big.substr(0, 2) + big.substr(3)}) {
      SCOPED_TRACE(typed);
      c.go(b, typed);
      EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
      EXPECT_EQ(b.s.current_path, big);
      EXPECT_EQ(b.s.path_bar_text, big);
      EXPECT_EQ(path_crumbs(b.s.path_bar_text).front(), (Crumb{big.substr(0, 2), big.substr(0, 3)}));
      EXPECT_EQ(highlighted_drive(drives, b.s.current_path), 0u);
      EXPECT_FALSE(b.s.scan_rx) << "the folder is shown from the tree held under its one text";
      update(b.s, Message::GoUp{});
    }
    for (const auto& [key, node] : b.s.node_cache) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(key[0]))) << key;

    // "C:" alone means the drive's root. Its scan is not waited for.
    const std::string drive = view.substr(0, 2);
    c.go(b, drive);
    EXPECT_EQ(b.s.current_path, drive + "\\");
    EXPECT_EQ(path_crumbs(b.s.path_bar_text), (std::vector<Crumb>{{drive, drive + "\\"}}));
    update(b.s, Message::CancelScan{});
    settle(b.s);
  }
}
#endif

TEST(PathBar, SubmitOpensCachedAndScansNew) {
  Browsing b;
  b.s.selection = {b.p("f1")};
  b.s.path_bar_text = b.view.string();
  update(b.s, Message::SubmitPath{});
  EXPECT_FALSE(b.s.scan_rx) << "the scanned folder is shown from the cache";
  EXPECT_TRUE(b.s.selection.empty());

}

TEST(OpenItem, FoldersAreEnteredAndFilesHandedToTheDesktop) {
  Browsing b;
  update(b.s, Message::OpenItem{b.p("mid")});
  EXPECT_EQ(b.s.current_path, b.p("mid").string());
  update(b.s, Message::OpenItem{b.p("f1")});
  ASSERT_TRUE(b.ops->wait_for_calls(1));
  EXPECT_EQ(b.ops->opened(), std::vector<std::string>{display_path(b.p("f1"))});
}

// A chain of 40 folders of 120 bytes below view/`top`, with a file at the bottom, whose deepest
// path passes the system's limit of 4,096 bytes: the disk cannot tell what it is, so only the
// tree can. On Linux one name holds bytes that are not UTF-8, which the tree shows otherwise
// than it stores, unless `plain`. `bottom`, where given, is left holding the deepest folder open.
fs::path make_deep_chain(const Browsing& b, OpenFolder* bottom = nullptr, const char* top = "deep",
                         [[maybe_unused]] bool plain = false) {
  OpenFolder folder(b.t.dir(std::string("view/") + top));
  fs::path path = b.p(top);
  for (int level = 0; level < 40; ++level) {
    std::string name(120, 'd');
#ifndef _WIN32
    if (level == 20 && !plain) name += "\xff\xfe";
#endif
    folder = folder.make_folder(name);
    path /= name;
  }
  folder.make_file("bottom.txt", 10);
  if (bottom != nullptr) *bottom = std::move(folder);
  return path;
}

// F5 on a folder past the system's path limit reads it again, reached from the root of the
// held tree by its names, and shows what is there now; a folder gone since, or reached through
// a link now, is said to be missing and nothing of what lies elsewhere is shown. (Windows opens
// a path this long whole and examines it first, as any other; under Wine its host cannot.)
#ifndef _WIN32
TEST(Refresh, AFolderPastThePathLimitIsReadAgainFromItsTreeOrSaidToBeGone) {
  const std::string not_found(ui_texts(Language::English).path_not_found);
  Browsing b;
  OpenFolder bottom(b.view);
  fs::path deep = make_deep_chain(b, &bottom);
  ASSERT_GT(deep.native().size(), 4'096u);
  update(b.s, Message::Refresh{});
  settle(b.s);
  update(b.s, Message::OpenItem{deep});
  ASSERT_EQ(b.s.current_path, utf8_from_path(deep));

  bottom.make_file("added.txt", 7);
  update(b.s, Message::Refresh{});
  settle(b.s);
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_EQ(b.s.current_path, utf8_from_path(deep));
  ASSERT_TRUE(b.s.scan_tree);
  EXPECT_EQ(place_text(b.s.scan_tree->place()), utf8_from_path(deep));
  EXPECT_EQ(b.s.scan_tree->total_size, 17u) << "the file added since is read";
  EXPECT_EQ(b.s.scan_tree->files.size(), 2u);
  // Its items are still reached from the folder the user chose.
  EXPECT_EQ(b.s.items_root({deep / "added.txt"}), b.view);
  // Read twice, from the tree read again.
  update(b.s, Message::Refresh{});
  settle(b.s);
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  ASSERT_TRUE(b.s.scan_tree);
  EXPECT_EQ(b.s.scan_tree->files.size(), 2u);

  const fs::path first = *fs::directory_iterator(b.p("deep"));
  const fs::path moved = b.p("deep") / "moved";
  struct Case {
    const char* name;
    bool link;
  };
  for (const Case c : {Case{"gone", false}, Case{"a link now leads to it", true}}) {
    SCOPED_TRACE(c.name);
    b.s.error_text.reset();
    b.s.error_pinned = false;
    fs::rename(first, moved);
    if (c.link) fs::create_directory_symlink(moved.filename(), first);
    update(b.s, Message::Refresh{});
    settle(b.s);
    ASSERT_TRUE(b.s.error_text);
    EXPECT_TRUE(b.s.error_text->starts_with(not_found)) << *b.s.error_text;
    EXPECT_EQ(b.s.current_path, utf8_from_path(deep));
    EXPECT_FALSE(b.s.scan_tree) << "nothing shown in its place";
    EXPECT_FALSE(b.s.scan_rx);
    if (c.link) fs::remove(first);
    fs::rename(moved, first);
  }
}
#endif

TEST(OpenItem, AFolderTheTreeHoldsOpensInTheListAtAnyDepthAndNothingUnknownGoesToTheDesktop) {
  Browsing b;
  fs::path deep = make_deep_chain(b);
  ASSERT_GT(deep.native().size(), 4'096u);
  update(b.s, Message::Refresh{});
  settle(b.s);
  update(b.s, Message::OpenItem{deep});
  EXPECT_EQ(b.s.current_path, deep.string()) << "entered from the tree, the disk unasked";
  EXPECT_TRUE(b.s.open_rxs.empty()) << "nothing handed to the desktop";
  EXPECT_EQ(b.s.error_pinned, false);

#ifndef _WIN32
  // A folder as deep that no held tree knows: the disk cannot say what it is, so it is
  // reported, never opened with the desktop's opener. (Windows reports such a path as missing.)
  Browsing other;
  fs::path unknown = make_deep_chain(other);
  update(other.s, Message::OpenItem{unknown});
  EXPECT_EQ(other.s.current_path, other.view.string());
  EXPECT_TRUE(other.s.open_rxs.empty()) << "nothing handed to the desktop";
  EXPECT_TRUE(other.s.error_pinned);
  // Named by the ends of its path, as a tooltip keeps them, not whole: the whole of a path
  // 100,000 folders deep is more than a line can fit in the time of a click.
  ASSERT_TRUE(other.s.error_text);
  EXPECT_NE(other.s.error_text->find("\u2026"), std::string::npos) << *other.s.error_text;
  EXPECT_LT(other.s.error_text->size(), unknown.native().size() / 2) << *other.s.error_text;
  EXPECT_NE(other.s.error_text->find(std::string(100, 'd')), std::string::npos) << "its last name";
#endif
}

// A folder past the system's path limit typed in the path bar as it shows it: the disk cannot
// examine it by name, so the held tree that holds it shows it, and nothing is scanned. A path
// that no tree holds keeps its error, and the folder shown stays current. (Windows opens such a
// path whole; under Wine its host cannot, and says it is missing.)
#ifndef _WIN32
TEST(PathBar, AFolderPastThePathLimitThatATreeHoldsIsShownWhenTyped) {
  auto submit = [](Browsing& b, const fs::path& path) {
    update(b.s, Message::StartPathEdit{});
    update(b.s, Message::PathInputChanged{show_path_characters(utf8_from_path(path))});
    update(b.s, Message::SubmitPath{});
  };
  const std::string not_found(ui_texts(Language::English).path_not_found);

  Browsing b;
  fs::path deep = make_deep_chain(b);
  ASSERT_GT(deep.native().size(), 4'096u);
  update(b.s, Message::Refresh{});
  settle(b.s);
  DirNodePtr held = b.s.held_node(utf8_from_path(deep));
  ASSERT_TRUE(held);
  submit(b, deep);
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_EQ(b.s.current_path, utf8_from_path(deep));
  EXPECT_EQ(b.s.path_bar_text, b.s.current_path);
  EXPECT_FALSE(b.s.editing_path);
  EXPECT_TRUE(b.s.scan_tree == held) << "shown from the held tree";
  EXPECT_FALSE(b.s.scan_rx) << "nothing scanned";
  ASSERT_EQ(held->files.size(), 1u);
  EXPECT_EQ(held->files[0].raw_name, "bottom.txt");

  // Below it, a folder the tree does not hold (on disk neither).
  submit(b, deep / "nope");
  ASSERT_TRUE(b.s.error_text);
  EXPECT_TRUE(b.s.error_text->starts_with(not_found)) << *b.s.error_text;
  EXPECT_EQ(b.s.current_path, utf8_from_path(deep));
  EXPECT_EQ(b.s.path_bar_text, b.s.current_path);

  // A folder as deep that is on disk but in no held tree: the disk cannot tell, so it stays
  // an error.
  Browsing other;
  fs::path unknown = make_deep_chain(other);
  submit(other, unknown);
  ASSERT_TRUE(other.s.error_text);
  EXPECT_TRUE(other.s.error_text->starts_with(not_found)) << *other.s.error_text;
  EXPECT_EQ(other.s.current_path, other.view.string());
  EXPECT_FALSE(other.s.scan_rx);
}
#endif

TEST(ContextMenu, OpensAtTheCursorRestoresTheListScrollAndActsOnItsTarget) {
  Browsing b;
  CURSOR_POS.x = 120;
  CURSOR_POS.y = -7;
  b.s.stats_tab = FilesSubview::Categories;
  b.s.category_scroll_y = 340;
  EXPECT_EQ(update(b.s, Message::ShowContextMenu{b.p("big")}),
            Task(Task::ScrollTo{"category_stats_detail_scroll", 340}));
  EXPECT_EQ(b.s.context_menu, b.p("big"));
  EXPECT_EQ(b.s.context_menu_pos, (std::pair<float, float>{120, -7}));
  b.s.stats_tab = FilesSubview::Explorer;
  b.s.list_scroll_y = 52;
  EXPECT_EQ(update(b.s, Message::CloseContextMenu{}), Task(Task::ScrollTo{"browse_resource_list_scroll_y", 52}));

  // Remove from Favorites acts on the menu's target, not on the current folder.
  b.s.favorites = {{"View", b.view.string()}, {"Big", b.p("big").string() + "/"}, {"Mid", b.p("mid").string()}};
  update(b.s, Message::ShowContextMenu{b.p("big")});
  update(b.s, Message::ContextMenuAction{MENU_REMOVE_FAVORITE});
  EXPECT_FALSE(b.s.context_menu);
  EXPECT_EQ(b.s.favorites, (std::vector<Favorite>{{"View", b.view.string()}, {"Mid", b.p("mid").string()}}));
  finish_settings_writes(b.s);
  EXPECT_EQ(load_favorites(b.s.data_dir), b.s.favorites);

  b.s.selection.clear();
  update(b.s, Message::ContextMenuAction{MENU_SHOW_IN_EXPLORER});
  // A right press outside the selection selects its row, inside it keeps the selection.
  b.s.selection = {b.p("f2")};
  update(b.s, Message::ShowContextMenu{b.p("big")});
  EXPECT_EQ(b.s.selection, b.set_of({"big"}));
  EXPECT_EQ(b.s.details_path, b.p("big").string());
  b.s.selection = {b.p("f2"), b.p("big")};
  update(b.s, Message::ShowContextMenu{b.p("f2")});
  EXPECT_EQ(b.s.selection, b.set_of({"f2", "big"}));
  b.s.selection = {b.p("f2")};
  update(b.s, Message::ContextMenuAction{MENU_SHOW_IN_EXPLORER});
  ASSERT_TRUE(b.ops->wait_for_calls(1));
  EXPECT_EQ(b.ops->shown(), std::vector<std::string>{file_url(b.p("f2"))})
      << "the selection is shown, and an empty selection showed nothing";
}

// A Shift+click range is held by the shown folder's rows: under the menu it follows a rename of
// one of them, and once the folder is read again the rest are found again in the new list.
TEST(ContextMenu, ARangeFollowsARenameIntoTheFolderReadAgain) {
  Browsing b;
  update(b.s, Message::RowClicked{b.p("small")});
  update(b.s, Message::ModifiersChanged{MOD_SHIFT});
  update(b.s, Message::RowClicked{b.p("f2")});
  update(b.s, Message::ModifiersChanged{0});
  EXPECT_EQ(b.s.selection, b.set_of({"small", "f1", "f2"}));
  update(b.s, Message::ShowContextMenu{b.p("f1")});
  update(b.s, Message::StartRename{b.p("f1"), "f1"});
  update(b.s, Message::RenameInputChanged{"g1"});
  update(b.s, Message::ConfirmRename{});
  settle(b.s);
  EXPECT_EQ(b.s.selection, b.set_of({"small", "g1", "f2"}));
  ASSERT_EQ(b.s.selection.by_entry().size(), 1u);
  EXPECT_EQ(b.s.selection.by_entry().begin()->first, b.s.scan_tree.get()) << "held by the new list's rows";
  update(b.s, Message::CopySelection{});
  EXPECT_EQ(b.s.clipboard.items.as_set(), b.set_of({"small", "g1", "f2"}));
}

// The menu left open under the rename box acts on the item under its new name: its target, and
// the selection its Copy, Cut and Delete take, follow the rename; the rest of the selection
// stays.
TEST(ContextMenu, FollowsItsItemThroughARename) {
  Browsing b;
  b.s.selection = {b.p("f1"), b.p("f2")};
  update(b.s, Message::ShowContextMenu{b.p("f1")});
  update(b.s, Message::StartRename{b.p("f1"), "f1"});
  update(b.s, Message::RenameInputChanged{"g1"});
  update(b.s, Message::ConfirmRename{});
  settle(b.s);
  ASSERT_TRUE(fs::exists(b.p("g1")));
  EXPECT_EQ(b.s.context_menu, b.p("g1"));
  EXPECT_EQ(b.s.selection, b.set_of({"g1", "f2"}));

  update(b.s, Message::CopySelection{});
  EXPECT_EQ(b.s.clipboard.items.as_set(), b.set_of({"g1", "f2"}));
  update(b.s, Message::DeleteSelectionPermanently{});
  ASSERT_TRUE(b.s.dialog);
  const auto* confirm = std::get_if<ModalDialog::PermanentDeleteConfirm>(&b.s.dialog->kind);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->items.as_set(), b.set_of({"g1", "f2"}));
  update(b.s, Message::ConfirmDialog{});
  settle(b.s);
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_FALSE(fs::exists(b.p("g1")));
  EXPECT_FALSE(fs::exists(b.p("f2")));

  // Without a menu the rescan leaves nothing selected, as after any rename.
  b.s.selection = {b.p("f1"), b.p("big")};
  b.t.file("view/f1", 5);
  update(b.s, Message::StartRename{b.p("f1"), "f1"});
  update(b.s, Message::RenameInputChanged{"h1"});
  update(b.s, Message::ConfirmRename{});
  settle(b.s);
  EXPECT_TRUE(b.s.selection.empty());
}

TEST(ContextMenu, OpeningAsksOnceWhetherTheTargetIsAFolder) {
  Browsing b;
  struct Case {
    const char* name;
    fs::path target;
    bool folder;
  };
  const Case cases[] = {{"a folder", b.p("big"), true},
                        {"a file", b.p("f1"), false},
                        {"nothing on disk", b.p("gone"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.s.context_menu_folder = !c.folder;
    update(b.s, Message::ShowContextMenu{c.target});
    EXPECT_EQ(b.s.context_menu_folder, c.folder);
  }
}

// Past the path limit the disk cannot be asked by name: a folder the held tree knows still has
// the favourite entry, and the favourite is kept in the file and opens the folder later. One
// whose path the file cannot hold is refused, saying why. (Windows asks the disk about a path
// this long, as about any other; under Wine its host cannot answer.)
#ifndef _WIN32
TEST(ContextMenu, AFolderPastThePathLimitThatTheTreeKnowsCanBecomeAFavourite) {
  Browsing b;
  const fs::path deep = make_deep_chain(b, nullptr, "plain", true);
  const fs::path odd = make_deep_chain(b);
  ASSERT_GT(deep.native().size(), 4'096u);
  update(b.s, Message::Refresh{});
  settle(b.s);
  struct Case {
    const char* name;
    fs::path target;
    bool folder;
  };
  const Case cases[] = {{"a folder the tree knows", deep, true},
                        {"a file", deep / "bottom.txt", false},
                        {"nothing the tree knows", deep / "gone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.s.context_menu_folder = !c.folder;
    update(b.s, Message::ShowContextMenu{c.target});
    EXPECT_EQ(b.s.context_menu_folder, c.folder);
  }

  update(b.s, Message::ShowContextMenu{deep});
  update(b.s, Message::AddFavorite{deep});
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  ASSERT_EQ(b.s.favorites.size(), 1u);
  EXPECT_EQ(b.s.favorites[0], (Favorite{std::string(120, 'd'), deep.string()}));
  finish_settings_writes(b.s);
  EXPECT_EQ(load_favorites(b.s.data_dir), b.s.favorites) << "read back whole";

  update(b.s, Message::OpenFavorite{0});
  EXPECT_FALSE(b.s.error_text) << *b.s.error_text;
  EXPECT_EQ(b.s.current_path, deep.string());
  ASSERT_TRUE(b.s.scan_tree);
  EXPECT_EQ(b.s.scan_tree->files.size(), 1u);

  // A name that is not UTF-8 on the way: the file, which is read as UTF-8 text, cannot hold it.
  update(b.s, Message::ShowContextMenu{odd});
  EXPECT_TRUE(b.s.context_menu_folder);
  update(b.s, Message::AddFavorite{odd});
  EXPECT_EQ(b.s.error_text, "A favourite's path must be valid UTF-8 text.");
  EXPECT_EQ(b.s.favorites.size(), 1u);
  finish_settings_writes(b.s);
  EXPECT_EQ(load_favorites(b.s.data_dir), b.s.favorites);
}
#endif

TEST(ContextMenu, CopyAndCutWithNothingSelectedSayWhyOnlyFromTheMenu) {
  Browsing b;
  for (Message m : {Message(Message::CopySelection{}), Message(Message::CutSelection{})}) {
    b.s.info_text.reset();
    b.s.context_menu.reset();
    update(b.s, m);
    EXPECT_FALSE(b.s.info_text) << "the keys stay silent";
    b.s.context_menu = b.p("big");
    update(b.s, m);
    EXPECT_EQ(b.s.info_text, "Nothing is selected");
    EXPECT_EQ(b.s.clipboard.mode, ClipboardMode::Empty);
  }
}

TEST(Dialogs, ShowReplaceConfirmAndClose) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  update(s, Message::ShowDialog{ModalDialog{ModalDialog::CleanConfirm{.total_size = 42}}});
  update(s, Message::RequestExit{});
  EXPECT_EQ(s.dialog, ModalDialog{ModalDialog::ExitConfirm{}});
  EXPECT_EQ(update(s, Message::ConfirmDialog{}), Task(Task::Exit{}));
  EXPECT_FALSE(s.dialog);
  EXPECT_TRUE(update(s, Message::ConfirmDialog{}).is_none());
  update(s, Message::ShowDialog{ModalDialog{ModalDialog::ExitConfirm{}}});
  update(s, Message::CloseDialog{});
  EXPECT_FALSE(s.dialog);
}

TEST(Favorites, AddRenameRemoveAndOpenAreSaved) {
  TempTree t;
  auto docs = t.dir("docs");
  AppState s = make_state(t, t.root().string());
  uint64_t sidebar = s.sidebar_version;
  // A root has no name of its own: it is named by its path.
#ifdef _WIN32
  const Favorite root{"C:\\", "C:\\"};
#else
  const Favorite root{"/", "/"};
#endif
  update(s, Message::AddFavorite{docs});
  update(s, Message::AddFavorite{docs});  // no duplicate check
  update(s, Message::AddFavorite{root.path});
  EXPECT_EQ(s.favorites, (std::vector<Favorite>{{"docs", docs.string()}, {"docs", docs.string()}, root}));
  EXPECT_EQ(s.sidebar_version, sidebar + 3);

  EXPECT_EQ(update(s, Message::StartFavoriteRename{1}), Task(Task::FocusAndSelect{"favorite_name_input"}))
      << "the name box takes the keys at once";
  EXPECT_EQ(s.renaming_favorite, 1u);
  EXPECT_EQ(s.favorite_name_input, "docs");
  update(s, Message::FavoriteNameChanged{"  Documents "});
  update(s, Message::ConfirmFavoriteRename{});
  EXPECT_EQ(s.favorites[1].name, "Documents");
  EXPECT_FALSE(s.renaming_favorite);
  EXPECT_EQ(s.favorite_name_input, "");

  update(s, Message::StartFavoriteRename{0});
  update(s, Message::FavoriteNameChanged{"   "});
  update(s, Message::ConfirmFavoriteRename{});
  EXPECT_EQ(s.favorites[0].name, "docs") << "a blank name changes nothing";
  update(s, Message::StartFavoriteRename{0});
  update(s, Message::CancelFavoriteRename{});
  EXPECT_FALSE(s.renaming_favorite);

  update(s, Message::RemoveFavorite{0});
  update(s, Message::RemoveFavorite{9});
  EXPECT_EQ(s.favorites, (std::vector<Favorite>{{"Documents", docs.string()}, root}));
  finish_settings_writes(s);
  EXPECT_EQ(load_favorites(s.data_dir), s.favorites);

  update(s, Message::OpenFavorite{7});
  EXPECT_EQ(s.current_path, t.root().string());
  update(s, Message::OpenFavorite{0});
  EXPECT_EQ(s.current_path, docs.string());
  settle(s);
}

// A favourite's rename stays with that favourite: removing another one moves it up with the
// list, removing it ends the rename. The file then differs from before by the removal alone.
TEST(Favorites, ARenameStaysWithItsFavoriteThroughRemovals) {
  struct Case {
    const char* name;
    std::function<void(AppState&, const std::vector<fs::path>&)> remove;
    std::vector<size_t> kept;  // of sub0, sub1, sub2
  };
  auto button = [](size_t i) {
    return [i](AppState& s, const std::vector<fs::path>&) { update(s, Message::RemoveFavorite{i}); };
  };
  auto menu = [](size_t i) {
    return [i](AppState& s, const std::vector<fs::path>& subs) {
      update(s, Message::ShowContextMenu{subs[i]});
      update(s, Message::ContextMenuAction{MENU_REMOVE_FAVORITE});
    };
  };
  const Case cases[] = {
      {"its own remove button", button(1), {0, 2}},
      {"the menu on its own folder", menu(1), {0, 2}},
      {"an earlier one's remove button", button(0), {1, 2}},
      {"the menu on an earlier one's folder", menu(0), {1, 2}},
      {"a later one's remove button", button(2), {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_state(t, t.root().string());
    std::vector<fs::path> subs;
    for (const char* name : {"sub0", "sub1", "sub2"}) {
      subs.push_back(t.dir(name));
      update(s, Message::AddFavorite{subs.back()});
    }
    update(s, Message::StartFavoriteRename{1});
    update(s, Message::FavoriteNameChanged{"RENAMED"});
    const uint64_t sidebar = s.sidebar_version;
    c.remove(s, subs);
    EXPECT_GT(s.sidebar_version, sidebar);
    auto at = std::find(c.kept.begin(), c.kept.end(), 1u);
    const bool renamed_kept = at != c.kept.end();
    EXPECT_EQ(s.renaming_favorite,
              renamed_kept ? std::optional<size_t>(static_cast<size_t>(at - c.kept.begin())) : std::nullopt);
    update(s, Message::ConfirmFavoriteRename{});
    std::vector<Favorite> expected;
    for (size_t i : c.kept) {
      expected.push_back({i == 1 && renamed_kept ? "RENAMED" : "sub" + std::to_string(i), subs[i].string()});
    }
    EXPECT_EQ(s.favorites, expected);
    finish_settings_writes(s);
    EXPECT_EQ(load_favorites(s.data_dir), expected);
    EXPECT_FALSE(s.renaming_favorite);
  }
}

TEST(Favorites, OneTheFileCannotHoldIsRefusedAndTheOthersStaySaved) {
  TempTree t;
  auto docs = t.dir("docs");
  auto odd = t.root() / "a|path=b";  // no folder on Windows: a favourite need not exist
  AppState s = make_state(t, t.root().string());
  update(s, Message::AddFavorite{docs});
  update(s, Message::AddFavorite{odd});
  EXPECT_TRUE(s.error_text.has_value());
  ASSERT_EQ(s.favorites.size(), 1u);
  finish_settings_writes(s);

  const std::vector<Favorite> saved = s.favorites;
  struct Case {
    std::string_view name;
    std::string typed;
    std::string error;
  };
  const Case cases[] = {
      {"a bar", "Docs|x", "A favourite's name cannot contain \"|\"."},
      {"a bar and a path part", "x|path=/elsewhere", "A favourite's name cannot contain \"|\"."},
      {"a line break", "two\nlines", "A favourite's name cannot contain a line break."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.error_text.reset();
    update(s, Message::StartFavoriteRename{0});
    update(s, Message::FavoriteNameChanged{c.typed});
    update(s, Message::ConfirmFavoriteRename{});
    EXPECT_EQ(s.error_text, c.error);
    EXPECT_FALSE(s.renaming_favorite);
    EXPECT_EQ(s.favorites, saved);
    EXPECT_EQ(load_favorites(s.data_dir), saved);
  }

  // A name the file can hold comes back whole after a restart.
  update(s, Message::StartFavoriteRename{0});
  update(s, Message::FavoriteNameChanged{"Docs x ~ é"});
  update(s, Message::ConfirmFavoriteRename{});
  finish_settings_writes(s);
  AppState restarted = make_state(t, t.root().string());
  EXPECT_EQ(restarted.favorites, (std::vector<Favorite>{{"Docs x ~ é", docs.string()}}));
}
