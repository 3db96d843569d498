// The scheduler's rules as pure functions, and its thread with an injected clock.
#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/file_system.h"
#include "platform/toast_xml.h"
#include "schedule/scan_toast.h"
#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;

// Each entry gets its own path, "/x" plus its id (entry(2, ...) gives "/x2"), and keeps the
// defaults of every field not set here.
ScheduleEntry entry(uint64_t id, ScheduleInterval interval, std::optional<uint64_t> last) {
  ScheduleEntry e;
  e.id = id;
  e.path = "/x" + std::to_string(id);
  e.interval = interval;
  e.last_scan_ts = last;
  return e;
}

// pick_due_entry returns the index into the entries of the one to run, or nothing, and takes a
// served id out of the run-now set. The Hour1 cases trace the period: stamped at 9'000, the entry
// is still waiting at 12'599 and due at 12'600, which is 9'000 plus 3'600.
TEST(Scheduler, DueChoice) {
  using I = ScheduleInterval;
  // due is an index into entries, not an id; run_now_after is the set as the call leaves it.
  struct Case {
    std::string_view name;
    std::vector<ScheduleEntry> entries;
    std::set<uint64_t> run_now;
    bool full_check;
    std::optional<uint64_t> now;
    std::optional<size_t> due;
    std::set<uint64_t> run_now_after;
  };
  const std::vector<Case> cases = {
      {"new entry on a full check", {entry(1, I::Hour1, std::nullopt)}, {}, true, 10'000, 0, {}},
      {"new entry between checks", {entry(1, I::Hour1, std::nullopt)}, {}, false, 10'000, {}, {}},
      {"period not over", {entry(1, I::Hour1, 9'000)}, {}, true, 12'599, {}, {}},
      {"period over", {entry(1, I::Hour1, 9'000)}, {}, true, 12'600, 0, {}},
      {"stamp in the future", {entry(1, I::Hour1, 20'000)}, {}, true, 12'600, {}, {}},
      {"disabled is never due by time", {entry(1, I::Disabled, std::nullopt)}, {}, true, 10'000, {}, {}},
      {"disabled runs now", {entry(1, I::Disabled, std::nullopt)}, {1}, false, 10'000, 0, {}},
      {"two due: the first runs",
       {entry(1, I::Hour1, std::nullopt), entry(2, I::Hour1, std::nullopt)}, {}, true, 10'000, 0, {}},
      {"run-now beats an earlier time-due entry",
       {entry(1, I::Hour1, std::nullopt), entry(2, I::Hours24, 9'999)}, {2}, false, 10'000, 1, {}},
      {"clock before 1970, never scanned", {entry(1, I::Hour1, std::nullopt)}, {}, true, std::nullopt, 0, {}},
      {"clock before 1970, scanned", {entry(1, I::Hour1, 5)}, {}, true, std::nullopt, {}, {}},
      {"run-now of a removed entry stays", {entry(1, I::Disabled, std::nullopt)}, {7}, false, 10'000, {}, {7}},
  };
  // The cases run one after another with no state between them, so their order does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second field is the autostart flag, which the due choice does not read.
    ScheduleConfig config{c.entries, false};
    // A copy, because pick_due_entry changes the set it is given, and the next line compares what
    // it left.
    std::set<uint64_t> run_now = c.run_now;
    EXPECT_EQ(pick_due_entry(config, run_now, c.full_check, c.now), c.due);
    EXPECT_EQ(run_now, c.run_now_after);
  }
}

// The merged list takes the incoming order, intervals and autostart flag. Each stamp becomes the
// later of the two, and a missing stamp counts as older than any: entry 2 keeps 600 over none, and
// entry 1 takes 700 over 500.
TEST(Scheduler, ReplacedScheduleKeepsTheThreadsStamps) {
  ScheduleConfig current{{entry(1, ScheduleInterval::Hour1, 500), entry(2, ScheduleInterval::Hour1, 600),
                          entry(4, ScheduleInterval::Hour1, 9000)},
                         false};
  ScheduleConfig incoming{{entry(2, ScheduleInterval::Hours3, std::nullopt),
                           entry(1, ScheduleInterval::Hour1, 700), entry(3, ScheduleInterval::Hour1, std::nullopt),
                           entry(4, ScheduleInterval::Hours6, 100)},
                          true};
  // current is rewritten in place. Its entries come out in the incoming order 2, 1, 3, 4, which
  // the indexes below follow.
  merge_replaced_schedule(current, incoming);
  ASSERT_EQ(current.entries.size(), 4u);
  EXPECT_EQ(current.entries[0].last_scan_ts, 600u);  // kept the thread's stamp
  EXPECT_EQ(current.entries[0].interval, ScheduleInterval::Hours3);
  EXPECT_EQ(current.entries[1].last_scan_ts, 700u);  // a newer stamp of its own wins
  EXPECT_EQ(current.entries[2].last_scan_ts, std::nullopt);
  // An edit sent while the thread stamped the entry carries the older stamp: it never wins.
  EXPECT_EQ(current.entries[3].last_scan_ts, 9000u);
  EXPECT_EQ(current.entries[3].interval, ScheduleInterval::Hours6);
  EXPECT_TRUE(current.autostart);
}

// A scan with an error fails with that error, and one with neither a tree nor an error fails with
// NO_RESULT_ERROR. A root error fails with its own text, even when the walk counted the root as
// skipped. A tree with no files and no subfolders fails as empty, skipped or not. Any file, even
// one of 0 bytes, or any subfolder, even an empty one, is a success that carries the skipped
// count.
TEST(Scheduler, OutcomeClassification) {
  auto with_file = [] {
    DirNode n("/d");
    n.add_file("a", 5, 1);
    return n;
  };
  auto with_empty_child = [] {
    DirNode n("/d");
    n.add_child(std::make_shared<DirNode>("/d/sub"));
    return n;
  };
  auto zero_byte_file = [] {
    DirNode n("/d");
    n.add_file("a", 0, 1);
    return n;
  };
  struct Case {
    std::string_view name;
    std::optional<DirNode> tree;
    uint32_t skipped;
    std::optional<std::string> error;
    std::optional<std::string> root_error;
    std::optional<std::string> failure;  // none: success
  };
  const std::string denied = "Permission denied (os error 13)";
  const std::vector<Case> cases = {
      {"bytes", with_file(), 0, std::nullopt, std::nullopt, std::nullopt},
      {"a zero-byte file", zero_byte_file(), 0, std::nullopt, std::nullopt, std::nullopt},
      {"subfolders with 0 bytes and 0 files", with_empty_child(), 0, std::nullopt, std::nullopt,
       std::nullopt},
      {"a skipped subfolder", with_empty_child(), 1, std::nullopt, std::nullopt, std::nullopt},
      {"empty and readable", DirNode("/d"), 0, std::nullopt, std::nullopt, std::string(EMPTY_SCAN_ERROR)},
      {"a root that cannot be opened", DirNode("/d"), 1, std::nullopt, denied, denied},
      {"a root that is gone", DirNode("/d"), 0, std::nullopt, "gone", "gone"},
      {"a root skipped in the walk, readable since", DirNode("/d"), 1, std::nullopt, std::nullopt,
       std::string(EMPTY_SCAN_ERROR)},
      {"an error", std::nullopt, 0, std::string("boom"), std::nullopt, std::string("boom")},
      {"no tree and no error", std::nullopt, 0, std::nullopt, std::nullopt, std::string(NO_RESULT_ERROR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument stays 0 in every case, so only the tree, the skipped count and the two
    // errors vary.
    auto outcome = classify_scheduled_scan(c.tree, c.skipped, 0, c.error, c.root_error);
    if (c.failure) {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), *c.failure);
    } else {
      ASSERT_TRUE(std::holds_alternative<ScheduledScanSuccess>(outcome));
      EXPECT_EQ(std::get<ScheduledScanSuccess>(outcome).skipped, c.skipped);
    }
  }
}

// The path is trimmed, and a path already listed is not added a second time. The id is the given
// second, raised by one while taken: "/data/b" arrives in the same second as "/data/a" and gets
// 1'001. A new entry is hourly, notifies, and has never been scanned.
TEST(Scheduler, AddedEntriesGetUniqueIds) {
  ScheduleConfig config;
  add_schedule_entry(config, "  /data/a  ", 1'000);
  add_schedule_entry(config, "/data/b", 1'000);  // same second
  add_schedule_entry(config, "/data/a", 2'000);  // already listed
  add_schedule_entry(config, "/data/c", 5'000);
  ASSERT_EQ(config.entries.size(), 3u);
  EXPECT_EQ(config.entries[0].path, "/data/a");
  EXPECT_EQ(config.entries[0].id, 1'000u);
  EXPECT_EQ(config.entries[1].id, 1'001u);
  EXPECT_EQ(config.entries[2].id, 5'000u);
  EXPECT_EQ(config.entries[2].interval, ScheduleInterval::Hour1);
  EXPECT_TRUE(config.entries[2].notify);
  EXPECT_FALSE(config.entries[2].last_scan_ts);
}

// Two entries with the same id come back from disk as they were saved, in order and with both
// intervals, not merged into one.
TEST(Scheduler, DuplicateIdsInTheFileStillLoad) {
  TempTree t;
  ScheduleConfig twins{{entry(7, ScheduleInterval::Hour1, std::nullopt), entry(7, ScheduleInterval::Hours3, 9)}, false};
  ASSERT_TRUE(save_schedule(t.root(), twins));
  EXPECT_EQ(load_config(t.root()).schedule, twins);
}

TEST(ScanToast, TextsAndWindowsXml) {
  // The body is the path as given, with no escaping. Escaping happens only in toast_xml, where &,
  // <, >, " and ' become entities, as the expected XML shows.
  EXPECT_EQ(scan_toast_body("/data/a&b"), "/data/a&b — 扫描完成");
  // What the Windows notifier makes of the title and body that show_scan_toast hands it.
  EXPECT_EQ(toast_xml(TOAST_TITLE, scan_toast_body(R"(C:\a&b<c>"d'e)")),
            "<toast><visual><binding template=\"ToastGeneric\"><text>Zorvilane 扫描完成</text>"
            "<text>C:\\a&amp;b&lt;c&gt;&quot;d&apos;e — 扫描完成</text></binding></visual></toast>");
}

// The real thread, with a clock the test sets and wakes that do not sleep.
struct SchedulerRun {
  // Shared with the thread, which may outlive this record by a wake.
  std::shared_ptr<std::atomic<int64_t>> now_secs = std::make_shared<std::atomic<int64_t>>(1'700'000'000);
  // The destructor sets this flag, and the thread reads it through its options.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Counts calls to the injected sleep. report_within measures the thread's progress in these
  // wakes rather than in wall time.
  std::shared_ptr<std::atomic<uint64_t>> wakes = std::make_shared<std::atomic<uint64_t>>(0);
  // The test's end for commands. The receiving end goes to the thread.
  Sender<ScheduleCommand> commands;
  // The test's end for reports. The sending end goes to the thread.
  Receiver<ScheduledScanReport> reports;

  // Both channels are made here. The thread gets the receiver of commands and the sender of
  // reports, and the test keeps the other two ends. The clock stays at 1'700'000'000 seconds,
  // because no test here moves it. The sleep counts a wake and yields instead of waiting, so the
  // thread passes through its ticks as fast as it is scheduled.
  explicit SchedulerRun(ScheduleConfig config) {
    auto [ctx, crx] = make_channel<ScheduleCommand>(SCHEDULE_CHANNEL_CAPACITY);
    auto [rtx, rrx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
    commands = std::move(ctx);
    reports = std::move(rrx);
    SchedulerOptions options;
    // The lambda holds its own copy of the shared pointer, so the clock stays valid while the
    // thread runs on after this record is gone.
    options.clock = [now = now_secs] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(now->load()));
    };
    options.sleep = [wakes = wakes](std::chrono::milliseconds) {
      wakes->fetch_add(1);
      std::this_thread::yield();
    };
    options.stop = stop;
    // Everything the thread uses is moved into it or shared by pointer, so nothing in it refers to
    // this object. The thread is detached and never joined.
    std::thread([config = std::move(config), crx = std::move(crx), rtx = std::move(rtx),
                 options = std::move(options)]() mutable {
      scheduler_worker(std::move(config), std::move(crx), std::move(rtx), std::move(options));
    }).detach();
  }
  // This only raises the flag. It does not wait for the thread to see it.
  ~SchedulerRun() { stop->store(true); }

  // Polls in 100 ms slices until a report arrives or the wait runs out, and gives nothing back on
  // timeout. The long default leaves room for a slow walk.
  std::optional<ScheduledScanReport> next_report(std::chrono::seconds wait = 20s) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      auto r = reports.recv_timeout(100ms);
      if (r.has_value()) return std::move(r.value);
    }
    return std::nullopt;
  }
};

// Entry 11, hourly and never scanned, of the folder "watched" holding 4096 bytes.
ScheduleEntry watched_entry(TempTree& t) {
  // The folder's 4096 bytes are what the Done report's total_size is checked against.
  t.file("watched/a.bin", 4096);
  ScheduleEntry watched = entry(11, ScheduleInterval::Hour1, std::nullopt);
  // entry() gave a placeholder path; this points the entry at the real folder.
  watched.path = (t.root() / "watched").string();
  return watched;
}

TEST(Scheduler, ADueEntryIsScannedAndReportedAndConfigTxtIsLeftToTheWindow) {
  TempTree t;
  ScheduleEntry watched = watched_entry(t);
  ScheduleConfig config{{watched}, false};
  ASSERT_TRUE(save_schedule(t.dir("appdata"), config));
  SchedulerRun run(config);

  // The entry was never scanned and is hourly, so it is due at the first full check.
  auto report = run.next_report();
  ASSERT_TRUE(report);
  auto* done = std::get_if<ScheduledScanReport::Done>(&report->value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->id, 11u);
  EXPECT_EQ(done->path, watched.path);
  EXPECT_EQ(done->tree.total_size, 4096u);
  EXPECT_TRUE(done->notify);
  // The window stamps the entry once the scan's snapshot is saved: a process killed before
  // finds it due again.
  EXPECT_EQ(load_config(t.root() / "appdata").schedule, config);
}

// The next report within `wakes` wakes of the thread from now, if any.
std::optional<ScheduledScanReport> report_within(SchedulerRun& run, uint64_t wakes) {
  // The limit counts from the wakes already passed, not from zero. The 20 s deadline ends the wait
  // if the thread stops waking.
  const uint64_t until = run.wakes->load() + wakes;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (run.wakes->load() < until && std::chrono::steady_clock::now() < deadline) {
    auto r = run.reports.recv_timeout(10ms);
    if (r.has_value()) return std::move(r.value);
  }
  return std::nullopt;
}

// The clock never moves in these runs, so once the thread has stamped the entry, an hourly entry
// cannot fall due again by time.
TEST(Scheduler, AScanWhoseSnapshotWasNotSavedIsDueAgainAndOneSavedIsNot) {
  TempTree t;
  ScheduleEntry watched = watched_entry(t);
  SchedulerRun run(ScheduleConfig{{watched}, false});
  auto scanned = [&](const std::optional<ScheduledScanReport>& r) {
    return r && std::holds_alternative<ScheduledScanReport::Done>(r->value);
  };
  ASSERT_TRUE(scanned(run.next_report()));
  // Two full due checks pass: the scan counts while its snapshot is being saved.
  EXPECT_FALSE(report_within(run, 3 * SCHEDULER_DUE_CHECK_TICKS));

  // The flag is false: the snapshot of entry 11 was not saved.
  ScheduleCommand unsaved{ScheduleCommand::SaveEnded{11, false}};
  ASSERT_TRUE(run.commands.send(std::move(unsaved)));
  auto retried = report_within(run, 3 * SCHEDULER_DUE_CHECK_TICKS);
  ASSERT_TRUE(scanned(retried)) << "the entry is scanned again at the next due check";

  // The flag is true: this time the snapshot was saved.
  ScheduleCommand saved{ScheduleCommand::SaveEnded{11, true}};
  ASSERT_TRUE(run.commands.send(std::move(saved)));
  EXPECT_FALSE(report_within(run, 3 * SCHEDULER_DUE_CHECK_TICKS));
}

// The thread holds the schedule only and never writes config.txt: with the file gone (its
// folder removed while the program runs) a write would make a file of defaults that every
// later write then keeps. The window holds the stamp too and writes it with all it holds.
TEST(Scheduler, AScanMakesNoSettingsFileWhereThereIsNone) {
  TempTree t;
  ScheduleEntry watched = watched_entry(t);
  SchedulerRun run(ScheduleConfig{{watched}, false});

  auto report = run.next_report();
  ASSERT_TRUE(report);
  ASSERT_NE(std::get_if<ScheduledScanReport::Done>(&report->value), nullptr);
  // Nothing saved settings into appdata in this test, so any file found here could only have come
  // from the scheduler thread.
  EXPECT_FALSE(std::filesystem::exists(config_path(t.root() / "appdata")));
}

TEST(Scheduler, ADeepCombRunNowIsScannedAndReported) {
  // Each level holds an empty folder beside the one that goes on: a walk that took a call per
  // branching level overflowed its stack and took the program down.
#ifdef _WIN32
  constexpr size_t DEPTH = 300;  // each level costs Wine time in proportion to its depth
#else
  // At this depth, a walk that used one call per level would need tens of thousands of nested
  // frames.
  constexpr size_t DEPTH = 30'000;
#endif
  // TempPlace::Memory is requested because the tree holds tens of thousands of folders.
  TempTree t(TempPlace::Memory);
  // The checks below expect 2 × DEPTH folders and DEPTH files, that is 60'000 and 30'000 away from
  // Windows.
  make_chain(t.dir("comb"), "d", DEPTH, 1);
  // The entry is disabled, so only the RunNow below can start its scan.
  ScheduleEntry e = entry(5, ScheduleInterval::Disabled, std::nullopt);
  e.path = (t.root() / "comb").string();
  SchedulerRun run(ScheduleConfig{{e}, false});
  ScheduleCommand command{ScheduleCommand::RunNow{5}};
  ASSERT_TRUE(run.commands.send(std::move(command)));
  // A longer wait than the default, for a walk of tens of thousands of folders.
  auto report = run.next_report(120s);
  ASSERT_TRUE(report);
  auto* done = std::get_if<ScheduledScanReport::Done>(&report->value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->tree.dir_count, 2 * DEPTH);
  EXPECT_EQ(done->tree.file_count, DEPTH);
}

// The folder exists and can be read but holds nothing, so the scan counts as failed with
// EMPTY_SCAN_ERROR instead of succeeding with a zero tree.
TEST(Scheduler, RunNowServesADisabledEntryAndEmptyFolderFails) {
  TempTree t;
  t.dir("empty");
  ScheduleEntry e = entry(3, ScheduleInterval::Disabled, std::nullopt);
  e.path = (t.root() / "empty").string();
  SchedulerRun run(ScheduleConfig{{e}, false});
  ScheduleCommand command{ScheduleCommand::RunNow{3}};
  ASSERT_TRUE(run.commands.send(std::move(command)));
  auto report = run.next_report();
  ASSERT_TRUE(report);
  auto* failed = std::get_if<ScheduledScanReport::Failed>(&report->value);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, EMPTY_SCAN_ERROR);
  // No settings were ever saved to this appdata, and the failed scan wrote none.
  EXPECT_FALSE(load_config(t.root() / "appdata").schedule.entries.size());  // nothing stamped or written
}

TEST(Scheduler, ARootThatCannotBeOpenedFailsWithTheSystemsReasonAndIsNotStamped) {
  TempTree t;
  t.file("a-file", 10);
  // The reason reads as the system gives it: on Windows its own words and code, never the C
  // library's "No such file or directory".
  struct Case {
    std::string_view name;
    std::filesystem::path root;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder that does not exist", t.root() / "missing", platform::FsError{ENOENT}.message()},
#ifdef _WIN32
      {"a folder in a folder that does not exist", t.root() / "missing" / "deeper",
       platform::os_error_text(3) + " (os error 3)"},  // ERROR_PATH_NOT_FOUND
#else
      {"a folder in a folder that does not exist", t.root() / "missing" / "deeper",
       platform::FsError{ENOENT}.message()},
#endif
      {"a file", t.root() / "a-file", platform::FsError{ENOTDIR}.message()},
  };
  // Pre-incremented in the loop, so the cases use ids 21, 22 and 23, each with its own data folder
  // and its own scheduler thread.
  uint64_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stamp of 1'600'000'000 is far older than the clock's 1'700'000'000, so the entry is due
    // by time as well as by the RunNow.
    ScheduleEntry e = entry(++id, ScheduleInterval::Hour1, 1'600'000'000);
    e.path = c.root.string();
    const ScheduleConfig config{{e}, false};
    auto data_dir = t.dir("appdata-" + std::to_string(id));
    ASSERT_TRUE(save_schedule(data_dir, config));
    // Made inside the loop, so its destructor stops each case's thread before the next case
    // starts.
    SchedulerRun run(config);
    ScheduleCommand command{ScheduleCommand::RunNow{id}};
    ASSERT_TRUE(run.commands.send(std::move(command)));
    auto report = run.next_report();
    ASSERT_TRUE(report);
    auto* failed = std::get_if<ScheduledScanReport::Failed>(&report->value);
    ASSERT_NE(failed, nullptr) << "an empty tree of a root that cannot be opened is no success";
    EXPECT_EQ(failed->id, id);
    EXPECT_EQ(failed->path, e.path);
    EXPECT_EQ(failed->error, c.reason);
    // The data folder still holds the old stamp after the failed scan.
    EXPECT_EQ(load_config(data_dir).schedule.entries.at(0).last_scan_ts, 1'600'000'000u)
        << "the stamp is not moved";
  }
}

}  // namespace
