// The background state driven through messages and Ticks: scheduled-scan outcomes, the
// scheduler's command queue, history, statistics requests and the advisor.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/update.h"
#include "schedule/scan_toast.h"
#include "schedule/scheduler.h"
#include "snapshot/snapshot_trend.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/atomic_file.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

using namespace std::chrono_literals;

// Shared by every test in this file and never reset, so tests either advance it or set it
// outright. Through make_state it becomes the app's clock, which lets a test step time (failure
// expiry, double clicks) without sleeping.
Instant g_now{};
Instant fake_now() { return g_now; }

// Records each notification instead of showing it. The mutex is needed because the scheduler
// thread started by start_waking_scheduler can call notify while the test thread reads the list in
// wait_for.
class FakeNotifier : public platform::Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override {
    std::lock_guard lock(m_mutex);
    m_shown.emplace_back(title, body);
  }
  // Waits (bounded) until `n` notifications were shown, then returns them.
  std::vector<std::pair<std::string, std::string>> wait_for(size_t n) {
    // The deadline caps the wait at ten seconds. After that the list is returned as it stands, so
    // a missing notification fails the size check rather than hanging the test.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        // Returns at once when n is 0, so wait_for(0) reports only what was shown up to that
        // moment.
        if (m_shown.size() >= n || std::chrono::steady_clock::now() > deadline) return m_shown;
      }
      std::this_thread::yield();
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_shown;
};

// Every state built here reads g_now through fake_now, so the tests control the time the app sees.
AppState make_state(const TempTree& t, const std::string& home, bool test_mode = false) {
  AppState s = make_test_state(t, home, test_mode);
  s.clock.now = &fake_now;
  return s;
}

// Only id and path are set; every other field keeps its default, so notify is off and last_scan_ts
// is empty unless a test sets them.
ScheduleEntry schedule_entry(uint64_t id, std::string path) {
  ScheduleEntry e;
  e.id = id;
  e.path = std::move(path);
  return e;
}

// Starts the real scheduler thread on `s`'s channels with its current schedule. Its sleeps
// return at once, so the checks it makes every minute come as fast as the test ticks.
void start_waking_scheduler(AppState& s) {
  auto [ctx, crx] = make_channel<ScheduleCommand>(SCHEDULE_CHANNEL_CAPACITY);
  auto [rtx, rrx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_tx = ctx;
  s.scheduler_rx = std::move(rrx);
  SchedulerOptions options;
  options.data_dir = s.data_dir;
  // A yield instead of a real sleep makes each of the scheduler's waits end at once.
  options.sleep = [](std::chrono::milliseconds) { std::this_thread::yield(); };
  options.stop = s.scheduler_stop;
  // The thread takes a copy of s.schedule as it stands now; later changes reach it only as
  // commands on scheduler_tx. The thread is detached, so a test that starts it must end it with
  // stop_background_work.
  std::thread([config = s.schedule, crx = std::move(crx), rtx = std::move(rtx),
               options = std::move(options)]() mutable {
    scheduler_worker(std::move(config), std::move(crx), std::move(rtx), std::move(options));
  }).detach();
}

TEST(ScheduledScans, DoneReportSavesStampsInformsNotifiesAndShowsTheTree) {
  TempTree t;
  std::string folder = t.dir("watched").string();
  AppState s = make_state(t, folder);
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  // The entry is put in both the saved schedule and the draft, because the Done report must stamp
  // last_scan_ts in both.
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, folder)}, false};
  // Marks entry 5 as started by Scan Now; the report must clear it.
  s.running_schedules.insert(5);
  auto [tx, rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_rx = std::move(rx);
  DirNode tree{std::filesystem::path(folder)};
  tree.add_file("a.bin", 3 << 20, 1'700'000'000);
  // A 3 MiB file (3 << 20 = 3,145,728 bytes) for entry 5, with 2 folders skipped. The final true
  // leads to the toast checked at the end.
  tx.send(ScheduledScanReport{ScheduledScanReport::Done{std::move(tree), folder, 5, 2, 0x80070005, true}});

  update(s, Message::Tick{});
  EXPECT_EQ(s.info_text, "Scan done: " + isolate_path_names(folder) + " (2 dirs skipped due to permission)");
  EXPECT_TRUE(s.running_schedules.empty());
  EXPECT_TRUE(s.schedule_last_run.contains(5));
  ASSERT_TRUE(s.scan_tree);
  EXPECT_EQ(s.scan_tree->total_size, 3u << 20);
  // The scanned tree goes into node_cache under the folder's path as the same shared pointer, not
  // as a copy.
  EXPECT_EQ(s.node_cache.at(folder), s.scan_tree);
  EXPECT_TRUE(s.schedule.entries[0].last_scan_ts);
  EXPECT_EQ(s.schedule_draft.entries[0].last_scan_ts, s.schedule.entries[0].last_scan_ts);
  // Reloading from data_dir shows the stamp was also written to disk, not just kept in memory.
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts, s.schedule.entries[0].last_scan_ts);
  ASSERT_TRUE(s.snapshot_save_rx);

  // Saving the snapshot runs in the background; once snapshot_save_rx is cleared, the result has
  // been handled and info_text has moved on from the scan text.
  tick_until(s, [&] { return !s.snapshot_save_rx; });
  EXPECT_EQ(s.info_text, "Snapshot saved");
  std::string key = snapshot_key_for_path(folder);
  EXPECT_EQ(list_snapshots(s.default_snapshot_dir(), key).size(), 1u);
  EXPECT_EQ(s.snapshot_keys, std::vector<std::string>{key});
  // The toast may come from another thread, hence the bounded wait.
  auto shown = notifier->wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, TOAST_TITLE);
  EXPECT_EQ(shown[0].second, folder + " — 扫描完成");
}

