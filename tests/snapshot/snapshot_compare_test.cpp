#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "utils/atomic_file.h"
#include "allocation_peak.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_compare.h"
#include "snapshot/snapshot_names.h"
#include "snapshot/snapshot_path_map.h"
#include "snapshot/snapshot_store.h"
#include "support/kept_text.h"
#include "support/temp_tree.h"

using namespace std::chrono_literals;

namespace {

SnapDir dir(std::string name, uint64_t size, std::optional<uint64_t> modified,
            std::vector<SnapDir> children = {}, std::vector<SnapFile> files = {}) {
  return SnapDir{std::move(name), size, modified, std::move(children), std::move(files)};
}

DailySnapshot snapshot(uint64_t total, std::vector<SnapDir> tree, std::vector<DirSizeEntry> entries = {}) {
  DailySnapshot s;
  s.drive = "c";
  s.timestamp = 1'700'000'000;
  s.total_size = total;
  s.tree = std::move(tree);
  s.entries = std::move(entries);
  return s;
}

// Old: A (B, files a b z0), Gone (g). New: A grown (B, files a grown, c new, z0), Fresh.
DailySnapshot old_snapshot() {
  return snapshot(1000, {dir("A", 600, 10, {dir("B", 100, 11)}, {{"a", 300, 1}, {"b", 50, 2}, {"z0", 0, 3}}),
                         dir("Gone", 400, 12, {}, {{"g", 400, 4}})});
}
DailySnapshot new_snapshot() {
  return snapshot(1500, {dir("A", 900, 20, {dir("B", 100, 21)}, {{"a", 350, 5}, {"c", 200, 6}, {"z0", 0, 7}}),
                         dir("Fresh", 700, 22)});
}

const DirChange* row(const SnapshotComparison& c, std::string_view path) {
  for (const auto& r : c.dir_changes) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

// A text with each NUL (the start of a name's escape) shown as "^".
std::string visible(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', '^');
  return out;
}

// Every row of a comparison as one line, in order.
std::string describe(const SnapshotComparison& c) {
  std::string out;
  auto opt = [](std::optional<uint64_t> v) { return v ? std::to_string(*v) : std::string("-"); };
  for (const DirChange& r : c.dir_changes) {
    out += "d " + visible(r.path.text()) + "|" + visible(r.name) + " " + std::to_string(r.old_size) + ">" +
           std::to_string(r.new_size) + " " + std::to_string(r.delta) + " " + std::to_string(static_cast<int>(r.delta_pct)) +
           "% " + opt(r.old_modified) + "," + opt(r.new_modified) + "\n";
  }
  for (const FileChange& f : c.file_changes) {
    out += "f " + visible(f.dir_path.text()) + "|" + visible(f.name) + " " + std::to_string(f.old_size) + ">" +
           std::to_string(f.new_size) + " " + std::to_string(f.delta) + " " + opt(f.old_modified) + "," +
           opt(f.new_modified) + "\n";
  }
  return out;
}

// The path of folder names as a comparison writes it: "|" in `names` stands between two
// names, each written as a snapshot stores it, with "\" between them.
std::string key(std::string_view names) {
  std::string out;
  for (size_t start = 0;;) {
    size_t bar = names.find('|', start);
    if (start != 0) out += '\\';
    out += snapshot_path_component(snapshot_name(names.substr(start, bar - start)));
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

// The folder rows the builder writes for `tree`: every folder down to three levels, pre-order.
std::vector<DirSizeEntry> rows_of(const std::vector<SnapDir>& tree, std::string_view above = {}, int depth = 1) {
  std::vector<DirSizeEntry> out;
  if (depth > 3) return out;
  for (const SnapDir& d : tree) {
    std::string path = above.empty() ? key(d.name) : std::string(above) + "\\" + key(d.name);
    out.push_back({path, d.size, 0});
    auto below = rows_of(d.children, path, depth + 1);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}


}  // namespace

TEST(SnapshotCompare, FolderAndFileRows) {
  SnapshotComparison c = compare_loaded_snapshots(new_snapshot(), old_snapshot());
  EXPECT_EQ(c.total_delta, 500);
  EXPECT_DOUBLE_EQ(c.total_delta_pct, 50.0);

  std::vector<DirChange> expected = {
      {20, 20, kept_path("A"), "A", 600, 900, 300, 50.0},
      {std::nullopt, 22, kept_path("Fresh"), "Fresh", 0, 700, 700, 0.0},
      {11, 21, kept_path("A\\B"), "B", 100, 100, 0, 0.0},
      {12, std::nullopt, kept_path("Gone"), "Gone", 400, 0, -400, -100.0},
  };
  expected[0].old_modified = 10;
  EXPECT_EQ(c.dir_changes, expected);

  std::vector<FileChange> files = {
      {4, std::nullopt, kept_path("Gone"), "g", 400, 0, -400},
      {std::nullopt, 6, kept_path("A"), "c", 0, 200, 200},
      {1, 5, kept_path("A"), "a", 300, 350, 50},  // equal magnitudes keep the walk's order
      {2, std::nullopt, kept_path("A"), "b", 50, 0, -50},
      {3, 7, kept_path("A"), "z0", 0, 0, 0},
  };
  EXPECT_EQ(c.file_changes, files);
}

TEST(SnapshotCompare, SameSnapshotAndReversedPicks) {
  SnapshotComparison same = compare_loaded_snapshots(old_snapshot(), old_snapshot());
  for (const auto& r : same.dir_changes) {
    EXPECT_EQ(r.delta, 0) << r.path;
    EXPECT_EQ(r.delta_pct, 0.0) << r.path;
  }
  ASSERT_EQ(same.file_changes.size(), 1u);
  EXPECT_EQ(same.file_changes[0].name, "z0");

  SnapshotComparison forward = compare_loaded_snapshots(new_snapshot(), old_snapshot());
  SnapshotComparison reversed = compare_loaded_snapshots(old_snapshot(), new_snapshot());
  EXPECT_EQ(reversed.total_delta, -forward.total_delta);
  EXPECT_EQ(row(reversed, "A")->delta, -row(forward, "A")->delta);
  EXPECT_EQ(row(reversed, "Gone")->old_size, 0u);
  EXPECT_EQ(row(reversed, "Fresh")->delta_pct, -100.0);
  EXPECT_EQ(reversed.file_changes.size(), forward.file_changes.size());
}

TEST(SnapshotCompare, LegacyEntriesOnlyAndZeroTotals) {
  DailySnapshot older = snapshot(0, {}, {{"X", 0, 1}, {"X\\Y", 10, 1}, {"x", 5, 1}});
  DailySnapshot newer = snapshot(100, {}, {{"X", 40, 1}, {"X\\Y", 30, 1}, {"Z", 7, 0}});
  SnapshotComparison c = compare_loaded_snapshots(newer, older);
  EXPECT_EQ(c.total_delta, 100);
  EXPECT_EQ(c.total_delta_pct, 0.0);
  EXPECT_TRUE(c.file_changes.empty());
  ASSERT_EQ(c.dir_changes.size(), 4u);  // "x" and "X" are different paths
  for (const auto& r : c.dir_changes) {
    EXPECT_FALSE(r.old_modified || r.new_modified) << r.path;
    EXPECT_TRUE(std::isfinite(r.delta_pct)) << r.path;
  }
  EXPECT_EQ(row(c, "X")->delta_pct, 0.0);
  EXPECT_EQ(row(c, "X\\Y")->name, "Y");
  EXPECT_EQ(row(c, "x")->new_size, 0u);
}

TEST(SnapshotCompare, TreeSizesWinOverRowsAndExtremeSizesDoNotOverflow) {
  DailySnapshot older = snapshot(UINT64_MAX, {dir("A", UINT64_MAX, std::nullopt)}, {{"A", 5, 1}});
  DailySnapshot newer = snapshot(0, {dir("A", 0, 9)}, {{"A", 7, 1}});
  SnapshotComparison c = compare_loaded_snapshots(newer, older);
  ASSERT_EQ(c.dir_changes.size(), 1u);
  EXPECT_EQ(c.dir_changes[0].old_size, UINT64_MAX);
  EXPECT_EQ(c.dir_changes[0].new_size, 0u);
  EXPECT_EQ(c.dir_changes[0].new_modified, 9u);
  EXPECT_EQ(c.dir_changes[0].delta, 1);  // the two's complement difference
  EXPECT_EQ(c.total_delta, 1);
}

TEST(SnapshotCompare, OddTreesCompareByPathText) {
  // Repeated names in one list, a name holding "\\" that spells another folder's path (and
  // stays a folder of its own), an empty name, names differing in case only, and folder rows
  // beside the tree.
  DailySnapshot older = snapshot(
      100,
      {dir("A", 10, 1, {dir("B", 4, 2, {}, {{"f", 4, 3}})}, {{"x", 1, 4}}),
       dir("A", 20, 5, {dir("C", 6, 6)}, {{"x", 2, 7}, {"y", 3, 8}}),
       dir("A\\B", 7, 9, {}, {{"g", 7, 10}}),
       dir("", 1, 11, {dir("e", 1, 12)}),
       dir("a", 2, 13)},
      {{"A", 30, 0}, {"Rows only", 9, 0}});
  DailySnapshot newer = snapshot(
      120,
      {dir("A", 25, 21, {dir("B", 5, 22, {}, {{"f", 5, 23}})}, {{"x", 2, 24}, {"z", 9, 25}}),
       dir("A\\B", 8, 26),
       dir("", 2, 27, {dir("e", 2, 28, {}, {{"h", 1, 29}})}),
       dir("a", 2, 30),
       dir("A", 1, 31)},
      {{"Rows only", 9, 0}, {"New rows", 3, 0}});
  EXPECT_EQ(describe(compare_loaded_snapshots(newer, older)),
            R"(d Rows only|Rows only 9>9 0 0% -,-
d A^5CB|A\B 7>8 1 14% 9,26
d A\B|B 4>5 1 25% 2,22
d New rows|New rows 0>3 3 0% -,-
d | 1>2 1 100% 11,27
d e|e 1>2 1 100% 12,28
d a|a 2>2 0 0% 13,30
d A|A 20>1 -19 -95% 5,31
d A\C|C 6>0 -6 -100% 6,-
f A|z 0>9 9 -,25
f A^5CB|g 7>0 -7 10,-
f A\B|f 0>5 5 -,23
f A|y 3>0 -3 8,-
f A|y 3>0 -3 8,-
f A|x 2>0 -2 7,-
f e|h 0>1 1 -,29
)");
}

TEST(SnapshotCompare, NamesHoldingABackslashAreFoldersOfTheirOwn) {
  // Linux allows "\\" in a name; the rows must still tell the folder "x\\y" from "y" in "x".
  struct Row {
    std::string path, name;
    uint64_t old_size, new_size;
    auto operator<=>(const Row&) const = default;
  };
  struct Case {
    std::string_view name;
    std::vector<SnapDir> older, newer;
    std::vector<Row> rows;  // every folder row, in any order
    std::vector<FileChange> files;
  };
  const Case cases[] = {
      {"a folder named back\\slash keeps its whole name",
       {dir("back\\slash", 10, 1, {dir("in", 4, 2)}, {{"a", 6, 3}})},
       {dir("back\\slash", 12, 1, {dir("in", 4, 2)}, {{"a", 8, 4}})},
       {{key("back\\slash"), "back\\slash", 10, 12}, {key("back\\slash|in"), "in", 4, 4}},
       {{3, 4, kept_path(key("back\\slash")), "a", 6, 8, 2}}},
      {"a new folder x\\y beside x/y is a row of its own",
       {dir("x", 50, 1, {dir("y", 50, 2, {}, {{"p\\q", 50, 3}})})},
       {dir("x", 50, 1, {dir("y", 50, 2, {}, {{"p\\q", 50, 3}})}), dir("x\\y", 100, 4, {}, {{"f", 100, 5}})},
       {{key("x"), "x", 50, 50}, {key("x|y"), "y", 50, 50}, {key("x\\y"), "x\\y", 0, 100}},
       {{std::nullopt, 5, kept_path(key("x\\y")), "f", 0, 100, 100}}},
      {"x\\y gone while x/y stays",
       {dir("x\\y", 100, 4), dir("x", 50, 1, {dir("y", 50, 2)})},
       {dir("x", 50, 1, {dir("y", 50, 2)})},
       {{key("x\\y"), "x\\y", 100, 0}, {key("x"), "x", 50, 50}, {key("x|y"), "y", 50, 50}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As the builder writes them: the tree, and the rows of its top levels beside it.
    DailySnapshot older = snapshot(0, c.older, rows_of(c.older));
    DailySnapshot newer = snapshot(0, c.newer, rows_of(c.newer));
    SnapshotComparison cmp = compare_loaded_snapshots(newer, older);
    std::vector<Row> rows;
    uint64_t top_level_bytes = 0;
    for (const DirChange& r : cmp.dir_changes) {
      rows.push_back({r.path.text(), std::string(r.name), r.old_size, r.new_size});
      if (r.path.text().find('\\') == std::string::npos) top_level_bytes += r.new_size;
    }
    std::vector<Row> expected = c.rows;
    std::ranges::sort(rows);
    std::ranges::sort(expected);
    EXPECT_EQ(rows, expected) << describe(cmp);
    uint64_t newer_bytes = 0;
    for (const SnapDir& d : c.newer) newer_bytes += d.size;
    EXPECT_EQ(top_level_bytes, newer_bytes) << "every top-level folder is a row of its own";
    EXPECT_EQ(cmp.file_changes, c.files) << describe(cmp);
  }
}

TEST(SnapshotCompare, PathsRepeatedFarApartAreOneRowWithTheLastSize) {
  // A repeated path is looked for some folders after it is read; these repeats lie further
  // apart than that, and one has a folder below it.
  std::vector<SnapDir> subs;
  for (int i = 0; i < 30; ++i) subs.push_back(dir("S" + std::to_string(i), static_cast<uint64_t>(i), 1));
  std::vector<DirSizeEntry> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({"E" + std::to_string(i), 1, 0});
  rows.push_back({"A\\S3", 99, 0});
  DailySnapshot newer = snapshot(100, {dir("A", 500, 2, subs), dir("B", 1, 3), dir("A", 7, 4, {dir("Z", 6, 5)})}, rows);
  SnapshotComparison c = compare_loaded_snapshots(newer, snapshot(0, {}));

  std::set<std::string> paths;
  for (const auto& r : c.dir_changes) EXPECT_TRUE(paths.insert(r.path.text()).second) << r.path;
  EXPECT_EQ(paths.size(), 20u + 1 + 30 + 1 + 1);  // E0..E19, A, A\S0..A\S29, B, A\Z
  EXPECT_EQ(row(c, "A\\S3")->new_size, 3u);  // the tree's size, read after the row's
  EXPECT_EQ(row(c, "A")->new_size, 7u);
  EXPECT_EQ(row(c, "A")->new_modified, 4u);
  EXPECT_EQ(row(c, "A\\Z")->name, "Z");
  EXPECT_EQ(row(c, "A\\Z")->new_size, 6u);
}

TEST(SnapshotPathMap, FoldersAfterARepeatedPathAreFoundLikeAnyOther) {
  // The repeated "A" is dropped at once; everything recorded after it must still be indexed.
  SnapshotPathMap map;
  constexpr uint32_t TOP = SnapshotPathMap::NO_PARENT;
  EXPECT_EQ(map.insert(TOP, "A", 1, 1), 0u);
  uint32_t a = map.insert(TOP, "A", 2, 2);
  EXPECT_EQ(a, 0u);
  map.insert(a, "B", 3, 3);
  map.insert(TOP, "C", 4, 4);
  EXPECT_EQ(map.folders().size(), 3u);
  for (auto [path, size] : {std::pair<std::string_view, uint64_t>{"A", 2}, {"A\\B", 3}, {"C", 4}}) {
    const auto* f = map.find(path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->size, size) << path;
  }
}

TEST(SnapshotCompare, CombsDeeperThanAnyPathCompareFromTheirFilesOnWorkerThreads) {
  // Every level holds a changed file and an empty folder beside the one that goes on; 30,000
  // levels lie deeper than any path a system allows.
  constexpr size_t DEPTH = 30'000;
  auto comb = [](uint64_t file_size) {
    DailySnapshot s = snapshot(file_size, {});
    for (size_t i = 0; i < DEPTH; ++i) {
      s.tree.open_folder("e", 0, std::nullopt);
      s.tree.close_folder();
      s.tree.open_folder("d", file_size, std::nullopt);
      s.tree.add_file("f", file_size, std::nullopt);
    }
    for (size_t i = 0; i < DEPTH; ++i) s.tree.close_folder();
    return s;
  };
  TempTree t;
  ASSERT_TRUE(write_file_replacing(t.root() / "new.snap", write_snapshot_binary(comb(2))));
  ASSERT_TRUE(write_file_replacing(t.root() / "old.snap", write_snapshot_binary(comb(1))));
  auto [tx, rx] = make_channel<ComparisonReply>();
  std::thread worker(compare_snapshots_worker, tx, t.root() / "new.snap", t.root() / "old.snap");
  auto reply = rx.recv_timeout(60s);
  worker.join();
  ASSERT_TRUE(reply.has_value());
  auto* l = std::get_if<ComparisonReply::Loaded>(&reply.value->value);
  ASSERT_NE(l, nullptr) << std::get<ComparisonReply::Failed>(reply.value->value).reason;
  ASSERT_EQ(l->comparison.dir_changes.size(), 2 * DEPTH);
  ASSERT_EQ(l->comparison.file_changes.size(), DEPTH);
  size_t deepest = 0;
  for (const FileChange& f : l->comparison.file_changes) {
    EXPECT_EQ(f.delta, 1);
    deepest = std::max(deepest, f.dir_path.size());
  }
  EXPECT_EQ(deepest, DEPTH * 2 - 1);
  for (const DirChange& d : l->comparison.dir_changes) {
    EXPECT_EQ(d.delta, d.name == "d" ? 1 : 0) << d.path;
  }
}

TEST(SnapshotCompare, ADeepChainOfLongNamesComparesInMemoryOfItsSize) {
  // Every folder's whole path side by side would take 27 GB here; the paths of a chain are
  // each other's beginnings, so they take no more room than the deepest one.
  constexpr size_t DEPTH = 16'383;
  constexpr size_t NAME = 200;
  auto chain = [](uint64_t size) {
    DailySnapshot s = snapshot(size, {});
    for (size_t i = 0; i < DEPTH; ++i) s.tree.open_folder(std::string(NAME, static_cast<char>('a' + i % 26)), size + i, i);
    for (size_t i = 0; i < DEPTH; ++i) s.tree.close_folder();
    return s;
  };
  SnapshotComparison c = compare_loaded_snapshots(chain(2), chain(1));
  ASSERT_EQ(c.dir_changes.size(), DEPTH);
  std::string expected;
  for (size_t level = 0; level < DEPTH; ++level) {
    if (level > 0) expected += '\\';
    expected.append(NAME, static_cast<char>('a' + level % 26));
    // The rows go by new size, deepest first.
    const DirChange& r = c.dir_changes[DEPTH - 1 - level];
    ASSERT_EQ(r.path.size(), expected.size()) << level;
    if (level % 1000 == 0 || level == DEPTH - 1) {
      EXPECT_EQ(r.path, expected) << level;
      EXPECT_EQ(r.name, std::string(NAME, static_cast<char>('a' + level % 26))) << level;
    }
    EXPECT_EQ(r.delta, 1) << level;
  }
}

TEST(SnapshotCompare, ACombOfLongNamesComparesInMemoryLinearInItsDepth) {
  // A chain with a changed file and a side folder in every folder: each file row's folder and
  // each side folder lies as deep as the chain above it, so texts of whole paths per row would
  // take the square of the depth (27 GB at the deepest).
  constexpr size_t NAME = 200;
  auto comb = [](size_t depth, uint64_t size) {
    DailySnapshot s = snapshot(size, {});
    for (size_t i = 0; i < depth; ++i) {
      std::string name(NAME, static_cast<char>('a' + i % 26));
      s.tree.open_folder(name, size + i, std::nullopt);
      s.tree.add_file(name + ".bin", size, std::nullopt);
      s.tree.open_folder(std::string(NAME, static_cast<char>('A' + i % 26)), size, std::nullopt);
      s.tree.close_folder();
    }
    for (size_t i = 0; i < depth; ++i) s.tree.close_folder();
    return s;
  };
  auto peak_at = [&](size_t depth) {
    DailySnapshot newer = comb(depth, 2), older = comb(depth, 1);
    return allocation_peak([&] {
      SnapshotComparison c = compare_loaded_snapshots(newer, older);
      ASSERT_EQ(c.dir_changes.size(), depth * 2);
      ASSERT_EQ(c.file_changes.size(), depth);
      // The deepest file's folder reads as the whole chain.
      const FileChange* deepest = &c.file_changes[0];
      for (const FileChange& f : c.file_changes) {
        if (f.dir_path.size() > deepest->dir_path.size()) deepest = &f;
      }
      EXPECT_EQ(deepest->dir_path.size(), depth * (NAME + 1) - 1);
      EXPECT_EQ(deepest->name, std::string(NAME, static_cast<char>('a' + (depth - 1) % 26)) + ".bin");
      EXPECT_EQ(deepest->dir_path.text().substr(0, NAME + 1), std::string(NAME, 'a') + "\\");
    });
  };
  constexpr size_t DEEPEST = 16'383;
  const size_t half = peak_at(DEEPEST / 2);
  const size_t full = peak_at(DEEPEST);
  EXPECT_LT(full, half * 5 / 2) << "at depth " << DEEPEST / 2 << ": " << half << " bytes, at " << DEEPEST << ": "
                                << full;
}

TEST(RowPath, ReadsAndOrdersAsItsText) {
  // Paths from a store, split at every "\", and nodes whose piece holds separators as a
  // comparison makes them for folder rows written whole.
  RowPathStore store;
  RowPath::Node whole{nullptr, "a\\b", 3, 0};
  RowPath::Node below_whole{&whole, "c", 5, 1};
  RowPath::Node slashed{nullptr, "a/b", 3, 0};
  const std::vector<std::pair<RowPath, std::string>> paths = {
      {RowPath(), ""},
      {store.path("a"), "a"},
      {store.path("a\\b"), "a\\b"},
      {store.path("a\\b\\c"), "a\\b\\c"},
      {RowPath(&whole), "a\\b"},
      {RowPath(&below_whole), "a\\b\\c"},
      {RowPath(&slashed), "a/b"},
      {store.path("a b"), "a b"},
      {store.path("a\\bc"), "a\\bc"},
      {store.path("a\\b c"), "a\\b c"},
      {store.path("ab"), "ab"},
      {store.path("a\\"), "a\\"},
      {store.path("b\\a"), "b\\a"},
      {store.path("\xC3\xA9"), "\xC3\xA9"},
  };
  for (const auto& [path, text] : paths) {
    SCOPED_TRACE(text);
    EXPECT_EQ(path.text(), text);
    EXPECT_EQ(path.size(), text.size());
    EXPECT_EQ(path.is_top_level(), text.find('\\') == std::string::npos);
    for (std::string_view folder : {"", "a", "a\\b", "a b", "b"}) {
      bool child = text.size() > folder.size() + 1 && text.starts_with(folder) && text[folder.size()] == '\\' &&
                   text.find('\\', folder.size() + 1) == std::string::npos;
      EXPECT_EQ(path.is_child_of(folder), child) << folder;
    }
    for (const auto& [other, other_text] : paths) {
      EXPECT_EQ(path == other, text == other_text) << other_text;
      EXPECT_EQ(path < other, text < other_text) << other_text;
      EXPECT_EQ(path > other, text > other_text) << other_text;
      EXPECT_EQ(path == other_text, text == other_text) << other_text;
    }
  }
  EXPECT_EQ(store.path("a\\b").node(), store.path("a\\b").node());  // one node per text
}

TEST(SnapshotCompare, FileRowsOfATreeDeeperThanAnyStack) {
  // Recursing once per level over this many would overflow any thread's stack.
  constexpr size_t LEVELS = 200'000;
  auto chain = [](uint64_t file_size) {
    SnapTree t;
    for (size_t i = 0; i < LEVELS; ++i) t.open_folder("d", 5, std::nullopt);
    t.add_file("f", file_size, std::nullopt);
    for (size_t i = 0; i < LEVELS; ++i) t.close_folder();
    return t;
  };
  SnapshotComparison c = diff_snapshot_trees(chain(2), chain(1), "");
  const std::vector<FileChange>& rows = c.file_changes;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "f");
  EXPECT_EQ(rows[0].dir_path.size(), LEVELS * 2 - 1);
  EXPECT_EQ(rows[0].delta, 1);
}

TEST(SnapshotCompare, LastPathComponent) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {{"a\\b", "b"}, {"a/b", "b"}, {"ab", "ab"}, {"a\\", ""}, {"", ""}, {"a\\b/c", "c"}};
  for (const Case& c : cases) EXPECT_EQ(last_path_component(c.in), c.out) << c.in;
}

TEST(SnapshotCompare, WorkerRepliesLoadedOrFailed) {
  TempTree t;
  ASSERT_TRUE(write_file_replacing(t.root() / "new.snap", write_snapshot_binary(new_snapshot())));
  ASSERT_TRUE(write_file_replacing(t.root() / "old.snap", write_snapshot_binary(old_snapshot())));
  auto [tx, rx] = make_channel<ComparisonReply>();
  compare_snapshots_worker(tx, t.root() / "new.snap", t.root() / "old.snap");
  compare_snapshots_worker(tx, t.root() / "new.snap", t.root() / "missing.snap");
  auto loaded = rx.recv_timeout(10s);
  ASSERT_TRUE(loaded.has_value());
  auto* l = std::get_if<ComparisonReply::Loaded>(&loaded.value->value);
  ASSERT_NE(l, nullptr);
  // The header fields come back; the rows and trees were read into the comparison.
  auto header = [](DailySnapshot s) {
    s.entries.clear();
    s.tree.clear();
    return s;
  };
  EXPECT_EQ(l->new_snapshot, header(new_snapshot()));
  EXPECT_EQ(l->old_snapshot, header(old_snapshot()));
  EXPECT_EQ(l->comparison, compare_loaded_snapshots(new_snapshot(), old_snapshot()));
  auto failed = rx.recv_timeout(10s);
  ASSERT_TRUE(failed.has_value());
  auto* f = std::get_if<ComparisonReply::Failed>(&failed.value->value);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->file, t.root() / "missing.snap");  // the file that failed, and why
  EXPECT_EQ(f->reason, load_snapshot(t.root() / "missing.snap").error());
}
