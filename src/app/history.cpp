// The History tab's state: snapshot keys and lists, the default picks, the comparison and
// trend workers, the snapshot-folder choice, the poller of their answers, and the handlers of
// the tab, its pickers and its change details.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/handlers.h"
#include "app/view/history_layout.h"
#include "app/update.h"
#include "file_ops/file_operations.h"
#include "settings/texts.h"
#include "snapshot/snapshot_prune.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/utf8.h"

#include <fmt/format.h>

#include <algorithm>

std::filesystem::path AppState::default_snapshot_dir() const { return data_dir / "snapshots"; }

void AppState::reload_snapshot_keys() {
  snapshot_keys = list_snapshot_keys(snapshot_dir);
  snapshot_roots = read_snapshot_roots(snapshot_dir);
}

void AppState::set_snapshots(std::vector<SnapshotListEntry> list) {
  align_trend(snapshots, trend_labels, trend_sizes, list);
  snapshots = std::move(list);
}

namespace {

// The newest snapshot for the Newer pick, the oldest for the Older one.
std::optional<size_t> default_newer_pick(size_t n) { return n >= 1 ? std::optional<size_t>(0) : std::nullopt; }
std::optional<size_t> default_older_pick(size_t n) { return n >= 2 ? std::optional<size_t>(n - 1) : std::nullopt; }

}  // namespace

void AppState::select_default_snapshots() {
  size_t n = snapshots.size();
  snapshot_pick_a = default_newer_pick(n);
  snapshot_pick_b = default_older_pick(n);
  snapshot_pick_a_chosen = false;
  snapshot_pick_b_chosen = false;
  comparison.reset();
  snapshot_a.reset();
  snapshot_b.reset();
  change_folder.reset();
  comparison_rx.reset();
  comparison_id.reset();
  comparison_pending_id.reset();
  comparison_error.reset();
}

void AppState::refresh_snapshot_list() {
  auto path_of = [&](std::optional<size_t> pick) -> std::optional<std::filesystem::path> {
    if (!pick || *pick >= snapshots.size()) return std::nullopt;
    return snapshots[*pick].path;
  };
  std::optional<std::filesystem::path> newer = path_of(snapshot_pick_a);
  std::optional<std::filesystem::path> older = path_of(snapshot_pick_b);
  // A pick left at its default stands for the newest or the oldest snapshot and moves with
  // the list; a comparison in view, or on its way, keeps both picks on the files it compares.
  bool compared = comparison || comparison_rx;
  bool follow_newer = snapshot_pick_a_chosen || compared;
  bool follow_older = snapshot_pick_b_chosen || compared;
  set_snapshots(list_snapshots(snapshot_dir, timeline_key));
  auto index_of = [&](const std::optional<std::filesystem::path>& path) -> std::optional<size_t> {
    if (!path) return std::nullopt;
    for (size_t i = 0; i < snapshots.size(); ++i) {
      if (snapshots[i].path == *path) return i;
    }
    return std::nullopt;
  };
  std::optional<size_t> a = follow_newer ? index_of(newer) : default_newer_pick(snapshots.size());
  std::optional<size_t> b = follow_older ? index_of(older) : default_older_pick(snapshots.size());
  if (!a || !b) {
    select_default_snapshots();
    return;
  }
  snapshot_pick_a = a;
  snapshot_pick_b = b;
}

void AppState::list_timeline_snapshots() {
  set_snapshots(list_snapshots(snapshot_dir, timeline_key));
  if (!snapshots.empty()) return;
  for (const std::string& key : snapshot_keys) {
    std::vector<SnapshotListEntry> listed = list_snapshots(snapshot_dir, key);
    if (listed.empty()) continue;
    timeline_key = key;
    set_snapshots(std::move(listed));
    return;
  }
}

void AppState::compare_snapshots() {
  order_snapshot_picks();
  auto path_of = [&](std::optional<size_t> pick) -> std::optional<std::filesystem::path> {
    if (!pick || *pick >= snapshots.size()) return std::nullopt;
    return snapshots[*pick].path;
  };
  auto newer = path_of(snapshot_pick_a);
  auto older = path_of(snapshot_pick_b);
  comparison.reset();
  snapshot_a.reset();
  snapshot_b.reset();
  change_folder.reset();
  comparison_path.reset();
  comparison_analysis = AnalysisState{};
  comparison_analysis_rx.reset();
  comparison_analysis_target.reset();
  comparison_rx.reset();
  comparison_id.reset();
  comparison_pending_id.reset();
  comparison_error.reset();
  if (!newer || !older) return;
  ComparisonId id{timeline_key, *newer, *older};
  auto [tx, rx] = make_channel<ComparisonReply>();
  bool started = spawn_detached([tx = std::move(tx), a = std::move(*newer), b = std::move(*older)]() mutable {
    compare_snapshots_worker(std::move(tx), std::move(a), std::move(b));
  });
  if (!started) return;
  comparison_rx = std::move(rx);
  comparison_pending_id = std::move(id);
  set_busy();
}

