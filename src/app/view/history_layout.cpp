// The History tab's pure rules: pick list, trend points, ranking, change details, paths.
#include "app/view/history_layout.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "app/app_state.h"
#include "platform/file_system.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "snapshot/snapshot_names.h"
#include "utils/path_text.h"
#include "utils/paths.h"

namespace {

// The indexes below `n` that `keep` accepts, in ascending order. A comparison holds up to
// millions of rows and the list is built while the user waits: the scan runs on the pool.
template <class Keep>
std::vector<size_t> parallel_filter(size_t n, Keep keep) {
  constexpr size_t CHUNK = 16'384;
  size_t chunks = (n + CHUNK - 1) / CHUNK;
  std::vector<std::vector<size_t>> parts(chunks);
  parallel::for_each_index(chunks, 1, [&](size_t k) {
    size_t end = std::min(n, (k + 1) * CHUNK);
    for (size_t i = k * CHUNK; i < end; ++i) {
      if (keep(i)) parts[k].push_back(i);
    }
  });
  std::vector<size_t> out;
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  out.reserve(total);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A sort key whose order is the stable order by `rank` descending: equal ranks keep `position`.
struct RankKey {
  uint64_t rank = 0;  // compared descending
  size_t position = 0;
  bool operator<(const RankKey& o) const { return rank != o.rank ? rank > o.rank : position < o.position; }
};

// Signed deltas ordered as unsigned numbers: the offset keeps their order.
uint64_t order_of(int64_t delta) { return static_cast<uint64_t>(delta) ^ (uint64_t{1} << 63); }

}  // namespace

uint64_t delta_magnitude(int64_t delta) {
  return delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
}

RootChoices history_root_options(const std::vector<std::string>& keys, const std::string& timeline_key,
                                 const SnapshotRoots& record, const std::vector<std::string>& scheduled) {
  RootChoices out;
  out.options.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    out.options.push_back({snapshot_root_name(keys[i], record, scheduled).text, keys[i]});
    if (!out.selected && !timeline_key.empty() && keys[i] == timeline_key) out.selected = i;
  }
  if (!timeline_key.empty()) out.selected_label = snapshot_root_name(timeline_key, record, scheduled).text;
  return out;
}

RootChoices history_root_options(const AppState& s) {
  return history_root_options(s.snapshot_keys, s.timeline_key, s.snapshot_roots, scheduled_folders(s));
}

std::vector<std::string> scheduled_folders(const AppState& s) {
  std::vector<std::string> folders;
  folders.reserve(s.schedule.entries.size());
  for (const ScheduleEntry& entry : s.schedule.entries) folders.push_back(entry.path);
  return folders;
}

RootName comparison_root_name(const AppState& s) {
  return snapshot_root_name(s.comparison_root_key(), s.snapshot_roots, scheduled_folders(s));
}

std::string comparison_root_label(const AppState& s) { return comparison_root_name(s).text; }

Message history_root_choice(std::string item_key) { return Message::SelectSnapshotKey{std::move(item_key)}; }

std::vector<TrendPoint> history_trend_points(const std::vector<SnapshotListEntry>& snapshots,
                                             const std::vector<uint64_t>& trend_sizes) {
  std::vector<TrendPoint> points;
  size_t n = std::min(snapshots.size(), trend_sizes.size());
  for (size_t i = 0; i < n; ++i) {
    if (trend_sizes[i] != 0) points.push_back({snapshots[i].timestamp, trend_sizes[i]});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const TrendPoint& a, const TrendPoint& b) { return a.timestamp < b.timestamp; });
  return points;
}

ChangeRanking rank_top_level_changes(const SnapshotComparison& comparison) {
  ChangeRanking out;
  const auto& dirs = comparison.dir_changes;
  std::vector<size_t> rows = parallel_filter(dirs.size(), [&](size_t i) {
    return dirs[i].delta != 0 && dirs[i].path.is_top_level();
  });
  std::vector<RankKey> keys(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    keys[k] = {order_of(dirs[rows[k]].delta), rows[k]};
    out.max_magnitude = std::max(out.max_magnitude, delta_magnitude(dirs[rows[k]].delta));
  }
  parallel::sort(keys.begin(), keys.end());
  out.rows.resize(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) out.rows[k] = keys[k].position;
  return out;
}

