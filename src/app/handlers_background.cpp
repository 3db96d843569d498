// Handlers of settings, tabs, schedule, statistics, advisor, analysis and history.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/busy_flag.h"
#include "app/cleanup_content.h"
#include "app/handlers.h"
#include "app/history_layout.h"
#include "app/update.h"
#include "file_ops/file_operations.h"
#include "schedule/scheduler.h"
#include "snapshot/snapshot_prune.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

// Bumps the header, sidebar and details counters together. Handlers that change what several panes
// show call this; dialog handlers bump only header_version, and advisor handlers only
// advisor_version.
void bump_views(AppState& s) {
  s.header_version += 1;
  s.sidebar_version += 1;
  s.details_version += 1;
}

// Used when the filter, minimum size or detail sort changes, since each reorders or refilters both
// lists. The offset and the first row are zeroed together so on_list_scrolled's row comparison
// starts from row 0.
void reset_detail_lists(AppState& s) {
  s.category_scroll_y = 0;
  s.extension_scroll_y = 0;
  s.category_first_row = 0;
  s.extension_first_row = 0;
}

// The first visible row of a detail list scrolled to `y`: rows are 56 px high.
size_t detail_row(float y) {
  if (!(y > 0)) return 0;  // negative or not a number
  // For example, y = 130 gives 130 / 56 = 2.32, which floors to row 2. Any y below 56 gives row 0.
  double row = std::floor(static_cast<double>(y) / 56.0);
  // Clamped before the cast because converting a double at or above the size_t range is undefined.
  // A huge float such as 1e30 takes this branch.
  if (row >= static_cast<double>(SIZE_MAX)) return SIZE_MAX;
  return static_cast<size_t>(row);
}

// Records a scroll offset only when the first visible row changes.
void on_list_scrolled(AppState& s, float y, size_t& first_row, float& scroll_y) {
  size_t row = detail_row(y);
  // Within one row the stored offset stays at the first position recorded for that row. For
  // example, y = 60 and then y = 100 are both row 1, so scroll_y stays 60 and no view is bumped.
  if (row == first_row) return;
  first_row = row;
  scroll_y = y;
  bump_views(s);
}

// Falls back to 0 when the clock cannot be expressed as unix seconds.
uint64_t unix_now() { return unix_seconds(std::chrono::system_clock::now()).value_or(0); }

std::string prune_notice(Language language, uint64_t n) {
  // Language::English, and any value the switch does not list, falls through to the English text
  // below.
  switch (language) {
    case Language::SimplifiedChinese: return fmt::format("已删除 {} 个快照", n);
    case Language::TraditionalChinese: return fmt::format("已刪除 {} 個快照", n);
    case Language::Japanese: return fmt::format("{} 個のスナップショットを削除した", n);
    case Language::Korean: return fmt::format("스냅샷 {} 개를 삭제했습니다", n);
    case Language::English: break;
  }
  return fmt::format("Pruned {} snapshot(s)", n);
}


// The key the History tab opens with when none is chosen: the part of the current folder's
// key before its first "_", which is its drive on Windows. Keys of absolute paths here begin
// with "_", so the mount point holding the folder stands in for the drive.
std::string default_timeline_key(const AppState& s) {
  std::string key = snapshot_key_for_path(s.current_path);
  // When the key starts with "_", find returns 0 and part is empty, so the mount-point search
  // runs. A key with no "_" at all is returned whole.
  std::string part = key.substr(0, key.find('_'));
  if (!part.empty()) return part;
  const DriveInfo* best = nullptr;
  for (const DriveInfo& drive : s.drives) {
    if (!path_is_within(path_from_utf8(s.current_path), path_from_utf8(drive.root))) continue;
    // The longest containing root wins, so a nested mount beats the filesystem root. With roots
    // "/" and "/mnt/data", the folder "/mnt/data/x" picks "/mnt/data".
    if (best == nullptr || drive.root.size() > best->root.size()) best = &drive;
  }
  // Empty when no drive holds the folder. ShowHistory then falls back to the first stored key.
  return best != nullptr ? snapshot_key_for_path(best->root) : std::string();
}

}  // namespace

Task handle(AppState& s, Message::AnalyzeFolder&) {
  s.analyze_selection();
  return Task::none();
}

Task handle(AppState&, Message::CopyFolderAnalysis& m) { return Task::WriteClipboard{std::move(m.text)}; }

Task handle(AppState&, Message::CopyChangeAnalysis& m) { return Task::WriteClipboard{std::move(m.text)}; }

