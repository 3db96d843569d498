// The Settings dialog and the About box: theme, language and thresholds saved as they change,
// the autostart entry, and the snapshot storage the dialog shows, opens and prunes.
#include <fmt/format.h>

#include <utility>

#include "app/busy_flag.h"
#include "app/handlers.h"
#include "snapshot/snapshot_prune.h"
#include "snapshot/snapshot_store.h"
#include "utils/thread.h"

namespace {

// What the Settings dialog shows of the snapshot folder `dir`: the newest snapshot of each
// (entry id, root path) and the folder's size. Runs on a worker.
ScheduleSnapshotInfo schedule_snapshot_info(const std::filesystem::path& dir,
                                            const std::vector<std::pair<uint64_t, std::string>>& roots) {
  ScheduleSnapshotInfo info;
  for (const auto& [id, path] : roots) {
    auto snaps = list_snapshots(dir, snapshot_key_for_path(path));
    if (!snaps.empty()) info.newest[id] = snaps.front().timestamp;
  }
  info.storage_bytes = snapshots_dir_size(dir);
  return info;
}

std::string prune_notice(Language language, uint64_t n) {
  switch (language) {
    case Language::SimplifiedChinese: return fmt::format("已删除 {} 个快照", n);
    case Language::TraditionalChinese: return fmt::format("已刪除 {} 個快照", n);
    case Language::Japanese: return fmt::format("{} 個のスナップショットを削除した", n);
    case Language::Korean: return fmt::format("스냅샷 {} 개를 삭제했습니다", n);
    case Language::English: break;
  }
  return fmt::format("Pruned {} snapshot(s)", n);
}

}  // namespace

void AppState::write_settings(SettingsWrite write) {
  if (!settings_write_tx.valid()) {
    auto [tx, rx] = make_channel<SettingsWrite>();
    auto [result_tx, result_rx] = make_channel<SettingsWriteResult>();
    bool started = spawn_detached([rx = std::move(rx), result_tx = std::move(result_tx)]() mutable {
      settings_writer_worker(std::move(rx), std::move(result_tx));
    });
    if (started) {
      settings_write_tx = std::move(tx);
      settings_write_rx = std::move(result_rx);
    }
  }
  if (!settings_write_tx.valid() || !settings_write_tx.send(write)) {
    // No thread to write on: written here rather than not at all.
    if (auto written = write(); !written) set_error(written.error());
    return;
  }
  ++settings_writes_pending;
  set_busy();
}

UnifiedConfig AppState::held_settings() const {
  UnifiedConfig held;
  held.theme = std::string(theme_name(light_theme));
  held.lang = std::string(language_code(language));
  held.schedule = schedule;
  held.snapshot_file_threshold_mb = snapshot_threshold_mb;
  held.snap_prune_min_mb = prune_threshold_mb;
  held.snapshot_dirs = remembered_snapshot_dirs;
  return held;
}

void AppState::write_schedule() {
  write_settings([dir = data_dir, copy = schedule, held = held_settings()] { return save_schedule(dir, copy, held); });
}

namespace {

void apply_settings_write(AppState& s, TryRecv<SettingsWriteResult>& r) {
  if (s.settings_writes_pending > 0) --s.settings_writes_pending;
  if (!*r.value) s.set_error(r.value->error());
}

}  // namespace

void AppState::poll_settings_writes() {
  if (!settings_write_rx) return;
  for (;;) {
    auto r = settings_write_rx->try_recv();
    if (r.has_value()) {
      apply_settings_write(*this, r);
      continue;
    }
    if (r.disconnected()) {
      settings_write_rx.reset();
      settings_write_tx = Sender<SettingsWrite>();
      settings_writes_pending = 0;
    }
    return;
  }
}

AppState::~AppState() { finish_settings_writes(std::chrono::seconds(3)); }

void AppState::finish_settings_writes(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (settings_write_rx && settings_writes_pending > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    auto r = settings_write_rx->recv_timeout(left);
    if (r.has_value()) {
      apply_settings_write(*this, r);
    } else if (r.disconnected()) {
      poll_settings_writes();
    }
  }
}

