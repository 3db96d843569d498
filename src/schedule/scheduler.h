// The scheduler thread: runs scheduled scans in the background for the life of the process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "schedule/schedule_messages.h"
#include "settings/config.h"
#include "utils/channel.h"

inline constexpr int SCHEDULER_TICK_MS = 500;
// A full check of the time-due entries on every 120th wake, about once a minute.
inline constexpr uint32_t SCHEDULER_DUE_CHECK_TICKS = 120;
inline constexpr std::string_view EMPTY_SCAN_ERROR =
    "scan returned empty result (possible I/O error or access issue)";
// A scan that closed its channel without a tree: reported, so "Scan Now" never hangs.
inline constexpr std::string_view NO_RESULT_ERROR = "scan ended without a result";

// The due period of an interval in seconds; nothing for Disabled.
std::optional<uint64_t> interval_period_secs(ScheduleInterval interval);

// Unix seconds of `now`; nothing when the clock is before 1970.
std::optional<uint64_t> unix_seconds(std::chrono::system_clock::time_point now);

// The index of the first due entry in list order, or nothing. An entry whose id is in
// `run_now` is due (and its id leaves the set); otherwise, on a full check only, an entry with
// an interval is due when it was never scanned, or when `now_secs` is known and at least its
// period has passed since its last scan (a stamp in the future counts as just scanned).
std::optional<size_t> pick_due_entry(const ScheduleConfig& config, std::set<uint64_t>& run_now,
                                     bool full_check, std::optional<uint64_t> now_secs);

// Applies a ReplaceEntries: each incoming entry takes the stamp of the first current entry
// with its id when it has none or an older one; then the incoming schedule replaces the
// current one whole.
void merge_replaced_schedule(ScheduleConfig& current, ScheduleConfig incoming);

// What one scheduled scan came to: the tree to report, or a failure text.
struct ScheduledScanSuccess {
  DirNode tree;
  uint32_t skipped = 0;
  uint32_t skipped_code = 0;
};
using ScheduledScanOutcome = std::variant<ScheduledScanSuccess, std::string>;

// A tree that holds bytes, files or subfolders is a success. An empty tree is a failure: with
// `root_error`, the system's reason why the folder cannot be opened, when there is one, else
// with EMPTY_SCAN_ERROR. No tree: the scan's error, or NO_RESULT_ERROR.
ScheduledScanOutcome classify_scheduled_scan(std::optional<DirNode> tree, uint32_t skipped,
                                             uint32_t skipped_code, std::optional<std::string> error,
                                             std::optional<std::string> root_error);

// The system's reason why `folder` cannot be opened for listing ("{description} (os error
// {code})", on Windows in its own words and code), or nothing when it can. Any thread.
std::optional<std::string> folder_open_error(const std::filesystem::path& folder);

// Adds an entry for `folder_text` (normalised) unless an entry has exactly that path. The new
// entry's id is max(now_secs, largest id + 1), so ids stay unique even for two entries added
// in one second; it scans hourly, notifies, and is due at the next full check.
void add_schedule_entry(ScheduleConfig& config, std::string_view folder_text, uint64_t now_secs);

// What the thread depends on, replaceable in tests.
struct SchedulerOptions {
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: the thread sleeps
  // Set at exit: the thread cancels a running scan and ends at its next wake.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// The thread body. Wakes every SCHEDULER_TICK_MS, takes the commands, runs at most one due
// entry per wake and reports each outcome. A scan that succeeded stamps the entry in the
// thread's copy only, so that it is not due again while its snapshot is saved: the window
// stamps config.txt once the snapshot is saved, and a SaveEnded that says it was not puts the
// entry's earlier stamp back. Ends on Stop or the stop flag; a closed command channel only
// ends each drain.
void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports, SchedulerOptions options);
// The same with the system's clock and sleep.
void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports);
