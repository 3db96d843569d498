// The UI thread's side of the scheduler: publishing the schedule without ever waiting on the
// scheduler thread, applying its reports (snapshot, stamp, lists, texts, toast, tree), and the
// handlers that edit the schedule and run an entry now.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/handlers.h"
#include "schedule/scan_toast.h"
#include "schedule/scheduler.h"
#include "platform/platform.h"
#include "settings/texts.h"
#include "snapshot/snapshot_builder.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/utf8.h"

namespace {

// `skipped` folders could not be opened, the first with `code`: only a refused permission is
// blamed on permissions.
std::string skipped_info_text(Language language, const std::string& path, uint32_t skipped, uint32_t code) {
  struct Texts {
    std::string_view denied;
    std::string_view unreadable;
  };
  Texts texts{"Scan done: {} ({} dirs skipped due to permission)", "Scan done: {} ({} dirs could not be read)"};
  switch (language) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese:
      texts = {"扫描完成: {}（{} 个目录因权限跳过）", "扫描完成: {}（{} 个目录无法读取）"};
      break;
    case Language::Japanese:
      texts = {"スキャン完了: {} ({} 個のディレクトリを権限のためスキップ）", "スキャン完了: {} ({} 個のディレクトリを読み取れず）"};
      break;
    case Language::Korean:
      texts = {"스캔 완료: {} (권한 부족으로 {} 개 폴더 건너뜀)", "스캔 완료: {} ({} 개 폴더를 읽을 수 없음)"};
      break;
    case Language::English:
      break;
  }
  return fmt::format(fmt::runtime(code == platform::HR_ACCESS_DENIED ? texts.denied : texts.unreadable), path,
                     skipped);
}

void stamp_entry(ScheduleConfig& config, uint64_t id, uint64_t now) {
  for (ScheduleEntry& entry : config.entries) {
    if (entry.id == id) {
      entry.last_scan_ts = now;
      return;
    }
  }
}

// Thread body of a scheduled scan's save: the threshold as the settings hold it now, the
// snapshot of the tree, then the save. A failure of any step is the save's one report.
void build_and_save_snapshot(DirNodePtr tree, std::string root, uint32_t skipped, int32_t skipped_code,
                             std::chrono::system_clock::time_point finished, const std::filesystem::path& settings,
                             Sender<SnapshotSaveReport> tx, std::filesystem::path dir) {
  std::optional<DailySnapshot> snapshot;
  try {
    uint64_t threshold = load_config(settings).snapshot_file_threshold_mb;
    snapshot = build_daily_snapshot(*tree, root, skipped, skipped_code, threshold, finished);
  } catch (const std::exception& ex) {
    // Out of memory, or a tree past what one snapshot can hold: this save fails, the scan
    // and the program go on.
    tx.send(SnapshotSaveReport(std::unexpected(std::string(ex.what()))));
    return;
  } catch (...) {
    tx.send(SnapshotSaveReport(std::unexpected(std::string("the snapshot could not be built"))));
    return;
  }
  tree.reset();
  save_snapshot_worker(std::move(*snapshot), std::move(root), std::move(tx), std::move(dir));
}

}  // namespace

void AppState::publish_schedule() {
  schedule = schedule_draft;
  write_schedule();
  if (!scheduler_tx.valid()) return;
  // Only the newest list matters: it replaces one the channel has not taken yet.
  unsent_schedule = schedule;
  flush_scheduler_commands();
}

void AppState::run_schedule_now(uint64_t id) {
  if (!scheduler_tx.valid()) return;
  unsent_run_now.push_back(id);
  flush_scheduler_commands();
  set_busy();
}