TEST(ScheduledScans, EmptyTreeOfARemovedEntryAndAFailure) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/elsewhere")}, false};
  // Id 9 has no schedule entry, yet its report must still clear it from running_schedules.
  s.running_schedules = {5, 9};
  auto [tx, rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_rx = std::move(rx);
  // A tree with no files or children stands for a folder that is gone.
  tx.send(ScheduledScanReport{ScheduledScanReport::Done{DirNode("/gone"), "/gone", 9, 1, 0x80070005, true}});

  update(s, Message::Tick{});
  EXPECT_FALSE(s.snapshot_save_rx);  // an empty tree is neither saved nor cached
  EXPECT_FALSE(s.node_cache.contains("/gone"));
  EXPECT_FALSE(s.schedule.entries[0].last_scan_ts);  // no entry has id 9
  EXPECT_EQ(s.info_text, "Scan done: " + isolate_path_names("/gone") + " (1 dirs skipped due to permission)");

  tx.send(ScheduledScanReport{ScheduledScanReport::Failed{"/elsewhere", 5, "scan ended without a result"}});
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "Scheduled scan failed: " + isolate_path_names(display_path("/elsewhere")) +
                              " — scan ended without a result");
  EXPECT_FALSE(s.schedule.entries[0].last_scan_ts);
  EXPECT_TRUE(s.running_schedules.empty());  // both reports end "Scan Now"
  EXPECT_EQ(notifier->wait_for(1).size(), 1u);

  tx = Sender<ScheduledScanReport>();  // the scheduler is gone
  update(s, Message::Tick{});
  // Once every sender has dropped, the next Tick finds the channel closed and clears scheduler_rx
  // instead of polling it forever.
  EXPECT_FALSE(s.scheduler_rx);
}

TEST(ScheduledScans, CommandsNeverWaitAndOnlyTheNewestScheduleIsSent) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  // Capacity 1, filled at once below, so any send the app makes would have to wait.
  auto [tx, rx] = make_channel<ScheduleCommand>(1);
  s.scheduler_tx = tx;
  ScheduleCommand filler{ScheduleCommand::Stop{}};
  ASSERT_EQ(tx.try_send(filler), TrySendStatus::Sent);  // the channel is full

  s.schedule_path_input = " /data/a ";
  update(s, Message::AddSchedule{});
  s.schedule_path_input = "/data/b";
  update(s, Message::AddSchedule{});
  // Taken after both AddSchedule calls, so the id belongs to an entry that exists.
  uint64_t id = s.schedule.entries.at(0).id;
  update(s, Message::RunScheduleNow{id});
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.size(), 2u);  // saved at once
  // The two AddSchedule calls leave one pending schedule holding both entries, not two queued
  // commands.
  ASSERT_TRUE(s.unsent_schedule);
  EXPECT_EQ(s.unsent_schedule->entries.size(), 2u);
  EXPECT_FALSE(s.running_schedules.contains(id));  // not sent yet
  EXPECT_TRUE(s.has_pending_work());

  // Draining the filler frees the only slot; each later Tick can then send exactly one command.
  ASSERT_TRUE(rx.try_recv().has_value());
  update(s, Message::Tick{});
  auto replaced = rx.try_recv();
  ASSERT_TRUE(replaced.has_value());
  // The schedule goes first, so when RunNow arrives the scheduler already knows the entry.
  auto* replace = std::get_if<ScheduleCommand::ReplaceEntries>(&replaced.value->value);
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->config.entries.size(), 2u);
  EXPECT_FALSE(s.running_schedules.contains(id));
  update(s, Message::Tick{});
  auto run = rx.try_recv();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(std::get<ScheduleCommand::RunNow>(run.value->value).id, id);
  // An entry counts as running only once its RunNow has actually been sent.
  EXPECT_TRUE(s.running_schedules.contains(id));
  EXPECT_FALSE(s.unsent_schedule);
}

