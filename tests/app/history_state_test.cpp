// The History tab's state over real snapshot files in the test's own application-data folder:
// the root it opens on, the sizes its pickers and trend take, and a comparison that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_state.h"
#include "app/update.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_picker.h"
#include "snapshot/snapshot_trend.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/atomic_file.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace {

namespace fs = std::filesystem;

// Sizes whose name labels round away from them: 0D18 reads 184.3 MB, 0D22 225.3 MB.
constexpr uint64_t OLDER_TOTAL = 188'424'192;  // 179.7 MB
constexpr uint64_t NEWER_TOTAL = 233'197'568;  // 222.4 MB, 42.7 MB more

// Writes a snapshot of `root` into `dir` under the name the save worker gives it.
fs::path write_snapshot(const fs::path& dir, const std::string& root, uint64_t timestamp, uint64_t total,
                        std::string drive = {}) {
  DailySnapshot snapshot;
  snapshot.drive = drive.empty() ? snapshot_key_for_path(root) : std::move(drive);
  snapshot.timestamp = timestamp;
  snapshot.total_size = total;
  fs::create_directories(dir);
  fs::path path = dir / path_from_utf8(snapshot_file_name(snapshot));
  EXPECT_TRUE(write_file_replacing(path, write_snapshot_binary(snapshot)).has_value());
  return path;
}

// A state whose current folder lies on the mount "/", which holds no snapshots.
AppState state_on_root_mount(const TempTree& t) {
  AppState s = make_test_state(t, t.dir("home").string());
  s.drives = {DriveInfo{"/", 0, 0}};
  return s;
}

void deliver_saved_snapshot(AppState& s) {
  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  s.snapshot_save_rx = std::move(rx);
  tx.send(SnapshotSaveReport{});
  update(s, Message::Tick{});
}

std::string shown(const fs::path& path) { return lossy_utf8(utf8_from_path(path)); }

}  // namespace