// Sends what waits, in order, without waiting: a full channel keeps the rest for the next
// Tick, so the UI thread never stalls while the scheduler runs a long scan. An id counts as
// running only once its command went out.
void AppState::flush_scheduler_commands() {
  if (!unsent_schedule && unsent_run_now.empty() && unsent_save_ends.empty()) return;
  auto give_up = [&] {
    unsent_schedule.reset();
    unsent_run_now.clear();
    unsent_save_ends.clear();
  };
  if (unsent_schedule) {
    ScheduleCommand command{ScheduleCommand::ReplaceEntries{*unsent_schedule}};
    auto status = scheduler_tx.try_send(command);
    if (status == TrySendStatus::Full) return;
    if (status == TrySendStatus::Disconnected) return give_up();
    unsent_schedule.reset();
  }
  while (!unsent_run_now.empty()) {
    uint64_t id = unsent_run_now.front();
    ScheduleCommand command{ScheduleCommand::RunNow{id}};
    auto status = scheduler_tx.try_send(command);
    if (status == TrySendStatus::Full) return;
    if (status == TrySendStatus::Disconnected) return give_up();
    unsent_run_now.erase(unsent_run_now.begin());
    running_schedules.insert(id);
  }
  while (!unsent_save_ends.empty()) {
    ScheduleCommand command{unsent_save_ends.front()};
    auto status = scheduler_tx.try_send(command);
    if (status == TrySendStatus::Full) return;
    if (status == TrySendStatus::Disconnected) return give_up();
    unsent_save_ends.erase(unsent_save_ends.begin());
  }
}

bool AppState::snapshot_writes_running() const {
  // A comparison writes the binary twin of a legacy snapshot beside it.
  return snapshot_save_rx || !pending_snapshot_saves.empty() || comparison_rx;
}

void AppState::start_next_snapshot_save() {
  while (!snapshot_save_rx && !pending_snapshot_saves.empty() && !removing_snapshot_temporaries->load()) {
    PendingSnapshotSave next = std::move(pending_snapshot_saves.front());
    pending_snapshot_saves.pop_front();
    auto [tx, rx] = make_channel<SnapshotSaveReport>();
    // The snapshot is built from the shared tree on the save thread: a drive's tree, or a
    // deep one, takes that walk far longer than a frame.
    bool started = spawn_detached([tree = next.tree, root = next.root, skipped = next.skipped,
                                   code = next.skipped_code, finished = next.finished, settings = data_dir,
                                   tx = std::move(tx), dir = default_snapshot_dir()]() mutable {
      build_and_save_snapshot(std::move(tree), std::move(root), skipped, code, finished, settings, std::move(tx),
                              std::move(dir));
    });
    if (!started) {
      set_error(std::string(ui_texts(language).snapshot_save_failed));
      end_snapshot_save(next.stamp, false);
      continue;
    }
    snapshot_save_rx = std::move(rx);
    snapshot_save_stamp = next.stamp;
    set_busy();
  }
}

void AppState::end_snapshot_save(const PendingSnapshotSave::Stamp& stamp, bool saved) {
  if (saved) {
    stamp_entry(schedule, stamp.entry_id, stamp.scanned_at);
    stamp_entry(schedule_draft, stamp.entry_id, stamp.scanned_at);
    write_schedule();
  }
  if (scheduler_tx.valid()) {
    unsent_save_ends.push_back(ScheduleCommand::SaveEnded{stamp.entry_id, saved});
    flush_scheduler_commands();
  }
}

void AppState::stop_background_work() {
  // What the user changed last must reach its file before the process ends.
  finish_settings_writes(std::chrono::seconds(3));
  scheduler_stop->store(true);
  ScheduleCommand stop{ScheduleCommand::Stop{}};
  (void)scheduler_tx.try_send(stop);
  if (scan_handle && *scan_handle) (*scan_handle)->store(true);
  // A worker still inside a parallel loop while the process ends meets the pool being torn
  // down and aborts the exit. The statistics' workers are short: the list workers are
  // cancelled, and all of them get a moment to finish.
  for (StatsDetailList& d : stats_details) {
    if (d.cancel) d.cancel->store(true);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto wait_for = [&](auto& rx) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (rx && left.count() > 0) (void)rx->recv_timeout(left);
  };
  wait_for(stats_rx);
  for (StatsDetailList& d : stats_details) wait_for(d.rx);
}

void AppState::show_scheduled_failure(const ScheduledScanReport::Failed& failed) {
  std::fprintf(stderr, "%s\n", fmt::format("[scheduler] scan failed: {} — {}", failed.path, failed.error).c_str());
  // The row's "✓" says the last run went well: it goes until a run of the entry succeeds.
  schedule_last_run.erase(failed.id);
  std::string text = fmt::format("{}: {} — {}", ui_texts(language).scheduled_scan_failed,
                                 isolate_path_names(display_path(path_from_utf8(failed.path))), failed.error);
  // A report of an id whose "Scan Now" was sent answers the user: it must not end in silence.
  if (running_schedules.erase(failed.id) > 0) {
    set_pinned_error(std::move(text));
    shown_schedule_failures.insert(failed.id);
    return;
  }
  // A timed scan fails again at every due check while its folder stays missing or empty: one
  // showing per streak is enough. It never hides the failure of what the user asked for: a
  // pinned error holds it back until the user's next action.
  if (shown_schedule_failures.contains(failed.id)) return;
  set_error(std::move(text));
  shown_schedule_failures.insert(failed.id);
}

