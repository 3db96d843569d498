// The scheduler's side of the state driven through messages and Ticks: scheduled-scan
// outcomes, the scheduler's command queue, and runs of the real scheduler thread.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "schedule/scan_toast.h"
#include "schedule/scheduler.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

using namespace std::chrono_literals;

// Records every notification shown. notify and wait_for both lock m_mutex, so a notify from a
// scheduler thread never touches m_shown while the test thread is reading it.
class FakeNotifier : public platform::Notifier {
 public:
  // Appends the title and body as one pair, in order of arrival, so tests can check shown[0] for
  // the first toast.
  void notify(const std::string& title, const std::string& body) override {
    std::lock_guard lock(m_mutex);
    m_shown.emplace_back(title, body);
  }
  // Waits (bounded) until `n` notifications were shown, then returns them.
  std::vector<std::pair<std::string, std::string>> wait_for(size_t n) {
    // After ten seconds it returns whatever has arrived, so a missing toast fails the caller's
    // size check instead of hanging the test. With n = 0 the check passes at once, which lets the
    // last test read the list as it stands.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        // The lock is held only inside this block and is released before the yield, so notify can
        // take the mutex between two checks.
        if (m_shown.size() >= n || std::chrono::steady_clock::now() > deadline) return m_shown;
      }
      std::this_thread::yield();
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_shown;
};

// Only id and path are set. Interval, notify and last_scan_ts keep their defaults unless a test
// sets them itself, as the tests at 494 and 684 do.
ScheduleEntry schedule_entry(uint64_t id, std::string path) {
  ScheduleEntry e;
  e.id = id;
  e.path = std::move(path);
  return e;
}

// The sending end of the reports `s` polls, as the scheduler thread would hold it.
Sender<ScheduledScanReport> report_to(AppState& s) {
  // The receiving end replaces s.scheduler_rx, so the next Tick drains whatever the test sends.
  // The returned Sender stands in the scheduler thread's place, and dropping it closes the channel
  // (see 322).
  auto [tx, rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_rx = std::move(rx);
  return tx;
}

// Starts the real scheduler thread on `s`'s channels with its current schedule. Its sleeps
// return at once, so the checks it makes every minute come as fast as the test ticks.
void start_waking_scheduler(AppState& s) {
  // There are two channels: commands go from the state to the worker, and reports come back from
  // the worker to the state.
  auto [ctx, crx] = make_channel<ScheduleCommand>(SCHEDULE_CHANNEL_CAPACITY);
  auto [rtx, rrx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_tx = ctx;
  s.scheduler_rx = std::move(rrx);
  SchedulerOptions options;
  // Each sleep only yields. The worker's per-minute due checks therefore run as fast as the thread
  // is scheduled.
  options.sleep = [](std::chrono::milliseconds) { std::this_thread::yield(); };
  // The worker takes the state's scheduler_stop, so s.stop_background_work(), which every test
  // using this helper calls at its end, reaches the detached thread.
  options.stop = s.scheduler_stop;
  // The thread starts with a copy of s.schedule as it is now. Later schedule changes reach it only
  // as commands over ctx. The thread is detached and never joined.
  std::thread([config = s.schedule, crx = std::move(crx), rtx = std::move(rtx),
               options = std::move(options)]() mutable {
    scheduler_worker(std::move(config), std::move(crx), std::move(rtx), std::move(options));
  }).detach();
}

// A Done report for entry 5, with 2 skipped folders and the code given here, produces the
// permission wording. The report arrives while 5 is in running_schedules, so the same Tick must
// also end its Scan Now state.
TEST(ScheduledScans, DoneReportSavesStampsInformsNotifiesAndShowsTheTree) {
  TempTree t;
  std::string folder = t.dir("watched").string();
  AppState s = make_state(t, folder);
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, folder)}, false};
  s.running_schedules.insert(5);
  Sender<ScheduledScanReport> tx = report_to(s);
  DirNode tree{std::filesystem::path(folder)};
  // 3 << 20 is 3,145,728 bytes. The shown tree's total_size must equal that single file.
  tree.add_file("a.bin", 3 << 20, 1'700'000'000);
  tx.send(ScheduledScanReport{ScheduledScanReport::Done{std::move(tree), folder, 5, 2, 0x80070005, true}});

  // A single Tick drains the report. It sets the info text, clears the running set, marks the last
  // run, shows and caches the tree, and starts the snapshot save.
  update(s, Message::Tick{});
  EXPECT_EQ(s.info_text, "Scan done: " + isolate_path_names(folder) + " (2 dirs skipped due to permission)");
  EXPECT_TRUE(s.running_schedules.empty());
  EXPECT_TRUE(s.schedule_last_run.contains(5));
  ASSERT_TRUE(s.scan_tree);
  EXPECT_EQ(s.scan_tree->total_size, 3u << 20);
  EXPECT_EQ(s.node_cache.at(folder), s.scan_tree);
  ASSERT_TRUE(s.snapshot_save_rx);
  EXPECT_FALSE(s.schedule.entries[0].last_scan_ts) << "stamped only once the snapshot is saved";

  // The save runs in the background. When its receiver is gone, the save's result has been handled
  // and the stamp is set.
  tick_until(s, [&] { return !s.snapshot_save_rx; });
  EXPECT_EQ(s.info_text, "Snapshot saved");
  EXPECT_TRUE(s.schedule.entries[0].last_scan_ts);
  // The draft is given the same stamp as the applied schedule.
  EXPECT_EQ(s.schedule_draft.entries[0].last_scan_ts, s.schedule.entries[0].last_scan_ts);
  // Settings writes are finished first so that load_config reads the stamp from disk rather than
  // an older file.
  finish_settings_writes(s);
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts, s.schedule.entries[0].last_scan_ts);
  std::string key = snapshot_key_for_path(folder);
  EXPECT_EQ(list_snapshots(s.default_snapshot_dir(), key).size(), 1u);
  EXPECT_EQ(s.snapshot_keys, std::vector<std::string>{key});
  auto shown = notifier->wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, TOAST_TITLE);
  // The toast body uses the folder as it is, without isolate_path_names, followed by a fixed
  // suffix.
  EXPECT_EQ(shown[0].second, folder + " — 扫描完成");
}

