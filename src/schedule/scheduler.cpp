// The scheduler thread and the pure rules it runs by: which entry is due, how a replaced
// schedule keeps its stamps, and what a finished scan counts as.
#include "schedule/scheduler.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <thread>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "scan/scan_worker.h"
#include "utils/paths.h"

std::optional<uint64_t> interval_period_secs(ScheduleInterval interval) {
  switch (interval) {
    case ScheduleInterval::Disabled: return std::nullopt;
    case ScheduleInterval::Hour1: return 3'600;
    case ScheduleInterval::Hours3: return 10'800;
    case ScheduleInterval::Hours6: return 21'600;
    case ScheduleInterval::Hours12: return 43'200;
    case ScheduleInterval::Hours24: return 86'400;
  }
  return std::nullopt;
}

std::optional<uint64_t> unix_seconds(std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (secs < 0) return std::nullopt;
  return static_cast<uint64_t>(secs);
}

namespace {

bool due_by_time(const ScheduleEntry& entry, std::optional<uint64_t> now_secs) {
  auto period = interval_period_secs(entry.interval);
  if (!period) return false;
  if (!entry.last_scan_ts) return true;
  if (!now_secs) return false;
  uint64_t elapsed = *now_secs > *entry.last_scan_ts ? *now_secs - *entry.last_scan_ts : 0;
  return elapsed >= *period;
}

}  // namespace

std::optional<size_t> pick_due_entry(const ScheduleConfig& config, std::set<uint64_t>& run_now,
                                     bool full_check, std::optional<uint64_t> now_secs) {
  for (size_t i = 0; i < config.entries.size(); ++i) {
    const ScheduleEntry& entry = config.entries[i];
    if (run_now.erase(entry.id) > 0) return i;
    if (full_check && due_by_time(entry, now_secs)) return i;
  }
  return std::nullopt;
}

void merge_replaced_schedule(ScheduleConfig& current, ScheduleConfig incoming) {
  for (ScheduleEntry& entry : incoming.entries) {
    auto old = std::find_if(current.entries.begin(), current.entries.end(),
                            [&](const ScheduleEntry& e) { return e.id == entry.id; });
    if (old == current.entries.end() || !old->last_scan_ts) continue;
    // The UI's copy may predate a scan this thread has just finished: a stamp never goes
    // back, or the entry would be due again at once.
    if (!entry.last_scan_ts || *entry.last_scan_ts < *old->last_scan_ts) entry.last_scan_ts = old->last_scan_ts;
  }
  current = std::move(incoming);
}

namespace {

bool is_empty_tree(const DirNode& tree) {
  return tree.total_size == 0 && tree.file_count == 0 && tree.children.empty();
}

}  // namespace

ScheduledScanOutcome classify_scheduled_scan(std::optional<DirNode> tree, uint32_t skipped,
                                             uint32_t skipped_code, std::optional<std::string> error,
                                             std::optional<std::string> root_error) {
  if (!tree) return error ? std::move(*error) : std::string(NO_RESULT_ERROR);
  // The walk makes a root it cannot open an empty node, as it does for any folder: for a
  // scheduled scan that is a failure, never a snapshot of nothing stamped as done.
  if (is_empty_tree(*tree)) return root_error ? std::move(*root_error) : std::string(EMPTY_SCAN_ERROR);
  return ScheduledScanSuccess{std::move(*tree), skipped, skipped_code};
}

std::optional<std::string> folder_open_error(const std::filesystem::path& folder) {
  // The folder's status first, as the walk's root is opened (links followed): its failure
  // carries the system's own code, which the C++ library's listing would turn into errno.
  auto status = platform::stat_path(folder, true);
  if (!status) return status.error().message();
  if (status->kind != platform::FsKind::Folder) return platform::FsError{ENOTDIR}.message();
#ifdef _WIN32
  // Opened as the walk opens its root: the C++ library's listing would hand the system the plain
  // path, which a Windows without long paths refuses past MAX_PATH.
  uint32_t failed = platform::list_directory(folder, [](const platform::DirEntry&) {});
  if (failed == 0) return std::nullopt;
  // An HRESULT that stands for a Win32 error is told as that error, as every other error is.
  constexpr uint32_t WIN32_FACILITY = 0x80070000;
  uint32_t code = (failed & 0xFFFF0000u) == WIN32_FACILITY ? (failed & 0xFFFFu) : failed;
  return platform::FsError{EIO, false, code}.message();
#else
  std::error_code ec;
  std::filesystem::directory_iterator listing(folder, ec);
  if (!ec) return std::nullopt;
  return platform::error_code_text(ec);
#endif
}

void add_schedule_entry(ScheduleConfig& config, std::string_view folder_text, uint64_t now_secs) {
  std::string path = normalize_root_path(folder_text);
  for (const ScheduleEntry& entry : config.entries) {
    if (entry.path == path) return;
  }
  uint64_t id = now_secs;
  for (const ScheduleEntry& entry : config.entries) {
    if (entry.id != UINT64_MAX) id = std::max(id, entry.id + 1);
  }
  ScheduleEntry entry;
  entry.id = id;
  entry.path = std::move(path);
  entry.interval = ScheduleInterval::Hour1;
  entry.notify = true;
  config.entries.push_back(std::move(entry));
}

namespace {

// The thread's own state; touched by the scheduler thread only.
class Scheduler {
 public:
  Scheduler(ScheduleConfig config, Receiver<ScheduleCommand> commands,
            Sender<ScheduledScanReport> reports, SchedulerOptions options)
      : m_config(std::move(config)),
        m_commands(std::move(commands)),
        m_reports(std::move(reports)),
        m_options(std::move(options)) {}