void AppState::poll_scheduled_scans() {
  flush_scheduler_commands();
  if (!scheduler_rx) return;
  std::vector<ScheduledScanReport> reports;
  for (;;) {
    auto r = scheduler_rx->try_recv();
    if (r.has_value()) {
      reports.push_back(std::move(*r.value));
      continue;
    }
    if (r.disconnected()) scheduler_rx.reset();
    break;
  }
  for (auto& report : reports) {
    if (auto* failed = std::get_if<ScheduledScanReport::Failed>(&report.value)) {
      show_scheduled_failure(*failed);
      continue;
    }
    auto& done = std::get<ScheduledScanReport::Done>(report.value);
    std::string key = snapshot_key_for_path(done.path);
    DirNodePtr tree = share_tree(std::move(done.tree));
    auto finished = std::chrono::system_clock::now();
    PendingSnapshotSave::Stamp stamp{done.id, unix_seconds(finished).value_or(0)};
    if (tree->total_size != 0 || tree->file_count != 0 || !tree->children.empty()) {
      node_cache[done.path] = tree;
      invalidate_stats_under(done.path);
      // The entry counts as scanned once its snapshot is saved.
      pending_snapshot_saves.push_back(PendingSnapshotSave{tree, done.path, done.skipped,
                                                           static_cast<int32_t>(done.skipped_code), finished,
                                                           stamp});
      start_next_snapshot_save();
    } else {
      end_snapshot_save(stamp, true);  // nothing to save
    }
    if (snapshot_file_key(timeline_key) == snapshot_file_key(key)) {  // a listed key may be shortened
      refresh_snapshot_list();
      reload_trend();
    }
    reload_snapshot_keys();
    if (done.skipped != 0) {
      info_text = skipped_info_text(language, isolate_path_names(done.path), done.skipped, done.skipped_code);
      status_time = clock.now();
      set_busy();
    }
    running_schedules.erase(done.id);
    shown_schedule_failures.erase(done.id);
    schedule_last_run[done.id] = clock.now();
    if (done.notify) {
      spawn_detached([path = done.path, notifier = services.notifier]() mutable {
        show_scan_toast(std::move(path), std::move(notifier));
      });
    }
    if (current_path == done.path) {
      scan_tree = tree;
      rows_sorted = false;
      invalidate_stats_under(done.path);
      request_category_stats();
    }
  }
}

namespace {

uint64_t unix_now() { return unix_seconds(std::chrono::system_clock::now()).value_or(0); }

}  // namespace

Task handle(AppState& s, Message::ScheduleFolderChanged& m) {
  s.schedule_path_input = std::move(m.text);
  return Task::none();
}

Task handle(AppState&, Message::BrowseScheduleFolder&) {
  return Task::PickFolder{FolderPickPurpose::ScheduleFolder};
}

Task handle(AppState& s, Message::AddSchedule&) {
  std::string text = path_from_visible_input(s.schedule_path_input, s.schedule_path_stored);
  if (text.empty()) return Task::none();
  add_schedule_entry(s.schedule_draft, text, unix_now());
  s.schedule_path_input.clear();
  s.schedule_path_stored.clear();
  s.publish_schedule();
  // The new row shows the newest snapshot its folder already has.
  s.read_schedule_snapshots();
  return Task::none();
}

Task handle(AppState& s, Message::RemoveSchedule& m) {
  std::erase_if(s.schedule_draft.entries, [&](const ScheduleEntry& e) { return e.id == m.id; });
  s.publish_schedule();
  return Task::none();
}

Task handle(AppState& s, Message::SetScheduleInterval& m) {
  auto& entries = s.schedule_draft.entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const ScheduleEntry& e) { return e.id == m.id; });
  if (it != entries.end()) it->interval = m.interval;
  s.publish_schedule();
  return Task::none();
}

Task handle(AppState& s, Message::RunScheduleNow& m) {
  s.run_schedule_now(m.id);
  return Task::none();
}