// Both 5 and 9 are marked running, but only entry 5 exists. A Done report for id 9 then has no
// entry to stamp.
TEST(ScheduledScans, EmptyTreeOfARemovedEntryAndAFailure) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/elsewhere")}, false};
  s.running_schedules = {5, 9};
  Sender<ScheduledScanReport> tx = report_to(s);
  // DirNode("/gone") holds no files or children, so its tree is empty. This code with 1 skipped
  // folder gets the neutral "could not be read" wording.
  tx.send(ScheduledScanReport{ScheduledScanReport::Done{DirNode("/gone"), "/gone", 9, 1, 0x80070004, true}});

  update(s, Message::Tick{});
  EXPECT_FALSE(s.snapshot_save_rx);  // an empty tree is neither saved nor cached
  EXPECT_FALSE(s.node_cache.contains("/gone"));
  EXPECT_FALSE(s.schedule.entries[0].last_scan_ts);  // no entry has id 9
  // Handles ran out: nothing is blamed on permissions.
  EXPECT_EQ(s.info_text, "Scan done: " + isolate_path_names("/gone") + " (1 dirs could not be read)");

  // A Failed report for entry 5 sets error_text rather than info_text and leaves the stamp unset.
  tx.send(ScheduledScanReport{ScheduledScanReport::Failed{"/elsewhere", 5, "scan ended without a result"}});
  update(s, Message::Tick{});
  EXPECT_EQ(s.error_text, "Scheduled scan failed: " + isolate_path_names(display_path("/elsewhere")) +
                              " — scan ended without a result");
  EXPECT_FALSE(s.schedule.entries[0].last_scan_ts);
  EXPECT_TRUE(s.running_schedules.empty());  // both reports end "Scan Now"
  // Exactly one toast came from the two reports. The last test shows that a failure raises none.
  EXPECT_EQ(notifier->wait_for(1).size(), 1u);

  // Assigning an empty Sender drops the only sending end. The next Tick sees the channel closed
  // and clears scheduler_rx.
  tx = Sender<ScheduledScanReport>();  // the scheduler is gone
  update(s, Message::Tick{});
  EXPECT_FALSE(s.scheduler_rx);
}

