// The three analysis requests built from the state, the poller of the folder and comparison
// answers, and the handlers that ask for an analysis or copy one. Every answer is filed under
// the target its request was made for.
#include <algorithm>

#include "ai_analyzer/analysis_client.h"
#include "app/view/analysis_answer.h"
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/handlers.h"
#include "app/view/history_layout.h"
#include "platform/platform.h"
#include "snapshot/snapshot_store.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The first `n` characters of UTF-8 text (fewer when it is shorter).
std::string_view first_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t count = 0; pos < text.size() && count < n; ++count) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

bool is_system_drive_target(const AppState& s, std::string_view target) {
  auto value = s.services.get_env ? s.services.get_env("SYSTEMDRIVE") : platform::get_env("SYSTEMDRIVE");
  std::string drive = value && is_valid_utf8(*value) ? ascii_upper(*value) : std::string();
  // A drive letter names the system drive the Windows way.
  if (drive.size() == 2 && drive[1] == ':') return drive == ascii_upper(first_chars(target, 2));
  // Here the system disk is the file system mounted at the root (or at the folder the variable
  // names): the target is on it when the same mount holds it.
  auto system = s.file_system->mount_of(drive.empty() ? std::filesystem::path("/") : path_from_utf8(*value));
  auto holder = s.file_system->mount_of(path_from_utf8(target));
  return system && holder && system->mount_point == holder->mount_point;
}

Receiver<AnalysisResult> spawn_request(const AppState& s, AnalyzeRequest request) {
  if (s.services.service_connection) {
    return spawn_analysis_request(std::move(request), *s.services.service_connection);
  }
  return spawn_analysis_request(std::move(request));
}

// The folder's direct subfolders, largest first (stable), at most five.
std::vector<TopChild> top_children_of(const DirNode& folder) {
  std::vector<TopChild> out;
  for (const auto& child : folder.children) out.push_back({std::string(child->name()), child->total_size, true});
  std::stable_sort(out.begin(), out.end(), [](const TopChild& a, const TopChild& b) { return a.size > b.size; });
  if (out.size() > 5) out.resize(5);
  return out;
}

template <class Row>
std::vector<TopChange> top_changes(std::vector<const Row*> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row* a, const Row* b) { return delta_magnitude(a->delta) > delta_magnitude(b->delta); });
  std::vector<TopChange> out;
  // A name from a snapshot may hold bytes that are no UTF-8: the service gets its shown text.
  for (size_t i = 0; i < rows.size() && i < 5; ++i) out.push_back({bytes_as_text(rows[i]->name), rows[i]->delta});
  return out;
}

}  // namespace

void AppState::analyze_selection() {
  if (folder_analysis_rx) return;
  std::string target = details_path ? *details_path : current_path;
  const std::filesystem::path target_path = path_from_utf8(target);
  if (const ServerResponse* cached = analysis_cache.get(target_path);
      cached != nullptr && !is_blank_answer(cached->text)) {
    folder_analysis = AnalysisState{AnalysisState::Done{}};
    details_version += 1;
    return;
  }
  bool system_drive = is_system_drive_target(*this, target);
  if (!scan_tree) return;
  AnalyzeRequest request;
  const DirNode* folder = nullptr;
  if (paths_equal(scan_tree->path(), target_path)) {
    folder = scan_tree.get();
  } else {
    for (const auto& child : scan_tree->children) {
      if (paths_equal(child->path(), target_path)) {
        folder = child.get();
        break;
      }
    }
  }
  if (folder != nullptr) {
    request.total_size = folder->total_size;
    request.file_count = folder->file_count;
    request.dir_count = folder->dir_count;
    request.top_children = top_children_of(*folder);
  } else {
    auto file = find_file_entry(*scan_tree, target_path);
    if (!file) return;
    request.total_size = file->size;
    request.file_count = 1;
    request.dir_count = 0;
    request.top_children = {TopChild{file->name, file->size, false}};
  }
  request.lang = language;
  request.path = bytes_as_text(target);
  request.machine_id = machine_id;
  request.is_system_drive = system_drive;
  analysis_path = target;
  folder_analysis_target = target;
  folder_analysis = AnalysisState{AnalysisState::Loading{}};
  details_version += 1;
  folder_analysis_rx = spawn_request(*this, std::move(request));
  set_busy();
}

