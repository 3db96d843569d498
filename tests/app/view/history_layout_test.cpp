/*
 * Tests the history tab's helpers: root choices built from snapshot keys, the size trend, the
 * ranking of changed top-level folders and the length of their bars, the column split, signed
 * texts, and the change list of one folder. Comparisons are built by hand from DirChange and
 * FileChange rows. Their row paths always join names with "\", and comparison_full_path turns them
 * into a path of the system, undoing the escapes of names. The last tests check which paths count
 * as plain and openable. They also send OpenFile through update to a fake file system, which
 * records what would be opened.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/view/history_layout.h"
#include "app/update.h"
#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "snapshot/snapshot_names.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

using namespace std::string_literals;

// change_row takes the row path, its last name and the delta. The old and new sizes are filled in
// afterwards for the analysis-subject cases.
DirChange dir(std::string path, int64_t delta, uint64_t old_size = 0, uint64_t new_size = 0) {
  DirChange c = change_row(path, last_path_component(path), delta);
  c.old_size = old_size;
  c.new_size = new_size;
  return c;
}

// The folder is a row path, empty for a file right in the root. The name is kept apart, so it may
// itself hold "\".
FileChange file(std::string dir_path, std::string name, int64_t delta, uint64_t old_size = 0, uint64_t new_size = 0) {
  FileChange f;
  f.dir_path = kept_path(dir_path);
  f.name = std::move(name);
  f.delta = delta;
  f.old_size = old_size;
  f.new_size = new_size;
  return f;
}

// Maps the ranking's indices back to row paths, so expectations read as folder names instead of
// positions.
std::vector<std::string> ranked_paths(const SnapshotComparison& c) {
  std::vector<std::string> out;
  for (size_t i : rank_top_level_changes(c).rows) out.push_back(c.dir_changes[i].path.text());
  return out;
}

// Prefixes each path with its kind, so a folder and a file sharing one path stay distinct in the
// expectations.
std::vector<std::string> detail_paths(const SnapshotComparison& c, std::string_view folder) {
  std::vector<std::string> out;
  for (ChangeItem item : change_detail_items(c, folder).items) {
    out.push_back((item.is_dir ? "dir " : "file ") + change_item_path(c, item));
  }
  return out;
}

// A POSIX key names a path on Linux; on Windows, where only files of another system carry
// such keys, it is shown as it is.
#ifdef _WIN32
#define POSIX_KEY_SHOWN(linux_text, key) key
#else
// On Linux a key such as "_srv" is expected as the path "/srv"; on Windows the key itself is
// expected.
#define POSIX_KEY_SHOWN(linux_text, key) linux_text
#endif

}  // namespace

namespace {

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  // Reserving the final size up front avoids regrowing for the 50,000-piece paths below.
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(HistoryLayout, RootOptionsKeepEachKeyEvenWhenTwoShowTheSameText) {
  // "c" and "C" are both shown as the drive "C:\"; either can be chosen and is sent as itself.
  RootChoices choices = history_root_options({"C", "_srv", "c"}, "c", {}, {});
  ASSERT_EQ(choices.options.size(), 3u);
  EXPECT_EQ(choices.options[0], (RootOption{"C:\\", "C"}));
  EXPECT_EQ(choices.options[1], (RootOption{POSIX_KEY_SHOWN("/srv", "_srv"), "_srv"}));
  EXPECT_EQ(choices.options[2], (RootOption{"C:\\", "c"}));
  EXPECT_EQ(choices.selected, 2u);
  for (const RootOption& option : choices.options) {
    Message m = history_root_choice(option.key);
    ASSERT_TRUE(std::holds_alternative<Message::SelectSnapshotKey>(m.value));
    EXPECT_EQ(std::get<Message::SelectSnapshotKey>(m.value).key, option.key);
  }

  struct Case {
    std::string_view name;
    std::vector<std::string> keys;
    std::string timeline_key;
    std::optional<size_t> selected;
    std::string label;
  };
  // With no keys nothing is selected and the label is empty. A chosen key that is not listed still
  // gets a label from the key, but no index. Equal keys select the first.
  const Case cases[] = {
      {"no keys, nothing chosen", {}, "", std::nullopt, ""},
      {"chosen key not listed: shown without an item", {"_a"}, "_b", std::nullopt, POSIX_KEY_SHOWN("/b", "_b")},
      {"first of equal keys", {"_a", "_a"}, "_a", 0u, POSIX_KEY_SHOWN("/a", "_a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootChoices r = history_root_options(c.keys, c.timeline_key, {}, {});
    EXPECT_EQ(r.selected, c.selected);
    EXPECT_EQ(r.selected_label, c.label);
  }
}

TEST(HistoryLayout, TrendPointsSkipUnknownSizesAndRunOldestFirst) {
  // The sizes run parallel to the list, and z has none. b has size 0, so both are dropped. The
  // remaining points sort by time, and the two at 100 keep list order: (100,10), (100,11),
  // (300,30).
  std::vector<SnapshotListEntry> list = {{300, "c"}, {100, "a"}, {200, "b"}, {100, "a2"}, {50, "z"}};
  EXPECT_EQ(history_trend_points(list, {30, 10, 0, 11}),
            (std::vector<TrendPoint>{{100, 10}, {100, 11}, {300, 30}}))
      << "size 0 and entries without a size are left out; equal times keep list order";
  EXPECT_TRUE(history_trend_points(list, {}).empty());
}

TEST(HistoryLayout, RankingTakesChangedTopLevelFoldersFromLargestGrowthToLargestShrink) {
  SnapshotComparison c;
  // Only top-level paths with a nonzero delta rank, from most growth to most shrink. a and d tie
  // at 5 and keep list order. The minimum int64 delta ranks last, and its magnitude 2^63 is only
  // held by the unsigned max_magnitude.
  c.dir_changes = {dir("a", 5),       dir("a\\deep", 900), dir("b", -20), dir("same", 0),
                   dir("c", 40),      dir("gone", -40),    dir("d", 5),   dir("e", std::numeric_limits<int64_t>::min())};
  EXPECT_EQ(ranked_paths(c), (std::vector<std::string>{"c", "a", "d", "b", "gone", "e"}));
  EXPECT_EQ(rank_top_level_changes(c).max_magnitude, uint64_t{1} << 63);

  SnapshotComparison none;
  // x is unchanged and only its subfolder changed, so nothing ranks and the maximum stays 0.
  none.dir_changes = {dir("x", 0), dir("x\\y", 7)};
  ChangeRanking empty = rank_top_level_changes(none);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.max_magnitude, 0u);
}

TEST(HistoryLayout, DeltaBarLength) {
  struct Case {
    std::string_view name;
    int64_t delta;
    uint64_t max;
    float length;
  };
  // Length is |delta| / max × 50 px, with at least 2 px. So 100 of 400 gives 12.5. A zero maximum
  // divides by 1, and the result is not capped: 3 gives 150.
  const Case cases[] = {
      {"largest magnitude fills the half", 400, 400, 50},
      {"largest shrink fills the half", -400, 400, 50},
      {"proportional", 100, 400, 12.5f},
      {"tiny change still shows 2 px", 1, 1'000'000, 2},
      {"zero delta shows 2 px", 0, 0, 2},
      {"no maximum counts as 1", 3, 0, 150},
      {"most negative delta", std::numeric_limits<int64_t>::min(), uint64_t{1} << 63, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(delta_bar_length(c.delta, c.max), c.length);
  }
}

// The history column: half the window until dragged, and within the window so that both columns
// keep 360 px; the stored split is what a wide window shows.
TEST(HistoryLayout, ShownSplitKeepsBothColumnsUsable) {
  struct Case {
    float window;
    float split;
    float shown;
  };
  // A split of 0 means half the window. A stored split is kept only while the window leaves room:
  // at most window - 362 (1280 gives 918, 800 gives 438) and at least 360. At 600 px the history
  // column still gets 360, and the other column takes what is left.
  const Case cases[] = {
      {1280, 0, 640},   {1600, 0, 800},  {800, 0, 400},     {1280, 200, 360},  {1280, 1000, 918},
      {1600, 1000, 1000}, {800, 1400, 438}, {800, 200, 360}, {600, 0, 360},  // too narrow for both: history first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window << " " << c.split);
    EXPECT_FLOAT_EQ(shown_history_split(c.window, c.split), c.shown);
  }
}

TEST(HistoryLayout, SignedTexts) {
  struct Case {
    int64_t delta;
    double percent;
    std::string size, pct;
  };
  // Positives carry "+", and a zero size carries no sign while a zero percent shows "+0.0%". The
  // minimum int64 is 2^63 bytes, or 2^23 = 8388608 TB, written without overflow.
  const Case cases[] = {
      {2048, 12.34, "+2 KB", "+12.3%"},
      {-2048, -100.0, "-2 KB", "-100.0%"},
      {0, 0.0, "0 B", "+0.0%"},
      {std::numeric_limits<int64_t>::min(), -50.0, "-8388608.00 TB", "-50.0%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signed_size_text(c.delta), c.size);
    EXPECT_EQ(signed_percent_text(c.delta, c.percent), c.pct);
  }
}

TEST(HistoryLayout, RankingRowSelectedByTheFolderOrBelowIt) {
  struct Case {
    std::string_view row;
    std::optional<std::string> folder;
    bool selected;
  };
  // A row is selected by its own folder or any folder below it across a "\" boundary. "ab" is
  // neither "a" nor below it, even though it starts with "a".
  const Case cases[] = {
      {"a", std::nullopt, false}, {"a", "a", true},   {"a", "a\\b\\c", true},
      {"a", "ab", false},         {"a", "ab\\c", false}, {"ab", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranking_row_selected(c.row, c.folder), c.selected) << c.row << " / " << c.folder.value_or("-");
  }
}

TEST(HistoryLayout, ChangeDetailItemsPutFoldersBeforeFilesOnEqualMagnitude) {
  SnapshotComparison c;
  // For "top", only direct children count: top\sub\x, topper and the file in top\sub stay out. The
  // unchanged folder top\same is left out, but the zero-delta file zero.bin is listed.
  c.dir_changes = {dir("top", 100),      dir("top\\small", 10), dir("top\\same", 0),
                   dir("top\\sub", -50), dir("top\\sub\\x", 900), dir("topper", 70)};
  c.file_changes = {file("top", "f50.bin", 50), file("top", "zero.bin", 0), file("top\\sub", "other", 999),
                    file("top", "g10", -10), file("", "rootfile", 5)};
  // Sorting is by magnitude, and on equal magnitude a folder comes before a file. top\sub (-50)
  // precedes f50.bin (50), and small (10) precedes g10 (-10).
  EXPECT_EQ(detail_paths(c, "top"),
            (std::vector<std::string>{"dir top\\sub", "file top\\f50.bin", "dir top\\small", "file top\\g10",
                                      "file top\\zero.bin"}));
  EXPECT_EQ(change_detail_items(c, "top").max_magnitude, 50u);
  // Files right in the root have no folder part in their path.
  EXPECT_EQ(detail_paths(c, ""), (std::vector<std::string>{"file rootfile"}));

  SnapshotComparison zero;
  zero.file_changes = {file("d", "empty", 0)};
  // The maximum is at least 1, so bar lengths never divide by zero. A folder with no changes
  // yields no items.
  EXPECT_EQ(change_detail_items(zero, "d").max_magnitude, 1u) << "at least 1";
  EXPECT_TRUE(change_detail_items(zero, "nothing").items.empty());
}

TEST(HistoryLayout, UpButtonAndAnalysisSubject) {
  // Up is enabled only for a folder with a parent inside the comparison; a top-level folder has
  // none.
  EXPECT_FALSE(change_up_enabled("top"));
  EXPECT_TRUE(change_up_enabled("top\\sub"));

  // The folder top\sub was replaced by a file of its name; beside the folder top\a\b lies a
  // file named "a\b" (a Linux name may hold "\").
  SnapshotComparison c;
  c.dir_changes = {dir("top", 1, 10, 11), dir("top\\sub", -3, 3, 0), dir("top\\a", 1, 5, 6),
                   dir("top\\a\\b", 1, 5, 6)};
  c.file_changes = {file("top", "a.txt", 5, 0, 5), file("", "r.bin", -2, 2, 0), file("top", "sub", 7, 0, 7),
                    file("top", "a\\b", 9, 0, 9)};
  const std::string escaped = "top\\a"s + '\0' + "5Cb";
  // The file named "a\b" in top is written with an escape in place of its own "\", so its path
  // differs from the folder top\a\b.
  EXPECT_EQ(change_item_path(c, {false, 3}), escaped) << "the name's own \\ is written as folder names' are";
  // A folder and a file may share the path top\sub; the key keeps them apart by kind.
  EXPECT_EQ(change_item_key(c, {true, 1}), (ChangeRowKey{true, "top\\sub"}));
  EXPECT_EQ(change_item_key(c, {false, 2}), (ChangeRowKey{false, "top\\sub"}));
  struct Case {
    bool is_dir;
    std::string path;
    std::string name;
    uint64_t old_size, new_size;
  };
  // The subject is found by kind and exact path. The unescaped file path top\a\b and a missing
  // folder match no row, so the name falls back to the path and both sizes are 0.
  const Case cases[] = {
      {true, "top\\sub", "sub", 3, 0},
      {false, "top\\sub", "sub", 0, 7},
      {false, "top\\a.txt", "a.txt", 0, 5},
      {false, "r.bin", "r.bin", 2, 0},
      {false, escaped, "a\\b", 0, 9},
      {true, "top\\a\\b", "b", 5, 6},
      {false, "top\\a\\b", "top\\a\\b", 0, 0},
      {true, "top\\missing", "top\\missing", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE((k.is_dir ? "folder " : "file ") + k.path);
    ChangeSubject s = change_analysis_subject(c, {k.is_dir, k.path});
    EXPECT_EQ(s.name, k.name);
    EXPECT_EQ(s.old_size, k.old_size);
    EXPECT_EQ(s.new_size, k.new_size);
  }
}

TEST(HistoryLayout, ShownPathAndWhatTheLinkMayOpen) {
  // A drive root gains no second separator, and an empty row path gives the root itself. Under a
  // POSIX root, "\" between names becomes "/". A key naming no known path is joined with "\".
  EXPECT_EQ(comparison_full_path("C:\\", "Users\\me"), "C:\\Users\\me");
  EXPECT_EQ(comparison_full_path("D:\\my_stuff", "src\\old"), "D:\\my_stuff\\src\\old");
  EXPECT_EQ(comparison_full_path("D:\\my_stuff", ""), "D:\\my_stuff");
  EXPECT_EQ(comparison_full_path("d_my_stuff", "src"), "d_my_stuff\\src") << "a key that names no known path";
  EXPECT_EQ(comparison_full_path("/home/u", "docs\\old"), "/home/u/docs/old");
  EXPECT_EQ(comparison_full_path("/", "etc"), "/etc");

  TempTree t;
  t.file("dir/file.bin", 3);
  std::string dir = (t.root() / "dir").string();
  struct Case {
    std::string_view name;
    std::string text;
    bool plain;
    bool openable;
  };
  // Plain means absolute, non-empty, free of NUL and of "." or ".." names. Openable also needs an
  // existing folder within LONGEST_OPENABLE_PATH_BYTES. The long case is still plain, and ".." is
  // caught even after 50,000 names.
  const Case cases[] = {
      {"existing folder", dir, true, true},
      {"a file is no folder", dir + "/file.bin", true, false},
      {"missing folder", dir + "/nothing", true, false},
      {"relative", "dir", false, false},
      {"parent component", dir + "/../dir", false, false},
      {"dot component", dir + "/./", false, false},
      {"empty", "", false, false},
      {"embedded NUL", std::string("/tmp\0x", 6), false, false},
      {"longer than any system opens", dir + repeated("/a", LONGEST_OPENABLE_PATH_BYTES / 2), true, false},
      {"parent component deep down", dir + repeated("/a", 50'000) + "/../b", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_plain_absolute_path(c.text), c.plain);
    EXPECT_EQ(is_openable_change_folder(c.text), c.openable);
  }
}

// The path line of a deep folder is cut from a head and a tail of its row path: it must read
// as the whole path cut, whatever the root, the depth and the escapes in the names.
TEST(HistoryLayout, TheShownPathOfADeepFolderIsItsWholePathCut) {
  std::string escaped = snapshot_path_component(snapshot_name("caf\xE9")) + "\\" +
                        snapshot_path_component(snapshot_name("x\\y"));
  // Builds name\name\… with depth names, so the cut must work on row paths far longer than any
  // shown line.
  auto chain = [](std::string_view name, size_t depth) {
    std::string out(name);
    for (size_t i = 1; i < depth; ++i) (out += '\\') += name;
    return out;
  };
  struct Case {
    std::string_view name;
    std::string root;
    std::string row_path;
  };
  const Case cases[] = {
      {"short", "/home/u", "docs\\old"},
      {"empty row path", "/home/u", ""},
      {"chain under a folder", "/home/u", chain("cc", 100'000)},
      {"chain under the root", "/", chain("cc", 3'000)},
      {"chain under a drive", "C:\\", chain("dir", 5'000)},
      {"chain under a key", "d_my_stuff", chain("d", 5'000)},
      {"escaped names at both ends", "/home/u", escaped + "\\" + chain("n", 4'000) + "\\" + escaped},
      {"one long name", "/home/u", std::string(20'000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cut made from the root and row path must equal cutting the whole path. The least size
    // must never exceed the whole path's real size.
    std::string whole = comparison_full_path(c.root, c.row_path);
    EXPECT_EQ(comparison_path_cut(c.root, c.row_path, isolate_path_names),
              shown_path_cut(whole, isolate_path_names));
    EXPECT_LE(comparison_full_path_least_size(c.root, c.row_path), whole.size());
  }
  // A root ending in "/" is not doubled when joined, so the least size equals the joined path's
  // size exactly.
  EXPECT_EQ(comparison_full_path_least_size("/home/u/", "a\\bc"), std::string("/home/u/a/bc").size());
}

#ifndef _WIN32
TEST(HistoryLayout, TheLinkLeadsToFoldersWhoseNamesAreEscapedInRowPaths) {
  // Row paths write a name's own "\" and its bytes that are no UTF-8 as escapes; the link
  // must name the folder itself.
  TempTree t;
  // The key is made from the real root and turned back into a root name, so the shown path must
  // come out as the real folder.
  const std::string key = snapshot_key_for_path(t.root().string());
  struct Case {
    std::string_view name;
    std::vector<std::string> names;  // from the root down
  };
  const Case cases[] = {
      {"backslash", {"back\\slash"}},
      {"below a backslash", {"back\\slash", "in"}},
      {"Latin-1", {"caf\xE9"}},
      {"both", {"caf\xE8", "x\\y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string row_path;
    std::filesystem::path folder = t.root();
    // Each name is escaped as a snapshot stores it, while the folder on disk is created under its
    // raw name.
    for (const std::string& name : c.names) {
      if (!row_path.empty()) row_path += '\\';
      row_path += snapshot_path_component(snapshot_name(name));
      folder /= name;
    }
    std::filesystem::create_directories(folder);
    std::string shown = comparison_full_path(snapshot_root_name(key, {}, {}).text, row_path);
    EXPECT_EQ(shown, folder.string());
    EXPECT_TRUE(is_openable_change_folder(shown));
  }
}
#endif

TEST(HistoryLayout, OpenFileShowsOnlyAPlainExistingFolderInTheFileManager) {
  TempTree t;
  t.file("dir/run.sh", 3);
  AppState s = make_test_state(t, t.root().string());
  auto ops = std::make_shared<FakeFileSystemOps>();
  s.file_system = ops;
  std::string dir = (t.root() / "dir").string();
  // A file, a path through "..", a relative name and a missing folder each lead to no call. Only
  // then does the real folder get sent.
  for (std::string refused : {dir + "/run.sh", dir + "/../dir", std::string("dir"), dir + "/missing"}) {
    update(s, Message::OpenFile{refused});
  }
  update(s, Message::OpenFile{dir});
  // The open runs apart from update, so the test waits for the one recorded call. The result is
  // exactly that folder in display form, and nothing shown.
  ASSERT_TRUE(ops->wait_for_calls(1));
  EXPECT_EQ(ops->opened(), std::vector<std::string>{display_path(std::filesystem::path(dir))});
  EXPECT_TRUE(ops->shown().empty());
}
