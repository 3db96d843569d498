// The Settings dialog and the About box: theme, language and thresholds saved as they change,
// the autostart entry, and the snapshot storage the dialog shows, opens and prunes.
#include <fmt/format.h>

#include "app/busy_flag.h"
#include "app/handlers.h"
#include "snapshot/snapshot_prune.h"

namespace {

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

Task handle(AppState& s, Message::SetTheme& m) {
  s.light_theme = m.theme == ThemeChoice::Light;
  (void)save_ui_preferences(s.data_dir, s.light_theme, s.language);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetLanguage& m) {
  s.language = m.language;
  (void)save_ui_preferences(s.data_dir, s.light_theme, s.language);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::OpenSettings&) {
  s.settings_open = true;
  s.header_version += 1;
  s.snapshot_storage_bytes = snapshots_dir_size(s.default_snapshot_dir());
  return Task::none();
}

Task handle(AppState& s, Message::CloseSettings&) {
  s.settings_open = false;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::SetSnapshotFileThreshold& m) {
  s.snapshot_threshold_mb = m.mb;
  (void)save_snapshot_file_threshold(s.data_dir, m.mb);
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
  (void)save_schedule(s.data_dir, s.schedule);
  return Task::none();
}

Task handle(AppState& s, Message::OpenSnapshotsFolder&) {
  if (s.services.open_path) s.services.open_path(s.default_snapshot_dir(), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::SetPruneThreshold& m) {
  s.prune_threshold_mb = m.mb;
  (void)save_prune_threshold(s.data_dir, m.mb);
  return Task::none();
}

Task handle(AppState& s, Message::PruneSnapshots&) {
  uint64_t n = prune_snapshots(s.prune_threshold_mb, s.default_snapshot_dir());
  s.snapshot_storage_bytes = snapshots_dir_size(s.default_snapshot_dir());
  s.notice_text = prune_notice(s.language, n);
  s.status_time = s.clock.now();
  set_busy();
  return Task::none();
}