TEST(ScheduledScans, WithoutASchedulerScanNowIsNotShownRunning) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  // With no scheduler_tx there is nothing to send to, so id 4 (which no entry has) is not marked
  // running.
  update(s, Message::RunScheduleNow{4});
  EXPECT_TRUE(s.running_schedules.empty());
}

// Writes one byte only, so these snapshot files have no readable header and any size must come
// from the file name.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

TEST(History, ShowHistoryPicksTheMountKeyListsPicksAndLoadsTheTrend) {
  TempTree t;
  std::string mount = t.dir("mnt").string();
  AppState s = make_state(t, t.dir("mnt/home/me").string());
  // The home folder lies under both "/" and mnt; the test expects the key of mnt.
  s.drives = {DriveInfo{"/", 0, 0}, DriveInfo{mount, 0, 0}};
  std::string key = snapshot_key_for_path(mount);
#ifdef _WIN32
  // Windows keeps one history per drive letter, whatever the mounted folders.
  key = key.substr(0, key.find('_'));
#endif
  std::filesystem::create_directories(s.snapshot_dir);
  // In a name such as "_2D50", D stands for the decimal point, which gives 2.50 GB; the expected
  // trend size 2,684,354,560 is 2.5 × 1,073,741,824.
  touch(s.snapshot_dir / (key + "_1700000000_1D00.snap"));
  touch(s.snapshot_dir / (key + "_1690000000_2D50.snap"));
  touch(s.snapshot_dir / (key + "_1680000000_3D00.snap"));
  // Another key's file must not appear in this key's list, which holds three entries.
  touch(s.snapshot_dir / "_other_1700000000_1D00.snap");

  update(s, Message::ShowHistory{});
  EXPECT_EQ(s.main_view, MainTab::History);
  EXPECT_EQ(s.timeline_key, key);
  ASSERT_EQ(s.snapshots.size(), 3u);
  // With three snapshots, the default picks are the first and the last entry.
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
  // "/nowhere" lies under no drive, so the first key found in the snapshot folder is used.
  EXPECT_EQ(other.timeline_key, "_other");
}

TEST(History, DefaultPicksAndCompareWithoutPicks) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.comparison = SnapshotComparison{};
  s.snapshots = {};
  // With an empty list there is nothing to pick, and the old comparison is dropped.
  s.select_default_snapshots();
  EXPECT_FALSE(s.snapshot_pick_a);
  EXPECT_FALSE(s.comparison);
  s.snapshots = {SnapshotListEntry{1, "/a"}};
  s.select_default_snapshots();
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_FALSE(s.snapshot_pick_b);
  s.comparison_path = "Users";
  // Only pick a exists, so no comparison worker starts and the requested path is cleared.
  update(s, Message::CompareSnapshots{});
  EXPECT_FALSE(s.comparison_rx);  // the older pick is missing
  EXPECT_FALSE(s.comparison_path);
}