// Compare reads its first pick as the newer snapshot: picks made the other way round would
// show every shrink as a growth, so they are swapped, and the pickers show the swap.
void AppState::order_snapshot_picks() {
  if (!snapshot_pick_a || !snapshot_pick_b) return;
  if (*snapshot_pick_a >= snapshots.size() || *snapshot_pick_b >= snapshots.size()) return;
  if (snapshots[*snapshot_pick_a].timestamp < snapshots[*snapshot_pick_b].timestamp) {
    std::swap(snapshot_pick_a, snapshot_pick_b);
    std::swap(snapshot_pick_a_chosen, snapshot_pick_b_chosen);
  }
}

void AppState::reload_trend() {
  std::vector<SnapshotListEntry> copy = snapshots;
  trend_rx.reset();
  trend_pending_for.clear();
  if (copy.empty()) {
    trend_labels.clear();
    trend_sizes.clear();
    return;
  }
  auto [tx, rx] = make_channel<SnapshotTrend>();
  bool started = spawn_detached([copy = std::move(copy), tx = std::move(tx)]() mutable {
    trend_worker(std::move(copy), std::move(tx));
  });
  if (!started) return;
  trend_rx = std::move(rx);
  trend_pending_for = snapshots;
  set_busy();
}

// A folder chosen in the snapshot-folder picker becomes the History tab's folder and the
// first of the remembered ones.
void AppState::apply_snapshot_folder(const std::filesystem::path& folder) {
  // A folder already remembered keeps its place and config.txt is left as it is. Settings hold
  // text: a folder whose name is no UTF-8 is used now but not remembered, since any text for it
  // would name another folder (one holding U+FFFD or the bytes' shown forms) next time.
  std::string text = utf8_from_path(folder);
  if (is_valid_utf8(text)) {
    remember_snapshot_dir(remembered_snapshot_dirs, text);
    write_settings([dir = data_dir, text = std::move(text),
                    held = held_settings()]() -> std::expected<void, std::string> {
      std::vector<std::string> known = load_config(dir).snapshot_dirs;
      if (std::find(known.begin(), known.end(), text) != known.end()) return {};
      return update_config(dir, [&](UnifiedConfig& c) { remember_snapshot_dir(c.snapshot_dirs, text); }, held);
    });
  }
  bool known = std::any_of(snapshot_dir_list.begin(), snapshot_dir_list.end(),
                           [&](const auto& dir) { return paths_equal(dir, folder); });
  if (!known) snapshot_dir_list.insert(snapshot_dir_list.begin(), folder);
  snapshot_dir = folder;
  reload_snapshot_keys();
  if (std::find(snapshot_keys.begin(), snapshot_keys.end(), timeline_key) == snapshot_keys.end()) {
    timeline_key = snapshot_keys.empty() ? std::string() : snapshot_keys.front();
  }
  set_snapshots(list_snapshots(snapshot_dir, timeline_key));
  select_default_snapshots();
  reload_trend();
}

void AppState::select_comparison_path(const std::string& path) {
  if (comparison_path && paths_equal(path_from_utf8(*comparison_path), path_from_utf8(path))) return;
  comparison_path = path;
  comparison_analysis = AnalysisState{};
  comparison_analysis_rx.reset();
  comparison_analysis_target.reset();
}

void AppState::set_change_folder(std::string folder) {
  // A root shown by its key names no folder: its path line opens nothing.
  RootName root = comparison_root_name(*this);
  openable_change_path.reset();
  // A path longer than any system opens is not built: a deep folder's would be as long as deep.
  if (root.is_folder && comparison_full_path_least_size(root.text, folder) < LONGEST_OPENABLE_PATH_BYTES) {
    std::string shown = comparison_full_path(root.text, folder);
    if (is_openable_change_folder(shown)) openable_change_path = std::move(shown);
  }
  change_folder = std::move(folder);
}