// A scan of `root` as the scheduler reports it: the folder "stats" below it holds two videos,
// the second `extra` bytes larger than 200.
DirNode parent_tree(const std::string& root, uint64_t extra) {
  // The stats folder totals 100 + 200 + extra: 300 for extra 0, 310 for 10 and 320 for 20. These
  // are the totals the test checks.
  DirNode tree{std::filesystem::path(root)};
  auto stats = std::make_shared<DirNode>(tree, "stats");
  stats->add_file("a.mp4", 100, 1'700'000'000);
  stats->add_file("b.mp4", 200 + extra, 1'700'000'000);
  tree.add_child(std::move(stats));
  return tree;
}

TEST(ScheduledScans, AnOpenStatisticsViewBelowTheScannedFolderKeepsItsFigures) {
  TempTree t;
  std::string root = t.dir("x").string();
  AppState s = make_state(t, t.root().string());
  Sender<ScheduledScanReport> tx = report_to(s);
  auto report = [&](uint64_t extra) {
    tx.send(ScheduledScanReport{ScheduledScanReport::Done{parent_tree(root, extra), root, 1, 0, 0, false}});
  };
  // The cached tree (extra 0) is the one NavigateTo opens, so the figures are first computed from
  // the 300-byte tree.
  s.node_cache[root] = share_tree(parent_tree(root, 0));
  update(s, Message::NavigateTo{std::filesystem::path(root) / "stats"});
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  auto showing_figures = [&] { return s.shown_stats() != nullptr; };

  // The folder above is scanned again while the figures are computed: they still come.
  report(10);
  // The report with extra 10 replaces the cached tree while the figures are still being computed
  // for the shown one.
  update(s, Message::Tick{});
  // A default stats_state would mean the pending computation was dropped with the old tree.
  EXPECT_NE(s.stats_state, CategoryStatsState{}) << "nothing left running for the open view";
  tick_until(s, showing_figures);
  ASSERT_TRUE(showing_figures());
  // This is 300, not 310: the figures belong to the tree on screen, not to the newer report.
  EXPECT_EQ(s.shown_stats()->total_size, 300u) << "the numbers of the tree shown";

  // Once shown, they stay through the next scan of the folder above.
  report(20);
  // A third tree (extra 20) arrives. Ready figures are kept and stay tied to current_path.
  update(s, Message::Tick{});
  EXPECT_TRUE(showing_figures());
  EXPECT_EQ(s.stats_state, CategoryStatsState{CategoryStatsState::Ready{s.current_path}});

  // The folder opened again from the new tree: its own numbers, never the old tree's.
  update(s, Message::GoUp{});
  update(s, Message::NavigateTo{std::filesystem::path(root) / "stats"});
  tick_until(s, showing_figures);
  ASSERT_TRUE(showing_figures());
  EXPECT_EQ(s.shown_stats()->total_size, 320u);
  // Waits until the snapshot saves the reports started have finished, still inside the test's
  // TempTree.
  tick_until(s, [&] { return !s.snapshot_save_rx; });
}

// With capacity 1 and the Stop already queued, every command the state tries to send finds the
// channel full. No update may block on it.
TEST(ScheduledScans, CommandsNeverWaitAndOnlyTheNewestScheduleIsSent) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  auto [tx, rx] = make_channel<ScheduleCommand>(1);
  s.scheduler_tx = tx;
  ScheduleCommand filler{ScheduleCommand::Stop{}};
  ASSERT_EQ(tx.try_send(filler), TrySendStatus::Sent);  // the channel is full

  // The spaces around the path are trimmed by AddSchedule.
  s.schedule_path_input = " /data/a ";
  update(s, Message::AddSchedule{});
  s.schedule_path_input = "/data/b";
  update(s, Message::AddSchedule{});
  // entries[0] is the first one added, /data/a.
  uint64_t id = s.schedule.entries.at(0).id;
  update(s, Message::RunScheduleNow{id});
  finish_settings_writes(s);
  // The config reaches disk even though neither command could be sent.
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.size(), 2u);  // saved without waiting for the scheduler
  // Two AddSchedule calls leave one pending config holding both entries, not one command per call.
  ASSERT_TRUE(s.unsent_schedule);
  EXPECT_EQ(s.unsent_schedule->entries.size(), 2u);
  // A RunNow that has not been sent yet does not count as running.
  EXPECT_FALSE(s.running_schedules.contains(id));  // not sent yet
  // The queued commands count as pending work.
  EXPECT_TRUE(s.has_pending_work());

  // Taking the filler frees the single slot.
  ASSERT_TRUE(rx.try_recv().has_value());
  // The next Tick sends only ReplaceEntries with both entries. RunNow waits because the slot is
  // full again.
  update(s, Message::Tick{});
  auto replaced = rx.try_recv();
  ASSERT_TRUE(replaced.has_value());
  auto* replace = std::get_if<ScheduleCommand::ReplaceEntries>(&replaced.value->value);
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->config.entries.size(), 2u);
  EXPECT_FALSE(s.running_schedules.contains(id));
  // After the test takes the replace command, this Tick sends RunNow. Only then is the id marked
  // running and unsent_schedule cleared.
  update(s, Message::Tick{});
  auto run = rx.try_recv();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(std::get<ScheduleCommand::RunNow>(run.value->value).id, id);
  EXPECT_TRUE(s.running_schedules.contains(id));
  EXPECT_FALSE(s.unsent_schedule);
}