float shown_history_split(float window_width, float history_split) {
  float width = history_split > 0 ? history_split : std::max(window_width / 2, 200.0f);
  float upper = window_width - 2 - CHANGE_DETAILS_MIN_WIDTH;
  return std::max(std::min(width, upper), HISTORY_COLUMN_MIN_WIDTH);
}

int history_column_width(const AppState& s) {
  return static_cast<int>(shown_history_split(s.window_size.first, s.history_split));
}

float delta_bar_length(int64_t delta, uint64_t max_magnitude) {
  float m = static_cast<float>(std::max<uint64_t>(max_magnitude, 1));
  float length = static_cast<float>(delta_magnitude(delta)) / m * DELTA_BAR_HALF_WIDTH;
  return std::max(DELTA_BAR_MIN_LENGTH, length);
}

bool ranking_row_selected(std::string_view row_path, const std::optional<std::string>& change_folder) {
  if (!change_folder) return false;
  std::string_view folder = *change_folder;
  if (folder == row_path) return true;
  return folder.size() > row_path.size() && folder.starts_with(row_path) && folder[row_path.size()] == '\\';
}

ChangeDetailItems change_detail_items(const SnapshotComparison& comparison, std::string_view folder) {
  ChangeDetailItems out;
  const auto& dirs = comparison.dir_changes;
  const auto& files = comparison.file_changes;
  std::vector<size_t> dir_rows = parallel_filter(dirs.size(), [&](size_t i) {
    return dirs[i].delta != 0 && dirs[i].path.is_child_of(folder);
  });
  std::vector<size_t> file_rows =
      parallel_filter(files.size(), [&](size_t i) { return files[i].dir_path == folder; });
  // Folders first, then files, each in list order: positions that a stable sort keeps.
  std::vector<RankKey> keys;
  keys.reserve(dir_rows.size() + file_rows.size());
  for (size_t i : dir_rows) keys.push_back({delta_magnitude(dirs[i].delta), keys.size()});
  for (size_t i : file_rows) keys.push_back({delta_magnitude(files[i].delta), keys.size()});
  parallel::sort(keys.begin(), keys.end());
  out.items.reserve(keys.size());
  for (const RankKey& key : keys) {
    bool is_dir = key.position < dir_rows.size();
    out.items.push_back({is_dir, is_dir ? dir_rows[key.position] : file_rows[key.position - dir_rows.size()]});
    out.max_magnitude = std::max(out.max_magnitude, key.rank);
  }
  return out;
}

namespace {

// A file's name as one component of a row path, as the builder writes folder names.
std::string file_path_component(const FileChange& f) { return snapshot_path_component(snapshot_name(f.name)); }

}  // namespace

std::string change_item_path(const SnapshotComparison& comparison, ChangeItem item) {
  if (item.is_dir) return comparison.dir_changes[item.index].path.text();
  const FileChange& f = comparison.file_changes[item.index];
  if (f.dir_path.empty()) return file_path_component(f);
  std::string out = f.dir_path.text();
  out += '\\';
  out += file_path_component(f);
  return out;
}

ChangeRowKey change_item_key(const SnapshotComparison& comparison, ChangeItem item) {
  return {item.is_dir, change_item_path(comparison, item)};
}

bool change_up_enabled(std::string_view folder) { return folder.find('\\') != std::string_view::npos; }

ChangeSubject change_analysis_subject(const SnapshotComparison& comparison, const ChangeRowKey& subject) {
  const std::string& path = subject.path;
  if (subject.is_dir) {
    for (const DirChange& c : comparison.dir_changes) {
      if (c.path == path) return {std::string(c.name), c.old_size, c.new_size};
    }
    return {path, 0, 0};
  }
  // Row paths separate names by "\" only: the last one is the file's name as written.
  size_t cut = path.rfind('\\');
  std::string_view folder = cut == std::string::npos ? std::string_view() : std::string_view(path).substr(0, cut);
  std::string_view name = cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
  for (const FileChange& f : comparison.file_changes) {
    if (f.dir_path == folder && file_path_component(f) == name) return {f.name, f.old_size, f.new_size};
  }
  return {path, 0, 0};
}