TEST(History, TrendLabelsUseTheStandardBias) {
  TempTree t;
  // The one-byte file gives no size, and its name carries no size label either, so its size is 0.
  touch(t.root() / "c_1700000000_nosize.snap");  // unreadable header: size 0
  // For a JSON snapshot, the size comes from its total_size field (1 GiB) and not from its name,
  // which has none.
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
  // "1D50GB" reads as 1.50 GB: 1.5 × 1,073,741,824 = 1,610,612,736.
  EXPECT_EQ(trend.sizes[1], 1'610'612'736u);
  EXPECT_EQ(trend.labels[2], "2023-11-15 06:13:20");
  EXPECT_EQ(trend.sizes[2], 0u);
  EXPECT_EQ(trend.sizes[3], 1'073'741'824u);
  // A timestamp of 0 is shown as "-", and the size label still gives 1.00 GB.
  EXPECT_EQ(compute_snapshot_trend({list[4]}, 60).labels[0], "-  –  1.00 GB");
  EXPECT_EQ(trend.sizes[5], 0u);
  // 1,680,000,000 is 10:40 UTC; at UTC+8 that is 18:40. No other entry shares that minute, so the
  // seconds are left out.
  EXPECT_EQ(trend.labels[5], "2023-03-28 18:40");
}

TEST(History, SnapshotFolderChoiceAndSaveResults) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  std::string chosen = t.dir("other_snaps").string();
  touch(std::filesystem::path(chosen) / "d_x_1700000000_1D00.snap");
  Task task = update(s, Message::PickSnapshotFolder{});
  // Picking a folder is a task handed back to the caller; the choice comes back as FolderPicked.
  EXPECT_EQ(task, Task(Task::PickFolder{FolderPickPurpose::SnapshotFolder}));
  update(s, Message::FolderPicked{FolderPickPurpose::SnapshotFolder, chosen});
  tick_until(s, [&] { return !s.folder_pick_rx; });
  EXPECT_EQ(s.snapshot_dir, chosen);
  // The key comes from the only file in the chosen folder: the name minus its timestamp and size
  // parts.
  EXPECT_EQ(s.timeline_key, "d_x");
  EXPECT_EQ(s.snapshots.size(), 1u);
  EXPECT_EQ(s.snapshot_dir_list.front(), chosen);
  EXPECT_EQ(load_config(s.data_dir).snapshot_dirs, std::vector<std::string>{chosen});

  // Choosing the folder that is already first writes nothing: the file keeps its own bytes.
  const std::filesystem::path config_file = s.data_dir / "config.txt";
  // Backslashes are doubled so that the hand-written text is valid JSON for a Windows path.
  std::string escaped;  // JSON text: a Windows path's backslashes doubled
  for (char c : chosen) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string by_hand = "{\"snapshot_dirs\": [\"" + escaped + "\"]}";
  std::ofstream(config_file, std::ios::binary | std::ios::trunc) << by_hand;
  update(s, Message::PickSnapshotFolder{});
  update(s, Message::FolderPicked{FolderPickPurpose::SnapshotFolder, chosen});
  tick_until(s, [&] { return !s.folder_pick_rx; });
  // Byte equality with the hand-written text holds only if the handler did not write the file
  // again.
  EXPECT_EQ(read_whole_file(config_file).value_or(""), by_hand);

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  s.snapshot_save_rx = std::move(rx);
  // The error text is taken from the report and added to the message.
  tx.send(std::unexpected(std::string("disk full")));
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "Snapshot save failed: disk full");
  auto [tx2, rx2] = make_channel<SnapshotSaveReport>();
  s.snapshot_save_rx = std::move(rx2);
  // Dropping the sender without sending closes the channel; this is reported as a failure without
  // a reason.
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
  // The list starts with the 1700000000 and 1690000000 files, picked by default as 0 and 1.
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

  // The newer file of this key is listed ahead of both picks; the other key's file must not be
  // counted.
  touch(s.snapshot_dir / "_data_1710000000_1D00.snap");
  touch(s.snapshot_dir / "_other_1710000000_1D00.snap");
  deliver_save();
  EXPECT_EQ(s.info_text, "Snapshot saved");
  ASSERT_EQ(s.snapshots.size(), 3u);
  // Moved from 0 and 1 to 1 and 2, because the picks are matched by file and not by index.
  EXPECT_EQ(s.snapshot_pick_a, 1u);  // the picks follow their files
  EXPECT_EQ(s.snapshot_pick_b, 2u);
  EXPECT_TRUE(s.comparison);
  EXPECT_TRUE(s.snapshot_a);
  EXPECT_EQ(s.change_folder, "Users");

  // A picked file that is gone: the default picks, and the comparison goes with it.
  std::filesystem::remove(s.snapshot_dir / "_data_1690000000_1D00.snap");
  deliver_save();
  // With the 1690000000 file gone, the list is 1710000000 and 1700000000, and the defaults pick 0
  // and 1.
  EXPECT_EQ(s.snapshot_pick_a, 0u);
  EXPECT_EQ(s.snapshot_pick_b, 1u);
  EXPECT_FALSE(s.comparison);
  EXPECT_FALSE(s.change_folder);
}