Task handle(AppState& s, Message::SetTheme& m) {
  // save_ui_preferences writes theme and language together, and its result is discarded, so the
  // in-memory choice applies even if the write fails. SetLanguage does the same.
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
  // Recomputed on every open, so the size reflects snapshots written or pruned since the dialog
  // was last shown.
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
    // Without a set_autostart service, the toggle only changes the saved setting.
    if (auto written = s.services.set_autostart(on); !written) {
      s.set_error(written.error());
      return Task::none();
    }
  }
  // Written to both the draft and the live schedule and saved at once, rather than going through
  // publish_schedule like entry edits.
  s.schedule_draft.autostart = on;
  s.schedule.autostart = on;
  (void)save_schedule(s.data_dir, s.schedule);
  return Task::none();
}

Task handle(AppState& s, Message::ScheduleFolderChanged& m) {
  s.schedule_path_input = std::move(m.text);
  return Task::none();
}

Task handle(AppState&, Message::BrowseScheduleFolder&) {
  return Task::PickFolder{FolderPickPurpose::ScheduleFolder};
}

Task handle(AppState& s, Message::FolderPicked& m) {
  if (m.purpose == FolderPickPurpose::ScheduleFolder) {
    // A cancelled pick has no path and leaves the typed text as it was.
    if (m.path) s.schedule_path_input = std::move(*m.path);
    return Task::none();
  }
  // The snapshot folder's answer goes the way a worker's would, through its channel.
  if (s.folder_pick_tx) {
    std::optional<std::filesystem::path> folder;
    if (m.path) folder = path_from_utf8(*m.path);
    // A cancelled pick still sends nullopt, so the receiver always gets an answer.
    s.folder_pick_tx->send(std::move(folder));
    // The sender is used only once; resetting it means a second answer cannot be sent.
    s.folder_pick_tx.reset();
  }
  return Task::none();
}

Task handle(AppState& s, Message::PickSnapshotFolder&) {
  auto [tx, rx] = make_channel<std::optional<std::filesystem::path>>();
  s.folder_pick_rx = std::move(rx);
  // Both ends are kept in the state; a new pick replaces any earlier channel. set_busy makes the
  // Tick cycle poll folder_pick_rx until the answer arrives through FolderPicked.
  s.folder_pick_tx = std::move(tx);
  set_busy();
  return Task::PickFolder{FolderPickPurpose::SnapshotFolder};
}

Task handle(AppState& s, Message::AddSchedule&) {
  // Surrounding Unicode spaces are trimmed. Blank input adds nothing and keeps the input text.
  std::string text(trim_unicode_space(s.schedule_path_input));
  if (text.empty()) return Task::none();
  add_schedule_entry(s.schedule_draft, text, unix_now());
  s.schedule_path_input.clear();
  s.publish_schedule();
  return Task::none();
}