void AppState::analyze_comparison_path() {
  if (comparison_analysis_rx || !comparison_path || !comparison) return;
  const std::string& selected = *comparison_path;
  auto row = std::find_if(comparison->dir_changes.begin(), comparison->dir_changes.end(),
                          [&](const DirChange& c) { return c.path == selected; });
  if (row == comparison->dir_changes.end()) return;
  std::vector<const DirChange*> children;
  for (const DirChange& c : comparison->dir_changes) {
    if (c.path.is_child_of(selected)) children.push_back(&c);
  }
  std::vector<const FileChange*> files;
  for (const FileChange& f : comparison->file_changes) {
    if (f.dir_path == selected) files.push_back(&f);
  }
  AnalyzeDiffRequest request;
  request.lang = language;
  request.full_path = bytes_as_text(comparison_full_path(comparison_root_label(*this), selected));
  request.snap_a_ts = snapshot_a ? snapshot_a->timestamp : 0;
  request.snap_b_ts = snapshot_b ? snapshot_b->timestamp : 0;
  request.old_size = row->old_size;
  request.new_size = row->new_size;
  request.delta = row->delta;
  request.delta_pct = row->delta_pct;
  request.top_children = top_changes(std::move(children));
  request.top_file_changes = top_changes(std::move(files));
  request.machine_id = machine_id;
  comparison_analysis = AnalysisState{AnalysisState::Loading{}};
  comparison_analysis_target = ComparisonAnswerTarget{comparison_id, selected};
  comparison_analysis_rx = services.service_connection
                               ? spawn_analysis_diff_request(std::move(request), *services.service_connection)
                               : spawn_analysis_diff_request(std::move(request));
  set_busy();
}

void AppState::analyze_advisor_item() {
  if (item_analysis_rx) return;
  if (!analyzing_item || *analyzing_item >= advisor_items.size()) return;
  const CleanupItem& item = advisor_items[*analyzing_item];
  std::string key = candidate_answer_key(item.path);
  if (item_analysis_cache.contains(key)) {
    item_analysis = AnalysisState{AnalysisState::Done{}};
    advisor_version += 1;
    return;
  }
  // The service is told the path as the user sees it; the answer is filed under the key.
  std::string shown = display_path(item.path);
  AnalyzeRequest request;
  request.lang = language;
  request.path = shown;
  request.total_size = item.size;
  request.file_count = item.is_dir ? 0 : 1;
  request.dir_count = 0;
  request.top_children = {TopChild{item.name, item.size, item.is_dir}};
  request.is_system_drive = is_system_drive_target(*this, shown);
  request.machine_id = machine_id;
  item_analysis = AnalysisState{AnalysisState::Loading{}};
  item_analysis_target = std::move(key);
  advisor_version += 1;
  item_analysis_rx = spawn_request(*this, std::move(request));
  set_busy();
}