void AppState::read_schedule_snapshots() {
  std::vector<std::pair<uint64_t, std::string>> roots;
  for (const ScheduleEntry& e : schedule_draft.entries) {
    if (!e.last_scan_ts) roots.emplace_back(e.id, e.path);
  }
  // Stale temporaries go before the folder is measured, but only while nothing writes there:
  // a save that comes meanwhile waits for the removal.
  std::shared_ptr<std::atomic<bool>> removing;
  if (!snapshot_writes_running() && !removing_snapshot_temporaries->exchange(true)) {
    removing = removing_snapshot_temporaries;
  }
  auto [tx, rx] = make_channel<ScheduleSnapshotInfo>();
  bool started = spawn_detached([tx = std::move(tx), dir = default_snapshot_dir(), roots = std::move(roots),
                                 removing]() mutable {
    if (removing) {
      (void)remove_stale_snapshot_temporaries(dir);
      removing->store(false);
    }
    tx.send(schedule_snapshot_info(dir, roots));
  });
  if (!started) {
    if (removing) removing->store(false);
    return;
  }
  // A read still running answers for a list or folder that has changed since: its answer goes.
  schedule_snapshots_rx = std::move(rx);
  set_busy();
}

void AppState::poll_schedule_snapshots() {
  if (!schedule_snapshots_rx) return;
  auto r = schedule_snapshots_rx->try_recv();
  if (r.empty()) return;
  schedule_snapshots_rx.reset();
  if (!r.has_value()) return;
  schedule_newest_snapshots = std::move(r.value->newest);
  snapshot_storage_bytes = r.value->storage_bytes;
}

Task handle(AppState& s, Message::SetTheme& m) {
  s.light_theme = m.theme == ThemeChoice::Light;
  s.write_settings([dir = s.data_dir, light = s.light_theme, language = s.language, held = s.held_settings()] {
    return save_ui_preferences(dir, light, language, held);
  });
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetLanguage& m) {
  s.language = m.language;
  s.write_settings([dir = s.data_dir, light = s.light_theme, language = s.language, held = s.held_settings()] {
    return save_ui_preferences(dir, light, language, held);
  });
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::OpenSettings&) {
  s.settings_open = true;
  s.header_version += 1;
  // The snapshot folder may hold tens of thousands of files: it is read on a worker, once per
  // opening, and the dialog shows what that read found.
  s.read_schedule_snapshots();
  return Task::none();
}

Task handle(AppState& s, Message::CloseSettings&) {
  s.settings_open = false;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::SetSnapshotFileThreshold& m) {
  s.snapshot_threshold_mb = m.mb;
  s.write_settings([dir = s.data_dir, mb = m.mb, held = s.held_settings()] {
    return save_snapshot_file_threshold(dir, mb, held);
  });
  return Task::none();
}

Task handle(AppState& s, Message::SaveSettings&) {
  // Every setting was saved when it changed; Save only closes the dialog.
  s.settings_open = false;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::OpenAbout&) {
  s.about_open = true;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::CloseAbout&) {
  s.about_open = false;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::ToggleAutostart&) {
  bool on = !s.schedule_draft.autostart;
  // The check mark shows what the system will do at the next login: a failed write leaves it
  // (and the saved setting) as it was, and says why.
  if (s.services.set_autostart) {
    if (auto written = s.services.set_autostart(on); !written) {
      s.set_error(written.error());
      return Task::none();
    }
  }
  s.schedule_draft.autostart = on;
  s.schedule.autostart = on;
  s.write_schedule();
  return Task::none();
}

Task handle(AppState& s, Message::OpenSnapshotsFolder&) {
  if (s.services.open_path) s.services.open_path(s.default_snapshot_dir(), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::SetPruneThreshold& m) {
  s.prune_threshold_mb = m.mb;
  s.write_settings([dir = s.data_dir, mb = m.mb, held = s.held_settings()] {
    return save_prune_threshold(dir, mb, held);
  });
  return Task::none();
}

Task handle(AppState& s, Message::PruneSnapshots&) {
  uint64_t n = prune_snapshots(s.prune_threshold_mb, s.default_snapshot_dir());
  if (!s.snapshot_writes_running() && !s.removing_snapshot_temporaries->load()) {
    (void)remove_stale_snapshot_temporaries(s.default_snapshot_dir());
  }
  s.snapshot_storage_bytes = snapshots_dir_size(s.default_snapshot_dir());
  s.notice_text = prune_notice(s.language, n);
  s.status_time = s.clock.now();
  set_busy();
  return Task::none();
}