namespace {

void poll_folder_pick(AppState& s) {
  if (!s.folder_pick_rx) return;
  auto r = s.folder_pick_rx->try_recv();
  if (r.empty()) return;
  s.folder_pick_rx.reset();
  if (r.has_value() && *r.value) s.apply_snapshot_folder(**r.value);
}

void poll_trend(AppState& s) {
  if (!s.trend_rx) return;
  auto r = s.trend_rx->try_recv();
  if (r.empty()) return;
  s.trend_rx.reset();
  std::vector<SnapshotListEntry> computed_for = std::exchange(s.trend_pending_for, {});
  if (!r.has_value()) return;
  // The answer indexes the list it was computed for; the list shown may have been replaced.
  align_trend(computed_for, r.value->labels, r.value->sizes, s.snapshots);
  s.trend_labels = std::move(r.value->labels);
  s.trend_sizes = std::move(r.value->sizes);
}

void poll_comparison(AppState& s) {
  if (!s.comparison_rx) return;
  auto r = s.comparison_rx->try_recv();
  if (r.empty()) return;
  s.comparison_rx.reset();
  const UiTexts& texts = ui_texts(s.language);
  if (!r.has_value()) {
    // The worker ended without a reply: a failure like any other, never a silent one.
    s.comparison_error = std::string(texts.comparison_failed);
    s.set_error(std::string(texts.comparison_failed));
    return;
  }
  if (auto* failed = std::get_if<ComparisonReply::Failed>(&r.value->value)) {
    // Said where Compare was pressed and in the status bar: a silent failure reads as a
    // Compare that was never pressed.
    std::string file = isolate_path_names(bytes_as_text(utf8_from_path(failed->file)));
    std::string cause = failed->file.empty() ? failed->reason : fmt::format("{}: {}", file, failed->reason);
    std::string text = fmt::format("{}: {}", texts.comparison_failed, cause);
    s.comparison_error = text;
    s.set_error(std::move(text));
    return;
  }
  auto* loaded = std::get_if<ComparisonReply::Loaded>(&r.value->value);
  if (loaded == nullptr) return;
  // The views need only the headers and the comparison; the trees can be large.
  loaded->new_snapshot.entries.clear();
  loaded->new_snapshot.tree.clear();
  loaded->old_snapshot.entries.clear();
  loaded->old_snapshot.tree.clear();
  s.snapshot_a = std::move(loaded->new_snapshot);
  s.snapshot_b = std::move(loaded->old_snapshot);
  s.comparison = std::move(loaded->comparison);
  s.comparison_id = std::exchange(s.comparison_pending_id, std::nullopt);
  // Answers about another comparison's folders are no answers about this one's.
  if (s.comparison_answers_of != s.comparison_id) {
    s.comparison_analysis_cache.clear();
    s.comparison_answers_of = s.comparison_id;
  }
}

void poll_snapshot_save(AppState& s) {
  if (!s.snapshot_save_rx) {
    // A save may wait for the removal of stale temporaries to end.
    s.start_next_snapshot_save();
    return;
  }
  auto r = s.snapshot_save_rx->try_recv();
  if (r.empty()) return;
  s.snapshot_save_rx.reset();
  const UiTexts& texts = ui_texts(s.language);
  bool saved = r.has_value() && r.value->has_value();
  if (auto stamp = std::exchange(s.snapshot_save_stamp, std::nullopt)) s.end_snapshot_save(*stamp, saved);
  if (saved) {
    // The storage size, and the rows' newest snapshots for Settings.
    s.read_schedule_snapshots();
    s.reload_snapshot_keys();
    if (!s.timeline_key.empty()) {
      // A save, hourly and often of another root, must not take away the comparison the
      // user is reading.
      s.refresh_snapshot_list();
      if (s.snapshots.empty()) {
        // Nothing to read on the shown root: show the one that has snapshots now.
        s.list_timeline_snapshots();
        s.select_default_snapshots();
      }
      s.reload_trend();
    }
    s.set_info(std::string(texts.snapshot_saved));
  } else if (r.has_value()) {
    s.set_error(fmt::format("{}: {}", texts.snapshot_save_failed, r.value->error()));
  } else {
    s.set_error(std::string(texts.snapshot_save_failed));
  }
  s.start_next_snapshot_save();
}

}  // namespace

void AppState::poll_history() {
  poll_folder_pick(*this);
  poll_trend(*this);
  poll_comparison(*this);
  poll_snapshot_save(*this);
}

std::string_view AppState::comparison_root_key() const {
  if (!snapshot_a) return timeline_key;
  return full_snapshot_key(timeline_key, snapshot_a->drive);
}

const ServerResponse* AppState::comparison_answer(const std::string& path) const {
  if (!comparison || comparison_answers_of != comparison_id) return nullptr;
  auto it = comparison_analysis_cache.find(path);
  return it == comparison_analysis_cache.end() ? nullptr : &it->second;
}

std::map<std::string, ServerResponse> AppState::shown_comparison_answers() const {
  if (!comparison || comparison_answers_of != comparison_id) return {};
  return comparison_analysis_cache;
}