  void run() {
    for (;;) {
      sleep(std::chrono::milliseconds(SCHEDULER_TICK_MS));
      if (stopping() || !drain_commands()) return;
      bool full_check = ++m_wakes >= SCHEDULER_DUE_CHECK_TICKS;
      if (full_check) m_wakes = 0;
      if (!full_check && m_run_now.empty()) continue;
      auto now = unix_seconds(m_options.clock());
      auto due = pick_due_entry(m_config, m_run_now, full_check, now);
      if (due && !run_entry(m_config.entries[*due])) return;
    }
  }

 private:
  bool stopping() const { return m_options.stop && m_options.stop->load(); }

  void sleep(std::chrono::milliseconds duration) {
    if (m_options.sleep) {
      m_options.sleep(duration);
    } else {
      std::this_thread::sleep_for(duration);
    }
  }

  // False on Stop.
  bool drain_commands() {
    for (;;) {
      auto r = m_commands.try_recv();
      if (!r.has_value()) return true;
      auto& command = r.value->value;
      if (std::holds_alternative<ScheduleCommand::Stop>(command)) return false;
      if (auto* replace = std::get_if<ScheduleCommand::ReplaceEntries>(&command)) {
        merge_replaced_schedule(m_config, std::move(replace->config));
      } else if (auto* run_now = std::get_if<ScheduleCommand::RunNow>(&command)) {
        m_run_now.insert(run_now->id);
      } else if (auto* ended = std::get_if<ScheduleCommand::SaveEnded>(&command)) {
        save_ended(*ended);
      }
    }
  }

  // Runs one entry to its end and reports it. False when the stop flag ended the wait.
  bool run_entry(ScheduleEntry entry) {
    auto [tx, rx] = make_channel<ScanEvent>();
    const std::filesystem::path root = path_from_utf8(normalize_root_path(entry.path));
    ScanHandle handle = start_scan(root, std::move(tx));
    std::optional<DirNode> tree;
    uint32_t skipped = 0;
    uint32_t skipped_code = 0;
    for (;;) {
      if (stopping()) {
        handle->store(true);
        return false;
      }
      auto r = rx.recv_timeout(std::chrono::milliseconds(100));
      if (r.disconnected()) break;
      if (!r.has_value()) continue;
      auto& event = r.value->value;
      if (auto* done = std::get_if<ScanEvent::Done>(&event)) {
        tree.emplace(std::move(done->tree));
        break;
      }
      if (auto* with_skipped = std::get_if<ScanEvent::DoneWithSkipped>(&event)) {
        tree.emplace(std::move(with_skipped->tree));
        skipped = with_skipped->skipped;
        skipped_code = with_skipped->skipped_code;
        break;
      }
    }
    // Only an empty result asks why: the walk counted its root's failure, but kept no reason.
    std::optional<std::string> root_error;
    if (tree && is_empty_tree(*tree)) root_error = folder_open_error(root);
    auto outcome = classify_scheduled_scan(std::move(tree), skipped, skipped_code, std::nullopt,
                                           std::move(root_error));
    if (auto* failure = std::get_if<std::string>(&outcome)) {
      m_reports.send(ScheduledScanReport{
          ScheduledScanReport::Failed{entry.path, entry.id, std::move(*failure)}});
      return true;
    }
    auto& success = std::get<ScheduledScanSuccess>(outcome);
    stamp_until_saved(entry.id, unix_seconds(m_options.clock()).value_or(0));
    m_reports.send(ScheduledScanReport{ScheduledScanReport::Done{
        std::move(success.tree), entry.path, entry.id, success.skipped, success.skipped_code, entry.notify}});
    return true;
  }

  ScheduleEntry* find_entry(uint64_t id) {
    for (ScheduleEntry& e : m_config.entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  // Stamps the entry in the thread's copy, keeping the stamp it had before its first scan
  // whose snapshot is not saved yet. config.txt is the window's to stamp, once the snapshot is
  // saved: a process killed meanwhile finds the entry due when it starts again.
  void stamp_until_saved(uint64_t id, uint64_t now) {
    ScheduleEntry* entry = find_entry(id);
    if (entry == nullptr) return;
    m_unsaved.try_emplace(id, entry->last_scan_ts);
    entry->last_scan_ts = now;
  }

  void save_ended(const ScheduleCommand::SaveEnded& ended) {
    auto it = m_unsaved.find(ended.id);
    if (it == m_unsaved.end()) return;
    ScheduleEntry* entry = find_entry(ended.id);
    if (!ended.saved && entry != nullptr) entry->last_scan_ts = it->second;
    m_unsaved.erase(it);
  }

  ScheduleConfig m_config;
  Receiver<ScheduleCommand> m_commands;
  Sender<ScheduledScanReport> m_reports;
  SchedulerOptions m_options;
  std::set<uint64_t> m_run_now;
  // The entries stamped by a scan whose snapshot is not saved yet, with their earlier stamps.
  std::map<uint64_t, std::optional<uint64_t>> m_unsaved;
  uint32_t m_wakes = 0;
};

}  // namespace

void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports, SchedulerOptions options) {
  Scheduler(std::move(config), std::move(commands), std::move(reports), std::move(options)).run();
}

void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports) {
  scheduler_worker(std::move(config), std::move(commands), std::move(reports), SchedulerOptions{});
}