// The new-path box reads visible forms as the path bar does: typed, a form is the character it
// stands for; a folder Browse picked is shown visibly, and what the user leaves of it keeps its
// bytes.
TEST(ScheduledScans, TheNewPathBoxReadsVisibleFormsAsThePathBarDoes) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  // The typed form <U+2060> becomes the character itself, and the surrounding spaces are trimmed.
  update(s, Message::ScheduleFolderChanged{" /data/d<U+2060>ir "});
  update(s, Message::AddSchedule{});
  ASSERT_EQ(s.schedule_draft.entries.size(), 1u);
  EXPECT_EQ(s.schedule_draft.entries[0].path, "/data/d\u2060ir");
  EXPECT_EQ(s.schedule_path_input, "");

  // The picked path holds the literal text "<U+000A>" and a real U+2060. The box shows the real
  // character in its visible form and leaves the literal text as typed.
  update(s, Message::FolderPicked{FolderPickPurpose::ScheduleFolder, std::string("/data/k<U+000A>\u2060k")});
  EXPECT_EQ(s.schedule_path_input, "/data/k<U+000A><U+2060>k");
  // The user appends "2". On AddSchedule, only the form that stood for the real character turns
  // back into U+2060. The literal "<U+000A>" keeps its bytes.
  update(s, Message::ScheduleFolderChanged{"/data/k<U+000A><U+2060>k2"});
  update(s, Message::AddSchedule{});
  ASSERT_EQ(s.schedule_draft.entries.size(), 2u);
  EXPECT_EQ(s.schedule_draft.entries[1].path, "/data/k<U+000A>\u2060k2");
}

// With no scheduler_tx there is nowhere to send RunNow, so no entry is marked running.
TEST(ScheduledScans, WithoutASchedulerScanNowIsNotShownRunning) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  update(s, Message::RunScheduleNow{4});
  EXPECT_TRUE(s.running_schedules.empty());
}