namespace {

// The key the History tab opens with when none is chosen: the part of the current folder's
// key before its first "_", which is its drive on Windows. Keys of absolute paths here begin
// with "_", so the mount point holding the folder stands in for the drive.
std::string default_timeline_key(const AppState& s) {
  std::string key = snapshot_key_for_path(s.current_path);
  std::string part = key.substr(0, key.find('_'));
  if (!part.empty()) return part;
  const DriveInfo* best = nullptr;
  for (const DriveInfo& drive : s.drives) {
    if (!path_is_within(path_from_utf8(s.current_path), path_from_utf8(drive.root))) continue;
    if (best == nullptr || drive.root.size() > best->root.size()) best = &drive;
  }
  return best != nullptr ? snapshot_key_for_path(best->root) : std::string();
}

}  // namespace

Task handle(AppState& s, Message::ShowHistory&) {
  s.main_view = MainTab::History;
  s.reload_snapshot_keys();
  if (s.timeline_key.empty()) {
    std::string key = default_timeline_key(s);
    if (!key.empty()) {
      s.timeline_key = std::move(key);
    } else if (!s.snapshot_keys.empty()) {
      s.timeline_key = s.snapshot_keys.front();
    }
  }
  s.list_timeline_snapshots();
  s.select_default_snapshots();
  s.reload_trend();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SelectSnapshotKey& m) {
  s.timeline_key = std::move(m.key);
  s.set_snapshots(list_snapshots(s.snapshot_dir, s.timeline_key));
  s.select_default_snapshots();
  s.reload_trend();
  return Task::none();
}

Task handle(AppState& s, Message::ChooseNewerSnapshot& m) {
  s.snapshot_pick_a = m.index;
  s.snapshot_pick_a_chosen = true;
  s.picker_open = 0;
  return Task::none();
}

Task handle(AppState& s, Message::ChooseOlderSnapshot& m) {
  s.snapshot_pick_b = m.index;
  s.snapshot_pick_b_chosen = true;
  s.picker_open = 0;
  return Task::none();
}

Task handle(AppState& s, Message::OpenSnapshotPicker& m) {
  s.picker_open = m.which;
  if (m.which != 0) {
    s.picker_period = SnapshotPeriod::All;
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
  s.selected_change_row.reset();
  s.last_change_click.reset();
  s.select_comparison_path(m.path);
  s.set_change_folder(std::move(m.path));
  return Task::none();
}

// Rows go by kind and path: a file row may have the path text of a folder row (a folder
// replaced by a file of its name), and a double click on it only selects it.
Task handle(AppState& s, Message::ChangeRowClicked& m) {
  Instant now = s.clock.now();
  if (s.last_change_click) {
    bool is_double = is_double_click(m.row, s.last_change_click, now);
    s.last_change_click = std::pair{m.row, now};
    if (is_double) {
      s.last_change_click.reset();
      s.selected_change_row.reset();
      bool is_folder = m.row.is_dir && s.comparison &&
                       std::any_of(s.comparison->dir_changes.begin(), s.comparison->dir_changes.end(),
                                   [&](const DirChange& c) { return c.path == m.row.path; });
      if (is_folder) return update(s, Message::OpenChangeFolder{m.row.path});
    }
    s.selected_change_row = std::move(m.row);
    return Task::none();
  }
  s.last_change_click = std::pair{m.row, now};
  s.selected_change_row = std::move(m.row);
  return Task::none();
}

Task handle(AppState& s, Message::OpenChangeFolder& m) {
  s.select_comparison_path(m.path);
  s.set_change_folder(std::move(m.path));
  return Task::none();
}

Task handle(AppState& s, Message::ChangeGoUp&) {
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
  show_in_explorer(s.file_system, ItemPath::from_text(m.path), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::PickSnapshotFolder&) {
  auto [tx, rx] = make_channel<std::optional<std::filesystem::path>>();
  s.folder_pick_rx = std::move(rx);
  s.folder_pick_tx = std::move(tx);
  set_busy();
  return Task::PickFolder{FolderPickPurpose::SnapshotFolder};
}

Task handle(AppState& s, Message::FolderPicked& m) {
  if (m.purpose == FolderPickPurpose::ScheduleFolder) {
    if (m.path) {
      s.schedule_path_input = show_path_characters(*m.path);
      s.schedule_path_stored = std::move(*m.path);
    }
    return Task::none();
  }
  // The snapshot folder's answer goes the way a worker's would, through its channel.
  if (s.folder_pick_tx) {
    std::optional<std::filesystem::path> folder;
    if (m.path) folder = path_from_utf8(*m.path);
    s.folder_pick_tx->send(std::move(folder));
    s.folder_pick_tx.reset();
  }
  return Task::none();
}