TEST(History, ChangeDetailsNavigation) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.comparison = SnapshotComparison{};
  s.comparison->dir_changes = {change_row("Users", "Users"),
                               change_row("Users\\A", "A")};
  update(s, Message::SelectChangeFolder{"Users"});
  s.comparison_analysis = AnalysisState{AnalysisState::Done{}};
  // Sets the clock outright, so the two clicks below are exactly 100 ms apart whatever earlier
  // tests left in g_now.
  g_now = Instant{} + 10s;
  update(s, Message::ChangeRowClicked{"Users\\A"});
  g_now += 100ms;
  update(s, Message::ChangeRowClicked{"Users\\A"});  // a double click on a folder opens it
  EXPECT_EQ(s.change_folder, "Users\\A");
  EXPECT_EQ(s.comparison_path, "Users\\A");
  // Opening a folder resets the analysis that was done for the folder shown before.
  EXPECT_EQ(s.comparison_analysis, AnalysisState{});
  update(s, Message::ChangeGoUp{});
  EXPECT_EQ(s.change_folder, "Users");
  // Going up from the top folder of the changes leaves no folder chosen.
  update(s, Message::ChangeGoUp{});
  EXPECT_FALSE(s.change_folder);
  EXPECT_FALSE(s.comparison_path);
}

TEST(Statistics, CacheHitNoSecondWorkerAndNoStaleNumbersAfterARescan) {
  TempTree t;
  // Test mode gives a tree under "/virtual/home" without reading the disk, which is why Refresh
  // here yields children.
  AppState s = make_state(t, "/virtual/home", /*test_mode=*/true);
  update(s, Message::Refresh{});
  std::string sub = s.scan_tree->children[0]->path().string();
  s.stats_cache[s.current_path] = std::make_shared<const CategoryStats>();
  s.stats_cache[sub] = std::make_shared<const CategoryStats>();
  // This path shares the text "/virtual/home" but is not below it, so the rescan must keep its
  // entry.
  s.stats_cache["/virtual/homer"] = std::make_shared<const CategoryStats>();
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  EXPECT_FALSE(s.stats_rx);  // served from the cache
  // A cache hit goes straight to Ready without starting a worker.
  EXPECT_EQ(s.stats_state, CategoryStatsState{CategoryStatsState::Ready{s.current_path}});

  // A computation for the folder is running: switching the subview starts no second one.
  s.stats_cache.erase(s.current_path);
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  s.stats_rx = std::move(rx);
  // The request path matches the running worker, so SetFilesSubview must not start another one for
  // the same folder.
  s.stats_request_path = s.current_path;
  s.stats_state = CategoryStatsState{CategoryStatsState::Computing{s.current_path}};
  update(s, Message::SetFilesSubview{FilesSubview::Extensions});
  tx.send(CategoryStatsResult{s.current_path, CategoryStats{}});
  update(s, Message::Tick{});
  // The result that arrives on the Tick is stored in the cache under its path.
  EXPECT_TRUE(s.stats_cache.contains(s.current_path));

  // A rescan replaces the tree of every folder below: their numbers go.
  update(s, Message::Refresh{});
  // The subfolder's numbers are dropped because its tree was replaced; the prefix-alike
  // "/virtual/homer" stays.
  EXPECT_FALSE(s.stats_cache.contains(sub));
  EXPECT_TRUE(s.stats_cache.contains("/virtual/homer"));
  // The rescan counts the shown folder again: that worker ends before the test does, since a
  // process must not end while a worker's parallel loop still runs.
  tick_until(s, [&] { return !s.stats_rx; });
}