namespace {

// The fallback for a blank answer about `key`: its name, type, size (files of the shown tree
// only) and path in the UI language of now.
ServerResponse fallback_for(const AppState& s, const std::string& key) {
  std::filesystem::path path = path_from_utf8(key);
  // "/data/photos/" is named photos, as a folder given with its trailing separator should be.
  auto parts = path_components(key);
  bool named = !parts.empty() && !is_root_component(parts.back());
  std::string name = named ? bytes_as_text(parts.back()) : key;
  std::string type = named ? fallback_type_text(name) : "-";
  std::string size = "-";
  if (s.scan_tree) {
    if (auto file = find_file_entry(*s.scan_tree, path)) size = format_size(file->size);
  }
  return fallback_answer(s.language, name, type, size, key);
}

void poll_folder_answer(AppState& s) {
  if (!s.folder_analysis_rx) return;
  auto r = s.folder_analysis_rx->try_recv();
  if (r.empty()) return;
  s.folder_analysis_rx.reset();
  // The pane shows Analyze disabled while a request is pending, whatever item it shows.
  s.details_version += 1;
  std::optional<std::string> target = std::exchange(s.folder_analysis_target, std::nullopt);
  if (s.analysis_path && target && *s.analysis_path == *target) s.analysis_path.reset();
  if (!r.has_value() || !target) return;
  // The panel follows the answer only while it still shows the item that was asked about; the
  // answer itself is kept under its own target either way.
  std::string shown = s.details_path ? *s.details_path : s.current_path;
  bool still_shown = paths_equal(path_from_utf8(shown), path_from_utf8(*target));
  if (!r.value->has_value()) {
    if (still_shown) s.folder_analysis = AnalysisState{AnalysisState::Error{r.value->error()}};
  } else {
    ServerResponse answer = std::move(**r.value);
    if (is_blank_answer(answer.text)) answer = fallback_for(s, *target);
    s.analysis_cache.insert(path_from_utf8(*target), std::move(answer));
    if (still_shown) s.folder_analysis = AnalysisState{AnalysisState::Done{}};
  }
}

void poll_comparison_answer(AppState& s) {
  if (!s.comparison_analysis_rx) return;
  auto r = s.comparison_analysis_rx->try_recv();
  if (r.empty()) return;
  s.comparison_analysis_rx.reset();
  std::optional<ComparisonAnswerTarget> target = std::exchange(s.comparison_analysis_target, std::nullopt);
  if (!r.has_value()) return;
  // An answer about a comparison no longer shown (another root was chosen meanwhile) is
  // dropped: filed here it would read as an answer about this comparison's folder.
  if (!target || !s.comparison || target->comparison != s.comparison_id) {
    s.comparison_analysis = AnalysisState{};
    return;
  }
  if (!r.value->has_value()) {
    s.comparison_analysis = AnalysisState{AnalysisState::Error{r.value->error()}};
    return;
  }
  if (s.comparison_answers_of != s.comparison_id) {
    s.comparison_analysis_cache.clear();
    s.comparison_answers_of = s.comparison_id;
  }
  s.comparison_analysis_cache.insert_or_assign(target->path, std::move(**r.value));
  s.comparison_analysis = AnalysisState{AnalysisState::Done{}};
}

}  // namespace

std::string candidate_answer_key(const std::filesystem::path& candidate) { return utf8_from_path(candidate); }

AnalysisState AppState::shown_folder_analysis() const {
  if (folder_analysis_rx) return AnalysisState{AnalysisState::Loading{}};
  return folder_analysis;
}

std::optional<std::string> AppState::folder_analysis_elsewhere() const {
  if (!folder_analysis_rx || !folder_analysis_target) return std::nullopt;
  std::string shown = details_path ? *details_path : current_path;
  if (paths_equal(path_from_utf8(shown), path_from_utf8(*folder_analysis_target))) return std::nullopt;
  return folder_analysis_target;
}

void AppState::poll_analysis() {
  poll_folder_answer(*this);
  poll_comparison_answer(*this);
}

Task handle(AppState& s, Message::AnalyzeFolder&) {
  s.analyze_selection();
  return Task::none();
}

Task handle(AppState&, Message::CopyFolderAnalysis& m) { return Task::WriteClipboard{std::move(m.text)}; }

Task handle(AppState&, Message::CopyChangeAnalysis& m) { return Task::WriteClipboard{std::move(m.text)}; }

Task handle(AppState& s, Message::AnalyzeChange&) {
  s.analyze_comparison_path();
  return Task::none();
}

Task handle(AppState& s, Message::AnalyzeCleanupItem&) {
  s.analyze_advisor_item();
  return Task::none();
}
