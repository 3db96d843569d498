// The History tab's state over real snapshot files in the test's own application-data folder:
// the root it opens on, the sizes its pickers and trend take, a comparison that fails, and the
// tab's messages: the default picks, the snapshot-folder choice, saves and change details.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "app/view/history_layout.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_picker.h"
#include "snapshot/snapshot_trend.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/atomic_file.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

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

namespace {

// A scheduled scan's save: the snapshot of `root` (one folder, sub_u, of `size` bytes) and its
// folder in the record, as the save worker writes them.
void save_scheduled_snapshot(const AppState& s, const std::string& root, uint64_t timestamp, uint64_t size) {
  DailySnapshot snapshot;
  snapshot.drive = snapshot_key_for_path(root);
  snapshot.timestamp = timestamp;
  snapshot.total_size = size;
  snapshot.tree = {SnapDir{"sub_u", size, {}, {}, {}}};
  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  save_snapshot_worker(std::move(snapshot), root, std::move(tx), s.snapshot_dir);
  auto report = rx.try_recv();
  ASSERT_TRUE(report.has_value() && report.value->has_value());
}

// Texts of the root: the pick list's, the change details' path line and the report's.
struct RootTexts {
  std::string option;
  std::optional<std::string> link;  // the path line when it may be opened
  std::string report;
};

RootTexts root_texts(AppState& s, const std::string& key) {
  update(s, Message::SelectSnapshotKey{key});
  update(s, Message::CompareSnapshots{});
  tick_until(s, [&] { return !s.comparison_rx; });
  EXPECT_TRUE(s.comparison);
  update(s, Message::SelectChangeFolder{"sub_u"});
  RootTexts out;
  RootChoices choices = history_root_options(s);
  if (choices.selected) out.option = choices.options[*choices.selected].label;
  out.link = s.openable_change_path;
  update(s, Message::ExportReport{});
  if (s.export_pending) out.report = s.export_pending->request.root_path;
  update(s, Message::ReportFileChosen{std::nullopt});
  tick_until(s, [&] { return !s.export_rx; });
  return out;
}

}  // namespace