TEST(Advisor, CleanRemovesExactlyWhatItTookAndRescanWaits) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  for (int i = 0; i < 3; ++i) {
    CleanupItem item;
    item.path = t.file("c" + std::to_string(i), 10);
    item.name = "c" + std::to_string(i);
    item.size = 10;
    s.advisor_items.push_back(item);
  }
  s.advisor_selection = {0, 2};
  // The run takes the selection at this moment, items 0 and 2; later changes to the selection do
  // not reach it.
  s.start_cleaning();
  ASSERT_TRUE(s.cleaning);
  s.advisor_selection = {1};  // changed while the run goes on
  // A new advisor scan is refused while cleaning still runs.
  update(s, Message::StartAdvisorScan{});
  EXPECT_FALSE(s.advisor_scanning);
  tick_until(s, [&] { return !s.cleaning; });
  // c0 and c2 are removed, so only c1 is left in the list and on disk, even though the selection
  // was changed to it.
  ASSERT_EQ(s.advisor_items.size(), 1u);
  EXPECT_EQ(s.advisor_items[0].name, "c1");
  EXPECT_TRUE(s.advisor_selection.empty());
  ASSERT_TRUE(s.last_clean_result);
  EXPECT_EQ(s.last_clean_result->cleaned, 2u);
  EXPECT_FALSE(s.clean_progress);
  EXPECT_TRUE(std::filesystem::exists(t.root() / "c1"));
}

TEST(Handlers, ListScrollRowsAndPruneNotice) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  update(s, Message::CategoryListScrolled{56});
  uint64_t version = s.header_version;
  // 111 is in the same row as 56, so neither the stored offset nor header_version changes.
  update(s, Message::CategoryListScrolled{111});
  EXPECT_EQ(s.category_scroll_y, 56);
  EXPECT_EQ(s.header_version, version);
  // 112 moves the first row to 2.
  update(s, Message::CategoryListScrolled{112});
  EXPECT_EQ(s.category_first_row, 2u);
  // A negative offset is held at row 0.
  update(s, Message::CategoryListScrolled{-5});
  EXPECT_EQ(s.category_first_row, 0u);
  s.language = Language::Korean;
  update(s, Message::PruneSnapshots{});
  // The notice uses s.language and carries the count, 0 here because the snapshot folder has no
  // files.
  EXPECT_EQ(s.notice_text, "스냅샷 0 개를 삭제했습니다");
  bool written = false;
  s.services.set_autostart = [&](bool on) -> std::expected<void, std::string> {
    written = on;
    return {};
  };
  update(s, Message::ToggleAutostart{});
  EXPECT_TRUE(written);
  // The new autostart value is saved with the schedule in the config.
  EXPECT_TRUE(load_config(s.data_dir).schedule.autostart);
  // Copying is returned as a task for the caller to run; update does not touch the clipboard
  // itself.
  EXPECT_EQ(update(s, Message::CopyChangeAnalysis{"x"}), Task(Task::WriteClipboard{"x"}));
}

}  // namespace