TEST(ScheduledScans, RealSchedulerThreadLeavesSnapshotStampAndNotification) {
  TempTree t;
  // This is a 1 << 20 = 1,048,576-byte file, so the scan tree is not empty and a snapshot is
  // saved.
  t.file("watched/data.bin", 1 << 20);
  std::string folder = (t.root() / "watched").string();
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  s.schedule_path_input = folder;
  start_waking_scheduler(s);

  // AddSchedule sends the new schedule to the worker. The entry has no last_scan_ts yet, so the
  // worker finds it due.
  update(s, Message::AddSchedule{});  // a new entry is due at the next full check
  // The loop waits for both conditions: the stamp set and no save still running.
  tick_until(s, [&] { return s.schedule.entries.at(0).last_scan_ts.has_value() && !s.snapshot_save_rx; });
  EXPECT_EQ(s.info_text, "Snapshot saved");
  EXPECT_EQ(list_snapshots(s.default_snapshot_dir(), snapshot_key_for_path(folder)).size(), 1u);
  finish_settings_writes(s);
  EXPECT_TRUE(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts);
  EXPECT_EQ(notifier->wait_for(1).size(), 1u);
  // Stops the detached worker so it does not outlive the TempTree.
  s.stop_background_work();
}

TEST(ScheduledScans, AScanWhoseSnapshotCannotBeSavedIsNotStampedAndIsScannedAgain) {
  TempTree t;
  t.file("watched/data.bin", 1 << 20);
  std::string folder = (t.root() / "watched").string();
  AppState s = make_state(t, t.root().string());
  // A file where the snapshot folder goes: every save fails.
  t.file(".appdata/snapshots", 1);
  s.schedule_path_input = folder;
  start_waking_scheduler(s);
  update(s, Message::AddSchedule{});
  // Each call makes a predicate with its own counter, captured by value in a mutable lambda. It
  // clears error_text after counting, so the next failure's text is seen as a new one.
  auto saves_failed = [&](int n) {
    int failed = 0;
    return [&s, n, failed]() mutable {
      if (s.error_text && s.error_text->starts_with("Snapshot save failed")) {
        ++failed;
        s.error_text.reset();
      }
      return failed >= n;
    };
  };

  // Two failures show that an unstamped entry stays due and is scanned again.
  tick_until(s, saves_failed(2));
  ASSERT_FALSE(s.schedule.entries.at(0).last_scan_ts) << "a failed save stamps nothing";
  finish_settings_writes(s);
  EXPECT_FALSE(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts);

  // Once the folder can be written, the next try saves and stamps.
  std::filesystem::remove(t.root() / ".appdata" / "snapshots");
  tick_until(s, [&] { return s.schedule.entries.at(0).last_scan_ts.has_value(); });
  ASSERT_TRUE(s.schedule.entries.at(0).last_scan_ts);
  EXPECT_EQ(list_snapshots(s.default_snapshot_dir(), snapshot_key_for_path(folder)).size(), 1u);
  finish_settings_writes(s);
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts, s.schedule.entries.at(0).last_scan_ts);
  s.stop_background_work();
}