namespace {

// The root as a comparison's full paths begin: its trailing separators dropped. Roots of this
// platform ("/…") join their names with "/", drive roots with "\".
std::string_view trimmed_root(std::string_view root, char& separator) {
  separator = root.starts_with('/') ? '/' : '\\';
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.remove_suffix(1);
  return root;
}

// Appends each name of the row path with `separator` before it. The row path's "\" part names
// only; each name's escapes give back its own bytes.
void append_row_names(std::string& out, std::string_view row_path, char separator) {
  for (size_t start = 0;;) {
    size_t end = row_path.find('\\', start);
    out += separator;
    out += snapshot_name_bytes(row_path.substr(start, end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

std::string comparison_full_path(std::string_view root_label, const std::string& row_path) {
  if (row_path.empty()) return std::string(root_label);
  char separator;
  std::string out(trimmed_root(root_label, separator));
  append_row_names(out, row_path, separator);
  return out;
}

size_t comparison_full_path_least_size(std::string_view root_label, std::string_view row_path) {
  if (row_path.empty()) return root_label.size();
  char separator;
  // An escape (NUL and two digits) gives back one byte; the separators stay one byte each.
  size_t escapes = static_cast<size_t>(std::count(row_path.begin(), row_path.end(), '\0'));
  return trimmed_root(root_label, separator).size() + 1 + row_path.size() - std::min(row_path.size(), 2 * escapes);
}

std::string comparison_path_cut(std::string_view root_label, const std::string& row_path,
                                std::string (*show)(std::string_view), size_t keep) {
  // A name's escapes take three bytes for the one they give back: three times the bytes that
  // hold `keep` characters always hold them once the escapes are undone.
  size_t bytes = 3 * bytes_for_chars(keep);
  if (row_path.size() > 2 * bytes) {
    size_t head_end = row_path.find('\\', bytes);
    size_t tail_start = row_path.rfind('\\', row_path.size() - bytes);
    if (head_end != std::string::npos && tail_start != std::string::npos && head_end < tail_start) {
      char separator;
      PathEnds ends;
      ends.head = trimmed_root(root_label, separator);
      append_row_names(ends.head, std::string_view(row_path).substr(0, head_end), separator);
      ends.head += separator;
      append_row_names(ends.tail, std::string_view(row_path).substr(tail_start + 1), separator);
      return shown_ends(ends, show, keep);
    }
  }
  return shown_path_cut(comparison_full_path(root_label, row_path), show, keep);
}

bool is_plain_absolute_path(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  // The names are read off the text itself, and whether it is absolute off its first two
  // names (a root name, a root folder and a name past them are all that decide it): a path
  // object of the whole would split a deep path into as many parts first.
  size_t head_end = text.size();
  size_t names = 0;
  for (size_t start = 0; start < text.size();) {
    while (start < text.size() && is_path_separator(text[start])) ++start;
    if (start == text.size()) break;
    size_t end = start;
    while (end < text.size() && !is_path_separator(text[end])) ++end;
    std::string_view name = text.substr(start, end - start);
    if (name == "." || name == "..") return false;
    if (++names == 2) head_end = std::min(head_end, end);
    start = end;
  }
  return path_from_utf8(text.substr(0, head_end)).is_absolute();
}

// A path longer than any system opens names no folder there: it is refused before a path object
// splits it into its many names.
bool is_openable_change_folder(std::string_view text) {
  if (!is_plain_absolute_path(text) || text.size() >= LONGEST_OPENABLE_PATH_BYTES) return false;
  auto st = platform::stat_path(path_from_utf8(text), true);
  return st && st->kind == platform::FsKind::Folder;
}

std::string change_folder_refusal(std::string_view text) {
  if (!is_plain_absolute_path(text)) return "not a folder path on this computer";
  if (text.size() >= LONGEST_OPENABLE_PATH_BYTES) return platform::FsError{ENAMETOOLONG}.message();
  if (!platform::stat_path(path_from_utf8(text), true)) return platform::FsError{ENOENT}.message();
  return platform::FsError{ENOTDIR}.message();
}

std::string signed_size_text(int64_t delta) {
  const char* sign = delta > 0 ? "+" : (delta < 0 ? "-" : "");
  return fmt::format("{}{}", sign, format_size(delta_magnitude(delta)));
}

std::string signed_percent_text(int64_t delta, double percent) {
  return fmt::format("{}{:.1f}%", delta >= 0 ? "+" : "", percent);
}