// Scheduled, scanned twice, unscheduled, and then a folder of the same key is a favourite and
// open: the snapshots keep the name of the folder that saved them. Once two folders saved
// under one key, the key is shown and nothing opens.
TEST(HistoryRoot, ARootIsNamedOnlyByTheFolderThatSavedItsSnapshots) {
  TempTree t;
  const std::filesystem::path made = t.dir("hist/my_stuff");
  t.dir("hist/my_stuff/sub_u");
#ifdef _WIN32
  const std::filesystem::path decoy = t.dir("hist/my/stuff");  // "_" and "\" make one key
#else
  const std::filesystem::path decoy = t.dir("hist/my_stuff ");  // keys trim white space
#endif
  t.dir(utf8_from_path(std::filesystem::relative(decoy, t.root())) + "/sub_u");
  const std::string key = snapshot_file_key(snapshot_key_for_path(utf8_from_path(made)));
  ASSERT_EQ(snapshot_file_key(snapshot_key_for_path(utf8_from_path(decoy))), key);

  AppState s = make_state(t, utf8_from_path(decoy));
  s.schedule.entries = {ScheduleEntry{1, utf8_from_path(made), ScheduleInterval::Hour1, false, std::nullopt}};
  save_scheduled_snapshot(s, utf8_from_path(made), 1'700'000'000, 1 << 20);
  save_scheduled_snapshot(s, utf8_from_path(made), 1'700'086'400, 2 << 20);
  s.schedule.entries.clear();
  s.favorites = {Favorite{"stuff", utf8_from_path(decoy)}};
  s.current_path = utf8_from_path(decoy);  // open in Files
  update(s, Message::ShowHistory{});

  const std::string shown = display_path(made);
  RootTexts named = root_texts(s, key);
  EXPECT_EQ(named.option, shown);
  EXPECT_EQ(named.link, display_path(made / "sub_u"));
  EXPECT_EQ(named.report, shown);

  save_scheduled_snapshot(s, utf8_from_path(decoy), 1'700'172'800, 3 << 20);
  deliver_saved_snapshot(s);
  RootTexts unknown = root_texts(s, key);
  EXPECT_EQ(unknown.option, key);
  EXPECT_EQ(unknown.link, std::nullopt);
  EXPECT_EQ(unknown.report, key);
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
      // Named like a snapshot, of a snapshot's size, and only zeros; or a real header and zeros.
      {"a zero-filled newer", true,
       [](const fs::path& p) {
         uint64_t size = fs::file_size(p);
         fs::resize_file(p, 0);
         fs::resize_file(p, size);
       },
       "not a snapshot written by this program"},
      {"an older header followed by zeros", false,
       [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) + 1'000'000); },
       "not a snapshot written by this program"},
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

TEST(History, ShowHistoryPicksTheMountKeyListsPicksAndLoadsTheTrend) {
  TempTree t;
  std::string mount = t.dir("mnt").string();
  AppState s = make_state(t, t.dir("mnt/home/me").string());
  s.drives = {DriveInfo{"/", 0, 0}, DriveInfo{mount, 0, 0}};
  std::string key = snapshot_key_for_path(mount);
#ifdef _WIN32
  // Windows keeps one history per drive letter, whatever the mounted folders.
  key = key.substr(0, key.find('_'));
#endif
  std::filesystem::create_directories(s.snapshot_dir);
  touch(s.snapshot_dir / (key + "_1700000000_1D00.snap"));
  touch(s.snapshot_dir / (key + "_1690000000_2D50.snap"));
  touch(s.snapshot_dir / (key + "_1680000000_3D00.snap"));
  touch(s.snapshot_dir / "_other_1700000000_1D00.snap");

  update(s, Message::ShowHistory{});
  EXPECT_EQ(s.main_view, MainTab::History);
  EXPECT_EQ(s.timeline_key, key);
  ASSERT_EQ(s.snapshots.size(), 3u);
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_EQ(s.snapshot_pick_b, 2u);
  tick_until(s, [&] { return !s.trend_rx; });
  ASSERT_EQ(s.trend_sizes.size(), 3u);
  EXPECT_EQ(s.trend_sizes[1], 2'684'354'560u);
  EXPECT_TRUE(s.trend_labels[1].ends_with("  –  2.50 GB"));

  // A key already chosen stays; without a mount holding the folder the first key is taken.
  update(s, Message::ShowHistory{});
  EXPECT_EQ(s.timeline_key, key);
  AppState other = make_state(t, "/nowhere");
  other.timeline_key.clear();
  update(other, Message::ShowHistory{});
  EXPECT_EQ(other.timeline_key, "_other");
}

TEST(History, DefaultPicksAndCompareWithoutPicks) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.comparison = SnapshotComparison{};
  s.snapshots = {};
  s.select_default_snapshots();
  EXPECT_FALSE(s.snapshot_pick_a);
  EXPECT_FALSE(s.comparison);
  s.snapshots = {SnapshotListEntry{1, "/a"}};
  s.select_default_snapshots();
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_FALSE(s.snapshot_pick_b);
  s.comparison_path = "Users";
  update(s, Message::CompareSnapshots{});
  EXPECT_FALSE(s.comparison_rx);  // the older pick is missing
  EXPECT_FALSE(s.comparison_path);
}

TEST(History, TrendLabelsUseTheStandardBias) {
  TempTree t;
  touch(t.root() / "c_1700000000_nosize.snap");  // unreadable header: size 0
  std::ofstream(t.root() / "c_1690000000_x.json") << R"({"drive":"c","total_size":1073741824})";
  std::vector<SnapshotListEntry> list = {
      {1'700'000'000, t.root() / "c_1700000000_12D34.snap"},
      {1'700'000'000, t.root() / "c_1700000000_1D50GB.snap"},
      {1'700'000'000, t.root() / "c_1700000000_nosize.snap"},
      {1'690'000'000, t.root() / "c_1690000000_x.json"},
      {0, t.root() / "c_0_1D00.snap"},
      {1'680'000'000, t.root() / "c_1680000000.snap"},  // no size label: the timestamp is no size
  };
  touch(t.root() / "c_1680000000.snap");
  SnapshotTrend trend = compute_snapshot_trend(list, -480);  // UTC+8
  // The first three share a minute, so their labels carry the seconds.
  EXPECT_EQ(trend.labels[0], "2023-11-15 06:13:20  –  12.34 GB");
  EXPECT_EQ(trend.sizes[0], static_cast<uint64_t>(12.34 * 1073741824.0));
  EXPECT_EQ(trend.sizes[1], 1'610'612'736u);
  EXPECT_EQ(trend.labels[2], "2023-11-15 06:13:20");
  EXPECT_EQ(trend.sizes[2], 0u);
  EXPECT_EQ(trend.sizes[3], 1'073'741'824u);
  EXPECT_EQ(compute_snapshot_trend({list[4]}, 60).labels[0], "-  –  1.00 GB");
  EXPECT_EQ(trend.sizes[5], 0u);
  EXPECT_EQ(trend.labels[5], "2023-03-28 18:40");
}

TEST(History, SnapshotFolderChoiceAndSaveResults) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  std::string chosen = t.dir("other_snaps").string();
  touch(std::filesystem::path(chosen) / "d_x_1700000000_1D00.snap");
  Task task = update(s, Message::PickSnapshotFolder{});
  EXPECT_EQ(task, Task(Task::PickFolder{FolderPickPurpose::SnapshotFolder}));
  update(s, Message::FolderPicked{FolderPickPurpose::SnapshotFolder, chosen});
  tick_until(s, [&] { return !s.folder_pick_rx; });
  EXPECT_EQ(s.snapshot_dir, chosen);
  EXPECT_EQ(s.timeline_key, "d_x");
  EXPECT_EQ(s.snapshots.size(), 1u);
  EXPECT_EQ(s.snapshot_dir_list.front(), chosen);
  finish_settings_writes(s);
  EXPECT_EQ(load_config(s.data_dir).snapshot_dirs, std::vector<std::string>{chosen});

  // Choosing the folder that is already first writes nothing: the file keeps its own bytes.
  const std::filesystem::path config_file = s.data_dir / "config.txt";
  std::string escaped;  // JSON text: a Windows path's backslashes doubled
  for (char c : chosen) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string by_hand = "{\"snapshot_dirs\": [\"" + escaped + "\"]}";
  std::ofstream(config_file, std::ios::binary | std::ios::trunc) << by_hand;
  update(s, Message::PickSnapshotFolder{});
  update(s, Message::FolderPicked{FolderPickPurpose::SnapshotFolder, chosen});
  tick_until(s, [&] { return !s.folder_pick_rx; });
  finish_settings_writes(s);
  EXPECT_EQ(read_whole_file(config_file).value_or(""), by_hand);

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  s.snapshot_save_rx = std::move(rx);
  tx.send(std::unexpected(std::string("disk full")));
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "Snapshot save failed: disk full");
  auto [tx2, rx2] = make_channel<SnapshotSaveReport>();
  s.snapshot_save_rx = std::move(rx2);
  tx2 = Sender<SnapshotSaveReport>();
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "Snapshot save failed");
}

TEST(History, ASaveKeepsTheComparisonWhileItsSnapshotsAreListed) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.snapshot_dir = t.dir("snaps");
  touch(s.snapshot_dir / "_data_1700000000_1D00.snap");
  touch(s.snapshot_dir / "_data_1690000000_1D00.snap");
  s.timeline_key = "_data";
  s.snapshots = list_snapshots(s.snapshot_dir, s.timeline_key);
  s.select_default_snapshots();
  s.comparison = SnapshotComparison{};
  s.snapshot_a = DailySnapshot{};
  s.snapshot_b = DailySnapshot{};
  s.change_folder = "Users";
  auto deliver_save = [&] {
    auto [tx, rx] = make_channel<SnapshotSaveReport>();
    s.snapshot_save_rx = std::move(rx);
    tx.send(SnapshotSaveReport{});
    update(s, Message::Tick{});
  };

  touch(s.snapshot_dir / "_data_1710000000_1D00.snap");
  touch(s.snapshot_dir / "_other_1710000000_1D00.snap");
  deliver_save();
  EXPECT_EQ(s.info_text, "Snapshot saved");
  ASSERT_EQ(s.snapshots.size(), 3u);
  EXPECT_EQ(s.snapshot_pick_a, 1u);  // the picks follow their files
  EXPECT_EQ(s.snapshot_pick_b, 2u);
  EXPECT_TRUE(s.comparison);
  EXPECT_TRUE(s.snapshot_a);
  EXPECT_EQ(s.change_folder, "Users");

  // A picked file that is gone: the default picks, and the comparison goes with it.
  std::filesystem::remove(s.snapshot_dir / "_data_1690000000_1D00.snap");
  deliver_save();
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_EQ(s.snapshot_pick_b, 1u);
  EXPECT_FALSE(s.comparison);
  EXPECT_FALSE(s.change_folder);
}

TEST(History, ASaveMovesTheDefaultPicksAndKeepsTheUsersOwn) {
  // Listed newest first: 1705 (0), 1700 (1), 1690 (2); the save adds 1710 in front.
  struct Case {
    const char* name;
    std::optional<size_t> chosen_newer, chosen_older;
    bool compared;
    size_t newer_after, older_after;
  };
  const Case cases[] = {
      {"no choice and no comparison: the newest and the oldest", std::nullopt, std::nullopt, false, 0, 3},
      {"a chosen newer pick stays on its file", 1, std::nullopt, false, 2, 3},
      {"a chosen older pick stays on its file", std::nullopt, 1, false, 0, 2},
      {"a comparison shown keeps both default picks", std::nullopt, std::nullopt, true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_state(t, t.root().string());
    s.snapshot_dir = t.dir("snaps");
    for (const char* name : {"_data_1705000000_1D00.snap", "_data_1700000000_1D00.snap", "_data_1690000000_1D00.snap"}) {
      touch(s.snapshot_dir / name);
    }
    s.timeline_key = "_data";
    update(s, Message::SelectSnapshotKey{"_data"});
    if (c.chosen_newer) update(s, Message::ChooseNewerSnapshot{*c.chosen_newer});
    if (c.chosen_older) update(s, Message::ChooseOlderSnapshot{*c.chosen_older});
    if (c.compared) s.comparison = SnapshotComparison{};

    touch(s.snapshot_dir / "_data_1710000000_1D00.snap");
    deliver_saved_snapshot(s);
    ASSERT_EQ(s.snapshots.size(), 4u);
    EXPECT_EQ(s.snapshot_pick_a, c.newer_after);
    EXPECT_EQ(s.snapshot_pick_b, c.older_after);
    EXPECT_EQ(s.comparison.has_value(), c.compared);
  }
}

TEST(History, ChangeDetailsNavigation) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.comparison = SnapshotComparison{};
  s.comparison->dir_changes = {change_row("Users", "Users"),
                               change_row("Users\\A", "A")};
  update(s, Message::SelectChangeFolder{"Users"});
  s.comparison_analysis = AnalysisState{AnalysisState::Done{}};
  g_now = Instant{} + 10s;
  update(s, Message::ChangeRowClicked{{true, "Users\\A"}});
  g_now += 100ms;
  update(s, Message::ChangeRowClicked{{true, "Users\\A"}});  // a double click on a folder opens it
  EXPECT_EQ(s.change_folder, "Users\\A");
  EXPECT_EQ(s.comparison_path, "Users\\A");
  EXPECT_EQ(s.comparison_analysis, AnalysisState{});
  update(s, Message::ChangeGoUp{});
  EXPECT_EQ(s.change_folder, "Users");
  update(s, Message::ChangeGoUp{});
  EXPECT_FALSE(s.change_folder);
  EXPECT_FALSE(s.comparison_path);
}