TEST(ScheduledScans, AProcessEndedDuringTheSaveFindsTheEntryDueAtItsNextStart) {
  TempTree t;
  std::string folder = t.dir("watched").string();
  AppState s = make_state(t, t.root().string());
  ScheduleEntry e = schedule_entry(5, folder);
  // The entry runs hourly and was last stamped at 1,600,000,000.
  e.interval = ScheduleInterval::Hour1;
  e.last_scan_ts = 1'600'000'000;
  s.schedule = s.schedule_draft = ScheduleConfig{{e}, false};
  ASSERT_TRUE(save_schedule(s.data_dir, s.schedule));
  Sender<ScheduledScanReport> tx = report_to(s);
  DirNode tree{std::filesystem::path(folder)};
  tree.add_file("a.bin", 3 << 20, 1'700'000'000);
  tx.send(ScheduledScanReport{ScheduledScanReport::Done{std::move(tree), folder, 5, 0, 0, false}});
  update(s, Message::Tick{});
  // At this point the save is in flight and the new stamp has not been written.
  ASSERT_TRUE(s.snapshot_save_rx) << "the save is under way";
  finish_settings_writes(s);

  // The process ends here; the next one reads the schedule and the snapshot folder afresh.
  AppState next = make_state(t, t.root().string());
  ASSERT_EQ(next.schedule.entries.size(), 1u);
  EXPECT_EQ(next.schedule.entries[0].last_scan_ts, 1'600'000'000u);
  std::set<uint64_t> none;
  // At 1,700,000,000 the entry is 100,000,000 s past its stamp, far beyond 3,600 s, so entry 0 is
  // due again.
  EXPECT_EQ(pick_due_entry(next.schedule, none, true, 1'700'000'000), std::optional<size_t>(0));
  // Lets the first state's save finish within the test.
  tick_until(s, [&] { return !s.snapshot_save_rx; });
}

TEST(ScheduledScans, StaleTemporariesGoBeforeTheStorageIsMeasuredButNotWhileASaveRuns) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  // The one real snapshot is 1,000 bytes, and it is the only size ever counted.
  t.file(".appdata/snapshots/_data_1765199000_0D01.snap", 1'000);
  const char* const stale = ".appdata/snapshots/_data_1765199100_0D01.snap.tmp-296021038-0";
  // Opening Settings starts a storage read. The wait covers both that read and any removal of
  // temporaries a finished save started.
  auto measured = [&] {
    update(s, Message::OpenSettings{});
    // A read that a finished save started may still be removing them: its end is waited for too.
    tick_until(s, [&] { return !s.schedule_snapshots_rx && !s.removing_snapshot_temporaries->load(); });
    return s.snapshot_storage_bytes;
  };

  // A save in flight may be writing it: it stays, and still does not count.
  t.file(stale, 1'200'000);
  auto [save_tx, save_rx] = make_channel<SnapshotSaveReport>();
  // Holding a save receiver makes a save look in flight. The 1,200,000-byte temporary is then kept
  // but not counted.
  s.snapshot_save_rx = std::move(save_rx);
  EXPECT_EQ(measured(), std::optional<uint64_t>(1'000));
  EXPECT_TRUE(std::filesystem::exists(t.root() / stale));
  // Once the save reports, the next measurement removes the stale temporary and still reports
  // 1,000.
  save_tx.send(SnapshotSaveReport{});
  tick_until(s, [&] { return !s.snapshot_save_rx; });

  EXPECT_EQ(measured(), std::optional<uint64_t>(1'000));
  EXPECT_FALSE(std::filesystem::exists(t.root() / stale));
}

TEST(ScheduledScans, ATimedFailureIsShownOncePerRunOfFailuresAndScanNowAlways) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/gone"), schedule_entry(6, "/empty")}, false};
  Sender<ScheduledScanReport> tx = report_to(s);
  // Entry 5 is /gone and every other id is /empty. Both fail with the same reason.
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
  const Step steps[] = {
      {"a timed failure is shown", 5, false, false, false, shown(5)},
      {"its next failures go to the log only", 5, false, false, false, std::nullopt},
      {"a success ends the run", 5, true, false, false, std::nullopt},
      {"the next failure is shown again", 5, false, false, false, shown(5)},
      {"Scan Now shows its failure, pinned", 5, false, true, false, shown(5)},
      {"another entry's timed failure leaves it shown", 6, false, false, false, shown(5)},
      {"after the user's next action that entry's failure gets its turn", 6, false, false, true, shown(6)},
  };
  // Stderr is captured so every logged failure can be counted after the loop.
  testing::internal::CaptureStderr();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Six seconds outlast the five that an unpinned message is shown, so only a pinned one
    // survives this Tick.
    g_now += 6s;  // what was shown before has expired, unless it is pinned
    update(s, Message::Tick{});
    // OpenAbout stands for the user's next action, which ends a pin.
    if (step.user_acts_first) update(s, Message::OpenAbout{});
    // Inserting the id makes the report count as a Scan Now run, whose failure is shown and
    // pinned.
    if (step.scan_now) s.running_schedules.insert(step.id);
    std::string path = path_of(step.id);
    if (step.succeeds) {
      tx.send(ScheduledScanReport{ScheduledScanReport::Done{DirNode(path), path, step.id, 0, 0, false}});
    } else {
      tx.send(ScheduledScanReport{ScheduledScanReport::Failed{path, step.id, "folder missing"}});
    }
    update(s, Message::Tick{});
    EXPECT_EQ(s.error_text, step.error_after);
    EXPECT_TRUE(s.running_schedules.empty());
  }
  std::string logged = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = logged.find("[scheduler] scan failed: "); at != std::string::npos;
       at = logged.find("[scheduler] scan failed: ", at + 1)) {
    ++lines;
  }
  // Seven steps with one success give six failures. Each is logged, including those held off the
  // screen.
  EXPECT_EQ(lines, 6u) << "every failure is logged\n" << logged;
}

// Failures that arrive under a pinned error are held. When the pin ends they are shown once,
// joined with "; ".
TEST(ScheduledScans, FailuresHeldBackByAPinnedErrorAreShownOnceWhenThePinEnds) {
  struct Case {
    const char* name;
    Message next_action;
    std::optional<std::string> own_text;  // how the text the next action shows itself begins
  };
  const Case cases[] = {
      {"an action without a text of its own shows them at once", Message{Message::OpenAbout{}}, std::nullopt},
      {"an action's own text comes first, then them", Message{Message::NavigateTo{"/no/such/folder"}},
       "Path not found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_state(t, t.root().string());
    s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/gone")}, false};
    Sender<ScheduledScanReport> tx = report_to(s);
    // fail_save makes a fresh save receiver already holding an error, so the next Tick reports
    // "Snapshot save failed: disk full".
    auto fail_save = [&] {
      auto [save_tx, save_rx] = make_channel<SnapshotSaveReport>();
      s.snapshot_save_rx = std::move(save_rx);
      save_tx.send(std::unexpected(std::string("disk full")));
    };

    // OpenFile with a non-path refuses the link and pins its error.
    update(s, Message::OpenFile{"not/a/path"});  // a refused link: the user's failure, pinned
    ASSERT_TRUE(s.error_pinned);
    const std::optional<std::string> pinned = s.error_text;
    testing::internal::CaptureStderr();
    fail_save();
    tx.send(ScheduledScanReport{ScheduledScanReport::Failed{"/gone", 5, "folder missing"}});
    update(s, Message::Tick{});
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("[scheduler] scan failed: /gone — folder missing"), std::string::npos) << "logged at once";
    // A second identical save failure is held only once, so the joined text contains it once.
    fail_save();  // the same failure again is held once
    g_now += 6s;
    update(s, Message::Tick{});
    EXPECT_EQ(s.error_text, pinned) << "the pin outlasts 5 s";

    // The case's action ends the pin.
    update(s, c.next_action);
    const std::string held = "Snapshot save failed: disk full; Scheduled scan failed: " +
                             isolate_path_names(display_path("/gone")) + " — folder missing";
    // A missing folder shows its own "Path not found" text first. The held failures come out after
    // that text expires.
    if (c.own_text) {
      EXPECT_TRUE(s.error_text && s.error_text->starts_with(*c.own_text)) << s.error_text.value_or("");
      g_now += 6s;
      update(s, Message::Tick{});
    }
    EXPECT_EQ(s.error_text, held);
    g_now += 6s;
    update(s, Message::Tick{});
    EXPECT_FALSE(s.error_text) << "shown once, then gone like any other";
    // A later action does not bring back what has already been shown.
    update(s, Message::CloseAbout{});
    EXPECT_FALSE(s.error_text);
  }
}

TEST(ScheduledScans, AFailedRunTakesTheEntrysMarkUntilARunSucceeds) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  s.schedule = s.schedule_draft = ScheduleConfig{{schedule_entry(5, "/data")}, false};
  Sender<ScheduledScanReport> tx = report_to(s);
  struct Step {
    const char* name;
    bool succeeds;
    bool scan_now;
    bool marked_after;
  };
  const Step steps[] = {
      {"a timed run succeeds", true, false, true},
      {"Scan Now fails", false, true, false},
      {"Scan Now succeeds", true, true, true},
      {"a timed run fails", false, false, false},
  };
  // The failure log lines are captured and discarded.
  testing::internal::CaptureStderr();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Inserting 5 makes this report a Scan Now run.
    if (step.scan_now) s.running_schedules.insert(5);
    if (step.succeeds) {
      tx.send(ScheduledScanReport{ScheduledScanReport::Done{DirNode("/data"), "/data", 5, 0, 0, false}});
    } else {
      tx.send(ScheduledScanReport{ScheduledScanReport::Failed{"/data", 5, "folder missing"}});
    }
    update(s, Message::Tick{});
    EXPECT_TRUE(s.running_schedules.empty());
    // A failed run of either kind removes the mark, and only a successful run sets it again.
    EXPECT_EQ(s.schedule_last_run.contains(5), step.marked_after);  // the row's "✓"
  }
  (void)testing::internal::GetCapturedStderr();
}

// The entry is set to notify and carries an old stamp. Both must survive a failed Scan Now of a
// missing folder.
TEST(ScheduledScans, ScanNowOfAMissingFolderFailsWithoutSnapshotStampOrSuccessText) {
  TempTree t;
  std::string missing = (t.root() / "nope").string();
  AppState s = make_state(t, t.root().string());
  auto notifier = std::make_shared<FakeNotifier>();
  s.services.notifier = notifier;
  ScheduleEntry e = schedule_entry(7, missing);
  e.notify = true;
  e.last_scan_ts = 1'600'000'000;
  s.schedule = s.schedule_draft = ScheduleConfig{{e}, false};
  ASSERT_TRUE(save_schedule(s.data_dir, s.schedule));
  start_waking_scheduler(s);

  testing::internal::CaptureStderr();
  update(s, Message::RunScheduleNow{7});
  EXPECT_TRUE(s.running_schedules.contains(7));
  // The run ends when its report clears running_schedules.
  tick_until(s, [&] { return s.running_schedules.empty(); });
  std::string logged = testing::internal::GetCapturedStderr();
  s.stop_background_work();

  EXPECT_NE(logged.find("[scheduler] scan failed: " + missing + " — "), std::string::npos) << logged;
  // The logged reason comes from the failed scan itself, not from the EMPTY_SCAN_ERROR text.
  EXPECT_EQ(logged.find(EMPTY_SCAN_ERROR), std::string::npos) << "the system's reason, not a guess";
  EXPECT_FALSE(s.info_text) << "no \"Scan done\"";
  ASSERT_TRUE(s.error_text) << "the window says it failed";
  const std::string failed = "Scheduled scan failed: " + isolate_path_names(display_path(missing)) + " — ";
  EXPECT_NE(s.error_text->find(failed), std::string::npos) << *s.error_text;
  EXPECT_FALSE(s.snapshot_save_rx);
  EXPECT_FALSE(s.node_cache.contains(missing));
  EXPECT_TRUE(list_snapshot_keys(s.default_snapshot_dir()).empty());
  // Both the stamp in memory and the stamp on disk are unchanged.
  EXPECT_EQ(s.schedule.entries.at(0).last_scan_ts, 1'600'000'000u);
  EXPECT_EQ(load_config(s.data_dir).schedule.entries.at(0).last_scan_ts, 1'600'000'000u);
  EXPECT_FALSE(s.schedule_last_run.contains(7));
  // wait_for(0) returns at once with whatever has been shown so far.
  EXPECT_TRUE(notifier->wait_for(0).empty()) << "no toast for a failure";
}

}  // namespace
