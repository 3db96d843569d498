/*
 * Tests that prune_snapshots walks each key's snapshots from oldest to newest and removes one
 * whose named size is within the threshold, in MiB, of its next newer neighbour's, with 0 turning
 * pruning off. It also checks that a legacy .json twin is removed along with its snapshot and that
 * folders, unlabelled names and file modes are left alone. Finally it checks that
 * snapshots_dir_size sums only a folder's direct files.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "snapshot/snapshot_prune.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Sorted, so the comparison with the expected lists does not depend on the order in which the
// directory yields its entries.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder holding one file per name.
struct Store {
  TempTree tree;
  explicit Store(std::initializer_list<const char*> names) {
    for (const char* n : names) tree.file(n, 1);
  }
  const fs::path& dir() const { return tree.root(); }
};

}  // namespace

// In the worked example at 100 MiB, 10.00 and 10.05 GiB differ by about 51 MiB, so the older goes.
// 10.05 and 10.30 differ by 256 MiB, so both stay. 10.30 and 10.31 differ by about 10 MiB, so
// 10.30 goes. Each snapshot is held only against its next newer one, so a run of small steps
// collapses to its newest even when its ends lie more than the threshold apart.
TEST(SnapshotPrune, WalksEachKeyOldestFirst) {
  struct Case {
    const char* name;
    // In MiB, while the names give sizes in GiB with "D" as the decimal point, so 0.01 GiB is
    // 10.24 MiB.
    uint64_t threshold_mb;
    std::vector<const char*> files;
    // Snapshots as prune_snapshots counts them: in the twin case three files go but the count is
    // 2, because a snapshot and its .json twin count once.
    uint64_t pruned;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"worked example", 100,
       {"c_1000000001_10D00.snap", "c_1000000002_10D05.snap", "c_1000000003_10D30.snap", "c_1000000004_10D31.snap"},
       2, {"c_1000000002_10D05.snap", "c_1000000004_10D31.snap"}},
      {"a run of small steps keeps only its newest", 100,
       {"c_1000000001_10D00.snap", "c_1000000002_10D05.snap", "c_1000000003_10D10.snap"},
       2, {"c_1000000003_10D10.snap"}},
      {"0.01 GiB is more than 10 MiB", 10,
       {"c_1000000001_10D00.snap", "c_1000000002_10D01.snap"},
       0, {"c_1000000001_10D00.snap", "c_1000000002_10D01.snap"}},
      {"equal labels at 10 MiB", 10,
       {"c_1000000001_10D00.snap", "c_1000000002_10D00.snap"}, 1, {"c_1000000002_10D00.snap"}},
      {"threshold 0 prunes nothing", 0,
       {"c_1000000001_10D00.snap", "c_1000000002_10D00.snap"},
       0, {"c_1000000001_10D00.snap", "c_1000000002_10D00.snap"}},
      {"a single snapshot stays", 500, {"c_1000000001_10D00.snap"}, 0, {"c_1000000001_10D00.snap"}},
      {"an unreadable size separates its neighbours", 100,
       {"c_1000000001_10D00.snap", "c_1000000002_12D34GB.snap", "c_1000000003_10D00.snap"},
       0, {"c_1000000001_10D00.snap", "c_1000000002_12D34GB.snap", "c_1000000003_10D00.snap"}},
      {"a name without a label is never pruned", 100,
       {"c_1000000001.snap", "c_1000000002_10D00.snap", "c_1000000003_10D00.snap"},
       1, {"c_1000000001.snap", "c_1000000003_10D00.snap"}},
      {"another root's key is not this key's", 100,
       {"c_2024_1600000000_10D00.snap", "c_1700000000_10D00.snap", "c_1800000000_10D00.snap"},
       1, {"c_1800000000_10D00.snap", "c_2024_1600000000_10D00.snap"}},
      {"a legacy twin goes with its snapshot", 100,
       {"c_1000000001_10D00.snap", "c_1000000001_10D00.json", "c_1000000002_10D00.json",
        "c_1000000003_10D00.snap"},
       2, {"c_1000000003_10D00.snap"}},
      {"keys are walked separately", 100,
       {"c_1000000001_1D00.snap", "c_1000000002_1D00.snap", "d_1000000001_1D00.snap", "d_1000000002_5D00.snap"},
       1, {"c_1000000002_1D00.snap", "d_1000000001_1D00.snap", "d_1000000002_5D00.snap"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree per case, so no case sees another's files.
    TempTree t;
    for (const char* f : c.files) t.file(f, 1);
    EXPECT_EQ(prune_snapshots(c.threshold_mb, t.root()), c.pruned);
    EXPECT_EQ(names_in(t.root()), c.left);
  }
}

// The folder named like the oldest snapshot stays, and the count of 1 is the older of the two
// equal files alone. A folder that does not exist gives 0 rather than failing.
TEST(SnapshotPrune, NeverDeletesFoldersAndCountsOnlyRemovals) {
  TempTree t;
  t.file("c_1000000001_10D00.snap/inside", 1);  // a folder with a snapshot's name
  t.file("c_1000000002_10D00.snap", 1);
  t.file("c_1000000003_10D00.snap", 1);
  EXPECT_EQ(prune_snapshots(100, t.root()), 1u);
  EXPECT_EQ(names_in(t.root()), (std::vector<std::string>{"c_1000000001_10D00.snap", "c_1000000003_10D00.snap"}));
  EXPECT_EQ(prune_snapshots(100, t.root() / "missing"), 0u);
}

TEST(SnapshotPrune, ReadOnlySnapshotsArePrunedAndTheOthersKeepTheirMode) {
  TempTree t;
  std::vector<fs::path> files = {t.file("c_1000000001_10D00.snap", 1), t.file("c_1000000001_10D00.json", 1),
                                 t.file("c_1000000002_10D00.snap", 1), t.file("c_1000000003_50D00.snap", 1),
                                 t.file("notes.txt", 1)};
  // Every permission bit goes, the owner's write bit included, yet the read-only snapshot and its
  // twin must still be removed.
  for (const auto& f : files) fs::permissions(f, fs::perms::all, fs::perm_options::remove);
  EXPECT_EQ(prune_snapshots(100, t.root()), 1u);
  EXPECT_EQ(names_in(t.root()),
            (std::vector<std::string>{"c_1000000002_10D00.snap", "c_1000000003_50D00.snap", "notes.txt"}));
  // The kept entries are the newer of the equal pair, the 50 GiB one that lies 40 GiB away from
  // it, and a file that is no snapshot.
  for (const auto& f : {files[2], files[3], files[4]}) {
    SCOPED_TRACE(f.filename().string());
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::owner_write, fs::perms::none) << "still read-only";
  }
}

TEST(SnapshotPrune, StorageSizeCountsOnlyDirectEntries) {
  TempTree t;
  t.file("a.snap", 1000);
  t.file("notes.txt", 2000);
  t.file("sub/inner.snap", 5000);
  // Temporary files of saves, stale or being written, are no stored snapshots.
  t.file("_data_1765199000_0D01.snap.tmp-296021038-0", 1'200'000);
  t.file("roots.txt.tmp-945519318-2", 700);
  // 3000 is a.snap plus notes.txt: a file at the top counts whatever its name, while the contents
  // of sub and the temporary files of saves do not.
  EXPECT_EQ(snapshots_dir_size(t.root()), 3000u);
  EXPECT_EQ(snapshots_dir_size(t.root() / "missing"), 0u);
}