Task handle(AppState& s, Message::RemoveSchedule& m) {
  // Removes every entry with that id. An unknown id removes nothing, but the schedule is still
  // published.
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

Task handle(AppState& s, Message::ShowFiles&) {
  s.main_view = MainTab::Files;
  // Showing Files always returns to the Explorer subview, which syncs the stored statistics state
  // instead of requesting new statistics.
  s.stats_tab = FilesSubview::Explorer;
  s.sync_category_stats_state();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetFilesSubview& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = m.subview;
  if (m.subview == FilesSubview::Explorer) {
    s.sync_category_stats_state();
  } else {
    // The Categories and Extensions subviews need statistics, so switching to one requests them.
    s.request_category_stats();
  }
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::OpenCategory& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = FilesSubview::Categories;
  s.stats_category = static_cast<uint8_t>(m.category);
  s.category_scroll_y = 0;
  s.category_first_row = 0;
  s.request_category_stats();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetCategorySort& m) {
  s.category_sort = m.sort;
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::CategorySearchChanged& m) {
  s.stats_search = std::move(m.text);
  reset_detail_lists(s);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetExtensionChip& m) {
  s.stats_extension_chip = std::move(m.extension);
  // A chip filters only the category detail list, so only that list returns to the top.
  s.category_scroll_y = 0;
  s.category_first_row = 0;
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetMinSize& m) {
  s.min_size_mb = m.mb;
  reset_detail_lists(s);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetDetailSort& m) {
  s.stats_file_sort = m.sort;
  reset_detail_lists(s);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::CategoryListScrolled& m) {
  on_list_scrolled(s, m.y, s.category_first_row, s.category_scroll_y);
  return Task::none();
}

Task handle(AppState& s, Message::OpenExtension& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = FilesSubview::Extensions;
  s.stats_extension = std::move(m.extension);
  s.extension_scroll_y = 0;
  s.extension_first_row = 0;
  s.request_category_stats();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetExtensionSort& m) {
  s.extension_sort = m.sort;
  s.extension_scroll_y = 0;
  s.extension_first_row = 0;
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::ExtensionListScrolled& m) {
  on_list_scrolled(s, m.y, s.extension_first_row, s.extension_scroll_y);
  return Task::none();
}

Task handle(AppState& s, Message::ShowHistory&) {
  s.main_view = MainTab::History;
  // The keys are reloaded first so the fallback below sees the current set. The order of choice
  // is: a key already chosen, then the current folder's drive key, then the first stored key, else
  // none.
  s.reload_snapshot_keys();
  if (s.timeline_key.empty()) {
    std::string key = default_timeline_key(s);
    if (!key.empty()) {
      s.timeline_key = std::move(key);
    } else if (!s.snapshot_keys.empty()) {
      s.timeline_key = s.snapshot_keys.front();
    }
  }
  // The snapshots, default picks and trend are all loaded only after the key is settled.
  s.list_timeline_snapshots();
  s.select_default_snapshots();
  s.reload_trend();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::ShowCleanup&) {
  s.main_view = MainTab::Cleanup;
  bump_views(s);
  // Dispatched through update so the scan starts by the same path as the button.
  if (s.advisor_items.empty() && !s.advisor_scanning) return update(s, Message::StartAdvisorScan{});
  return Task::none();
}

Task handle(AppState& s, Message::StartAdvisorScan&) {
  if (!s.advisor_scanning) s.start_advisor_scan();
  return Task::none();
}

Task handle(AppState& s, Message::SetLargeFileThreshold& m) {
  s.large_file_threshold_mb = m.mb;
  // The text mirrors the number so the input shows the chosen value.
  s.large_file_threshold_text = std::to_string(m.mb);
  return Task::none();
}

Task handle(AppState& s, Message::CleanSelected&) {
  // Refused while a clean or scan is running, or when nothing is selected.
  if (s.cleaning || s.advisor_scanning || s.advisor_selection.empty()) return Task::none();
  ModalDialog::CleanConfirm confirm;
  confirm.total_size = selected_cleanup_size(s.advisor_items, s.advisor_selection);
  for (size_t i : s.advisor_selection) {
    // Selection indices past the current items are skipped.
    if (i >= s.advisor_items.size()) continue;
    confirm.selection.insert(i);
    confirm.paths.push_back(s.advisor_items[i].path);
  }
  confirm.item_count = confirm.paths.size();
  // Counted from the kept paths. If every index was out of range, no dialog opens.
  if (confirm.selection.empty()) return Task::none();
  return update(s, Message::ShowDialog{ModalDialog{std::move(confirm)}});
}

Task handle(AppState& s, Message::ToggleCleanupItem& m) {
  // Indices past the list would be counted as selected without naming anything.
  if (m.index >= s.advisor_items.size()) return Task::none();
  // erase returns 0 when the index was not selected, so the insert makes this a toggle.
  if (!s.advisor_selection.erase(m.index)) s.advisor_selection.insert(m.index);
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::ToggleCleanupCategory& m) {
  std::vector<size_t> members = visible_cleanup_indices(s.advisor_items, m.category);
  // An out-of-range category toggles nothing.
  if (m.category >= CLEANUP_CATEGORY_COUNT) members.clear();
  // For example, with 3 visible items of which 2 are selected, all is false and the third is
  // added; with all 3 selected, all three are removed. An empty member list selects nothing and
  // only bumps the version.
  bool all = std::ranges::all_of(members, [&](size_t i) { return s.advisor_selection.contains(i); });
  for (size_t i : members) {
    if (all) s.advisor_selection.erase(i);
    else s.advisor_selection.insert(i);
  }
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::SetAdvisorCategory& m) {
  s.advisor_category = m.category;
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::RevealInExplorer& m) {
  show_in_explorer(s.file_system, path_from_utf8(m.path), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::SelectCleanupItemForAnalysis& m) {
  s.select_cleanup_item_for_analysis(m.index);
  return Task::none();
}

Task handle(AppState& s, Message::AnalyzeCleanupItem&) {
  s.analyze_advisor_item();
  return Task::none();
}

Task handle(AppState& s, Message::SelectSnapshotKey& m) {
  s.timeline_key = std::move(m.key);
  // The new key's snapshots are listed first, then the default picks and the trend are chosen.
  s.snapshots = list_snapshots(s.snapshot_dir, s.timeline_key);
  s.select_default_snapshots();
  s.reload_trend();
  return Task::none();
}

Task handle(AppState& s, Message::ChooseNewerSnapshot& m) {
  s.snapshot_pick_a = m.index;
  // picker_open 0 means no picker is open, so choosing also closes it. Pick a is the newer
  // snapshot and pick b the older.
  s.picker_open = 0;
  return Task::none();
}

Task handle(AppState& s, Message::ChooseOlderSnapshot& m) {
  s.snapshot_pick_b = m.index;
  s.picker_open = 0;
  return Task::none();
}

Task handle(AppState& s, Message::AnalyzeChange&) {
  s.analyze_comparison_path();
  return Task::none();
}

Task handle(AppState& s, Message::OpenSnapshotPicker& m) {
  s.picker_open = m.which;
  if (m.which != 0) {
    s.picker_period = SnapshotPeriod::All;
    // The picker opens at the last cursor position written by the event mapper. x and y are loaded
    // separately, so they may come from different moves. Closing (0) leaves the period and
    // position unchanged.
    s.picker_pos = {static_cast<float>(CURSOR_POS.x.load()), static_cast<float>(CURSOR_POS.y.load())};
  }
  return Task::none();
}

Task handle(AppState& s, Message::SetSnapshotPeriod& m) {
  s.picker_period = m.period;
  return Task::none();
}

Task handle(AppState& s, Message::CompareSnapshots&) {
  s.compare_snapshots();
  return Task::none();
}

Task handle(AppState& s, Message::SelectChangeFolder& m) {
  // Clearing the row and the last click keeps a click in the new folder from pairing with one made
  // in the old folder.
  s.selected_change_row.reset();
  s.last_change_click.reset();
  s.select_comparison_path(m.path);
  s.set_change_folder(std::move(m.path));
  return Task::none();
}

Task handle(AppState& s, Message::ChangeRowClicked& m) {
  Instant now = s.clock.now();
  if (s.last_change_click) {
    bool is_double = is_double_click(m.path, s.last_change_click, now);
    // Every click is recorded, so the next comparison is made against this one.
    s.last_change_click = std::pair{m.path, now};
    if (is_double) {
      // After a double click the record is forgotten, so a third click starts a new pair.
      s.last_change_click.reset();
      s.selected_change_row.reset();
      bool is_folder = s.comparison &&
                       std::any_of(s.comparison->dir_changes.begin(), s.comparison->dir_changes.end(),
                                   [&](const DirChange& c) { return c.path == m.path; });
      // A double click on a file row falls through and only selects it.
      if (is_folder) return update(s, Message::OpenChangeFolder{m.path});
    }
    s.selected_change_row = m.path;
    return Task::none();
  }
  s.last_change_click = std::pair{m.path, now};
  s.selected_change_row = std::move(m.path);
  return Task::none();
}

Task handle(AppState& s, Message::OpenChangeFolder& m) {
  s.select_comparison_path(m.path);
  s.set_change_folder(std::move(m.path));
  return Task::none();
}

Task handle(AppState& s, Message::ChangeGoUp&) {
  // change_folder is cleared first and set again only when a parent exists.
  auto folder = std::exchange(s.change_folder, std::nullopt);
  if (!folder) return Task::none();
  // Comparison paths are "\"-joined below the root.
  size_t cut = folder->rfind('\\');
  std::string parent = cut == std::string::npos ? std::string() : folder->substr(0, cut);
  if (!parent.empty()) {
    s.select_comparison_path(parent);
    s.set_change_folder(std::move(parent));
    return Task::none();
  }
  if (s.comparison_path) {
    // The target, the analysis and its receiver are dropped together, so a pending analysis answer
    // can no longer be received for a path that is no longer selected.
    s.comparison_path.reset();
    s.comparison_analysis = AnalysisState{};
    s.comparison_analysis_rx.reset();
    s.comparison_analysis_target.reset();
  }
  return Task::none();
}

// The change details' path line. Its text is built from folder names read out of snapshot
// files, so only a plain absolute path of an existing folder is handed on, and to the file
// manager as a folder: never to a program that could run it. A refused or failed link says
// why in the status bar.
Task handle(AppState& s, Message::OpenFile& m) {
  if (!is_openable_change_folder(m.path)) {
    s.show_open_failure(OpenFailure{m.path, change_folder_refusal(m.path)});
    return Task::none();
  }
  show_in_explorer(s.file_system, path_from_utf8(m.path), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::OpenSnapshotsFolder&) {
  // Does nothing when no open_path service is set.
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
  // Re-measured so the Settings dialog shows the size after pruning.
  s.snapshot_storage_bytes = snapshots_dir_size(s.default_snapshot_dir());
  s.notice_text = prune_notice(s.language, n);
  s.status_time = s.clock.now();
  // As for any status text, set_busy keeps the Tick cycle running while the notice is up.
  set_busy();
  return Task::none();
}