TEST(HistoryRoot, AKeyWithoutSnapshotsGivesWayToTheFirstThatHasSome) {
  TempTree t;
  std::string data = t.dir("data").string();
  std::string other = t.dir("other").string();
  fs::path dir = t.dir(".appdata/snapshots");
  write_snapshot(dir, data, 1'700'000'000, OLDER_TOTAL);
  write_snapshot(dir, data, 1'700'000'100, NEWER_TOTAL);
  write_snapshot(dir, other, 1'700'000'000, OLDER_TOTAL);
  std::vector<std::string> keys = list_snapshot_keys(dir);
  ASSERT_EQ(keys.size(), 2u);
  std::string data_key = snapshot_file_key(snapshot_key_for_path(data));
  std::string other_key = snapshot_file_key(snapshot_key_for_path(other));
  ASSERT_EQ(keys.front(), data_key);

  struct Case {
    std::string_view name;
    std::string kept;  // the key selected before History opens
    std::string opened;
    size_t points;
  };
  const Case cases[] = {
      {"first opening: the current folder's mount has no snapshots", "", data_key, 2},
      {"a key kept from an opening before any snapshot", snapshot_key_for_path("/"), data_key, 2},
      {"a chosen key that has snapshots stays", other_key, other_key, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState s = state_on_root_mount(t);
    s.timeline_key = c.kept;
    update(s, Message::ShowHistory{});
    EXPECT_EQ(s.timeline_key, c.opened);
    EXPECT_EQ(s.snapshots.size(), c.points);
    EXPECT_EQ(s.snapshot_pick_a, 0u);
    EXPECT_TRUE(s.trend_rx.has_value());
  }
}

TEST(HistoryRoot, ASaveShowsItsRootWhereTheShownOneHasNone) {
  TempTree t;
  std::string data = t.dir("data").string();
  AppState s = state_on_root_mount(t);
  update(s, Message::ShowHistory{});  // nothing saved yet
  ASSERT_FALSE(s.timeline_key.empty());
  ASSERT_TRUE(s.snapshots.empty());

  // A scheduled scan of another folder saves its first snapshots while History is shown.
  write_snapshot(s.snapshot_dir, data, 1'700'000'000, OLDER_TOTAL);
  write_snapshot(s.snapshot_dir, data, 1'700'000'100, NEWER_TOTAL);
  deliver_saved_snapshot(s);
  std::string data_key = snapshot_file_key(snapshot_key_for_path(data));
  EXPECT_EQ(s.timeline_key, data_key);
  ASSERT_EQ(s.snapshots.size(), 2u);
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_EQ(s.snapshot_pick_b, 1u);
  EXPECT_TRUE(s.trend_rx.has_value());

  // Opening History again keeps it.
  update(s, Message::ShowHistory{});
  EXPECT_EQ(s.timeline_key, data_key);
}

TEST(HistoryTrend, PickersAndCardsShowTheSameExactSizes) {
  TempTree t;
  std::string data = t.dir("data").string();
  AppState s = make_test_state(t, data);
  write_snapshot(s.snapshot_dir, data, 1'700'000'000, OLDER_TOTAL);
  write_snapshot(s.snapshot_dir, data, 1'700'000'100, NEWER_TOTAL);
  update(s, Message::ShowHistory{});
  ASSERT_EQ(s.snapshots.size(), 2u);
  tick_until(s, [&] { return !s.trend_rx; });
  EXPECT_EQ(s.trend_sizes, (std::vector<uint64_t>{NEWER_TOTAL, OLDER_TOTAL}));
  ASSERT_EQ(s.trend_labels.size(), 2u);
  EXPECT_TRUE(s.trend_labels[0].ends_with("  –  222.4 MB")) << s.trend_labels[0];
  EXPECT_TRUE(s.trend_labels[1].ends_with("  –  179.7 MB")) << s.trend_labels[1];
  // The picker's entries take the trend's sizes, its change line their difference.
  auto items = snapshot_picker_items(s.snapshots, s.trend_sizes, s.trend_labels);
  EXPECT_EQ(format_size(items[0].size), "222.4 MB");
  auto change = snapshot_change(s.trend_sizes, 0);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->text, "+42.7 MB (23.8%)");

  update(s, Message::CompareSnapshots{});
  tick_until(s, [&] { return !s.comparison_rx; });
  ASSERT_TRUE(s.comparison.has_value());
  EXPECT_EQ(s.snapshot_a->total_size, s.trend_sizes[0]);
  EXPECT_EQ(s.snapshot_b->total_size, s.trend_sizes[1]);
}

TEST(HistoryTrend, TheHeaderFirstThenTheNameThenNothing) {
  TempTree t;
  fs::path dir = t.dir("snaps");
  fs::path exact = write_snapshot(dir, "/data", 1'700'000'000, OLDER_TOTAL);
  // A root whose key is longer than the first read of a file takes.
  fs::path long_key = write_snapshot(dir, "/data", 1'700'000'000, NEWER_TOTAL, "_" + std::string(6000, 'k'));
  fs::path cut = dir / "_data_1700000000_0D50.snap";  // ends inside its header
  {
    DailySnapshot snapshot;
    snapshot.drive = "_data";
    snapshot.total_size = OLDER_TOTAL;
    std::vector<uint8_t> bytes = write_snapshot_binary(snapshot);
    bytes.resize(12);
    ASSERT_TRUE(write_file_replacing(cut, bytes).has_value());
  }
  fs::path legacy = dir / "_data_1690000000_9D00.json";
  std::ofstream(legacy) << R"({"drive":"_data","timestamp":1690000000,"total_size":188424192})";
  fs::path junk = dir / "_data_1680000000_nosize.snap";
  std::ofstream(junk) << "not a snapshot";

  struct Case {
    std::string_view name;
    fs::path path;
    uint64_t size;
  };
  const Case cases[] = {
      {"a binary header", exact, OLDER_TOTAL},
      {"a header past the first read", long_key, NEWER_TOTAL},
      {"a file cut inside its header: the name's label", cut, 536'870'912},
      {"a legacy file's total, not its name's", legacy, OLDER_TOTAL},
      {"neither header nor label", junk, 0},
      {"a missing file: the name's label", dir / "_data_1670000000_1D00.snap", 1'073'741'824},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotTrend trend = compute_snapshot_trend({SnapshotListEntry{1'700'000'000, c.path}}, 0);
    ASSERT_EQ(trend.sizes.size(), 1u);
    EXPECT_EQ(trend.sizes[0], c.size);
    EXPECT_EQ(trend.labels[0].ends_with("  –  " + format_size(c.size)), c.size != 0) << trend.labels[0];
  }
}

TEST(HistoryTrend, SnapshotsOfOneMinuteShowTheirSeconds) {
  // 1,700,000,000 is 2023-11-14 22:13:20 UTC; newest first, as listed.
  std::vector<SnapshotListEntry> list = {
      {1'700'000'100, "/none/a.snap"}, {1'700'000'030, "/none/b.snap"}, {1'700'000'000, "/none/c.snap"}};
  struct Case {
    std::string_view name;
    int64_t bias;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"UTC", 0, {"2023-11-14 22:15", "2023-11-14 22:13:50", "2023-11-14 22:13:20"}},
      {"UTC+8", -480, {"2023-11-15 06:15", "2023-11-15 06:13:50", "2023-11-15 06:13:20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_snapshot_trend(list, c.bias).labels, c.labels);
  }
}

TEST(HistoryCompare, AFailedComparisonNamesTheFileAndTheReason) {
  struct Case {
    std::string_view name;
    bool newer;                                  // which pick is broken
    std::function<void(const fs::path&)> break_file;
    std::string_view reason;                     // empty: whatever loading the file says
  };
  const Case cases[] = {
      {"a truncated copy as the newer", true,
       [](const fs::path& p) { fs::resize_file(p, 30); }, "snapshot data ended early"},
      {"an older file gone since it was listed", false, [](const fs::path& p) { fs::remove(p); }, ""},
      {"an older file that is no snapshot", false, [](const fs::path& p) { std::ofstream(p) << "{"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    std::string data = t.dir("data").string();
    AppState s = make_test_state(t, data);
    fs::path older = write_snapshot(s.snapshot_dir, data, 1'700'000'000, OLDER_TOTAL);
    fs::path newer = write_snapshot(s.snapshot_dir, data, 1'700'000'100, NEWER_TOTAL);
    update(s, Message::ShowHistory{});
    ASSERT_EQ(s.snapshots.size(), 2u);
    fs::path broken = c.newer ? newer : older;
    c.break_file(broken);
    std::string reason = c.reason.empty() ? load_snapshot(broken).error() : std::string(c.reason);

    update(s, Message::CompareSnapshots{});
    tick_until(s, [&] { return !s.comparison_rx; });
    EXPECT_FALSE(s.comparison.has_value());
    std::string expected = "Comparison failed: " + isolate_path_names(shown(broken)) + ": " + reason;
    EXPECT_EQ(s.comparison_error, expected);
    EXPECT_EQ(s.error_text, expected);

    // The next Compare starts without the old failure.
    update(s, Message::CompareSnapshots{});
    EXPECT_FALSE(s.comparison_error.has_value());
    tick_until(s, [&] { return !s.comparison_rx; });
  }
}

// A comparison that fails without a file to blame (out of memory on a huge pair), or whose
// worker ends without a word, is said where Compare was pressed as any other failure.
TEST(HistoryCompare, AComparisonThatFailsOnItsOwnIsShown) {
  struct Case {
    std::string_view name;
    std::optional<ComparisonReply> reply;  // none: the worker ends without replying
    std::string_view expected;
  };
  const Case cases[] = {
      {"out of memory", ComparisonReply{ComparisonReply::Failed{{}, "std::bad_alloc"}},
       "Comparison failed: std::bad_alloc"},
      {"no reply", std::nullopt, "Comparison failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_test_state(t, t.dir("data").string());
    {
      auto [tx, rx] = make_channel<ComparisonReply>();
      s.comparison_rx = std::move(rx);
      if (c.reply) tx.send(*c.reply);
    }
    update(s, Message::Tick{});
    EXPECT_FALSE(s.comparison_rx.has_value());
    EXPECT_FALSE(s.comparison.has_value());
    EXPECT_EQ(s.comparison_error, c.expected);
    EXPECT_EQ(s.error_text, c.expected);
  }
}

// Picks made the other way round (the later snapshot chosen as the older) are compared the
// right way round and the pickers show them swapped: a shrink never reads as a growth.
TEST(HistoryCompare, TheEarlierSnapshotIsAlwaysTheOlder) {
  struct Case {
    std::string_view name;
    size_t newer_pick, older_pick;
  };
  const Case cases[] = {{"picked the right way", 0, 1}, {"picked backwards", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    std::string data = t.dir("data").string();
    AppState s = make_test_state(t, data);
    // The folder shrank: the later snapshot is the smaller.
    write_snapshot(s.snapshot_dir, data, 1'700'000'000, NEWER_TOTAL);
    write_snapshot(s.snapshot_dir, data, 1'700'000'100, OLDER_TOTAL);
    update(s, Message::ShowHistory{});
    ASSERT_EQ(s.snapshots.size(), 2u);
    update(s, Message::ChooseNewerSnapshot{c.newer_pick});
    update(s, Message::ChooseOlderSnapshot{c.older_pick});

    update(s, Message::CompareSnapshots{});
    EXPECT_EQ(s.snapshot_pick_a, std::optional<size_t>(0));
    EXPECT_EQ(s.snapshot_pick_b, std::optional<size_t>(1));
    tick_until(s, [&] { return !s.comparison_rx; });
    ASSERT_TRUE(s.comparison.has_value());
    EXPECT_EQ(s.snapshot_a->timestamp, 1'700'000'100u);
    EXPECT_EQ(s.snapshot_b->timestamp, 1'700'000'000u);
    EXPECT_EQ(s.comparison->total_delta, -static_cast<int64_t>(NEWER_TOTAL - OLDER_TOTAL));
    EXPECT_LT(s.comparison->total_delta_pct, 0.0);
  }
}