namespace {

TEST(ScheduledScans, RealSchedulerThreadLeavesSnapshotStampAndNotification) {
  TempTree t;
  // One MiB under "watched", so the scan is not empty and leads to a snapshot and a stamp.
  t.file("watched/data.bin", 1 << 20);
  std::string folder = (t.root() / "watched").string();
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  s.schedule_path_input = folder;
  start_waking_scheduler(s);

  update(s, Message::AddSchedule{});  // a new entry is due at the next full check
  // Waits for both the stamp and the end of the snapshot save, which the test needs before it
  // checks the disk.
  tick_until(s, [&] { return s.schedule.entries.at(0).last_scan_ts.has_value() && !s.snapshot_save_rx; });
  EXPECT_EQ(s.info_text, "Snapshot saved");
  EXPECT_EQ(list_snapshots(s.default_snapshot_dir(), snapshot_key_for_path(folder)).size(), 1u);
  EXPECT_TRUE(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts);
  EXPECT_EQ(notifier->wait_for(1).size(), 1u);
  // Ends the detached scheduler thread before the test state goes away.
  s.stop_background_work();
}

TEST(ScheduledScans, ATimedFailureIsShownOncePerRunOfFailuresAndScanNowAlways) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/gone"), schedule_entry(6, "/empty")}, false};
  auto [tx, rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_rx = std::move(rx);
  // Ids 5 and 6 are the only entries, so every other id maps to "/empty".
  auto path_of = [](uint64_t id) { return std::string(id == 5 ? "/gone" : "/empty"); };
  auto shown = [&](uint64_t id) {
    return std::optional("Scheduled scan failed: " + isolate_path_names(display_path(path_of(id))) + " — folder missing");
  };
  struct Step {
    const char* name;
    uint64_t id;
    bool succeeds;
    bool scan_now;
    bool user_acts_first;
    std::optional<std::string> error_after;
  };
  // The steps run in order and each builds on the one before: a run of failures shows only its
  // first one, until a success ends the run or the error expires.
  const Step steps[] = {
      {"a timed failure is shown", 5, false, false, false, shown(5)},
      {"its next failures go to the log only", 5, false, false, false, std::nullopt},
      {"a success ends the run", 5, true, false, false, std::nullopt},
      {"the next failure is shown again", 5, false, false, false, shown(5)},
      {"Scan Now shows its failure, pinned", 5, false, true, false, shown(5)},
      {"another entry's timed failure leaves it shown", 6, false, false, false, shown(5)},
      {"after the user's next action that entry's failure gets its turn", 6, false, false, true, shown(6)},
  };
  // The failures that are not shown still go to stderr; they are captured here so they can be
  // counted.
  testing::internal::CaptureStderr();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    g_now += 6s;  // what was shown before has expired, unless it is pinned
    update(s, Message::Tick{});
    // A user action ends the pinned Scan Now error, so the next failure can be shown.
    if (step.user_acts_first) update(s, Message::OpenAbout{});
    if (step.scan_now) s.running_schedules.insert(step.id);
    std::string path = path_of(step.id);
    if (step.succeeds) {
      // An empty tree with 0 skipped folders and no toast, for a success that changes nothing
      // else.
      tx.send(ScheduledScanReport{ScheduledScanReport::Done{DirNode(path), path, step.id, 0, 0, false}});
    } else {
      tx.send(ScheduledScanReport{ScheduledScanReport::Failed{path, step.id, "folder missing"}});
    }
    update(s, Message::Tick{});
    EXPECT_EQ(s.error_text, step.error_after);
    // Every report ends its entry's Scan Now, whether it failed or succeeded.
    EXPECT_TRUE(s.running_schedules.empty());
  }
  std::string logged = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = logged.find("[scheduler] scan failed: "); at != std::string::npos;
       at = logged.find("[scheduler] scan failed: ", at + 1)) {
    ++lines;
  }
  // Six of the seven steps fail, and each of them writes one log line, shown or not.
  EXPECT_EQ(lines, 6u) << "every failure is logged\n" << logged;
}

TEST(ScheduledScans, ScanNowOfAMissingFolderFailsWithoutSnapshotStampOrSuccessText) {
  TempTree t;
  std::string missing = (t.root() / "nope").string();
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  ScheduleEntry e = schedule_entry(7, missing);
  e.notify = true;
  // A stamp set before the run, both here and on disk, so the test can check the failure leaves it
  // as it was.
  e.last_scan_ts = 1'600'000'000;
  s.schedule = s.schedule_draft = ScheduleConfig{{e}, false};
  ASSERT_TRUE(save_schedule(s.data_dir, s.schedule));
  start_waking_scheduler(s);

  testing::internal::CaptureStderr();
  update(s, Message::RunScheduleNow{7});
  EXPECT_TRUE(s.running_schedules.contains(7));
  // The scheduler's failure report clears the entry from running_schedules, and that ends the
  // wait.
  tick_until(s, [&] { return s.running_schedules.empty(); });
  std::string logged = testing::internal::GetCapturedStderr();
  s.stop_background_work();

  EXPECT_NE(logged.find("[scheduler] scan failed: " + missing + " — "), std::string::npos) << logged;
  // The log must hold the reason the file system gave, not the fixed text used for an empty scan.
  EXPECT_EQ(logged.find(EMPTY_SCAN_ERROR), std::string::npos) << "the system's reason, not a guess";
  EXPECT_FALSE(s.info_text) << "no \"Scan done\"";
  ASSERT_TRUE(s.error_text) << "the window says it failed";
  const std::string failed = "Scheduled scan failed: " + isolate_path_names(display_path(missing)) + " — ";
  EXPECT_NE(s.error_text->find(failed), std::string::npos) << *s.error_text;
  EXPECT_FALSE(s.snapshot_save_rx);
  EXPECT_FALSE(s.node_cache.contains(missing));
  EXPECT_TRUE(list_snapshot_keys(s.default_snapshot_dir()).empty());
  EXPECT_EQ(s.schedule.entries.at(0).last_scan_ts, 1'600'000'000u);
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts, 1'600'000'000u);
  EXPECT_FALSE(s.schedule_last_run.contains(7));
  // wait_for(0) returns at once with whatever has been shown so far, which must be nothing.
  EXPECT_TRUE(notifier->wait_for(0).empty()) << "no toast for a failure";
}

}  // namespace
