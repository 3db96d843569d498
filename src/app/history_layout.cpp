// The History tab's pure rules: pick list, trend points, ranking, change details, paths.
#include "app/history_layout.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "utils/format.h"

// Negates in unsigned arithmetic, so the most negative int64_t gives 2^63 with no signed overflow;
// -5 gives 5.
uint64_t delta_magnitude(int64_t delta) {
  return delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
}

// Each key becomes an option labelled with its display path. `selected` is the index of the key
// equal to timeline_key, and stays unset when timeline_key is empty or absent from keys.
RootChoices history_root_options(const std::vector<std::string>& keys, const std::string& timeline_key) {
  RootChoices out;
  out.options.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    out.options.push_back({snapshot_key_display_path(keys[i]), keys[i]});
    // The `!out.selected` test keeps the first match when keys repeat.
    if (!out.selected && !timeline_key.empty() && keys[i] == timeline_key) out.selected = i;
  }
  if (!timeline_key.empty()) out.selected_label = snapshot_key_display_path(timeline_key);
  return out;
}

Message history_root_choice(std::string item_key) { return Message::SelectSnapshotKey{std::move(item_key)}; }

std::vector<TrendPoint> history_trend_points(const std::vector<SnapshotListEntry>& snapshots,
                                             const std::vector<uint64_t>& trend_sizes) {
  std::vector<TrendPoint> points;
  // Only the common prefix of both lists is paired, so extra entries in the longer list are
  // ignored.
  size_t n = std::min(snapshots.size(), trend_sizes.size());
  for (size_t i = 0; i < n; ++i) {
    // A size of zero is dropped rather than plotted.
    if (trend_sizes[i] != 0) points.push_back({snapshots[i].timestamp, trend_sizes[i]});
  }
  // A stable sort leaves points with equal timestamps in input order.
  std::stable_sort(points.begin(), points.end(),
                   [](const TrendPoint& a, const TrendPoint& b) { return a.timestamp < b.timestamp; });
  return points;
}

ChangeRanking rank_top_level_changes(const SnapshotComparison& comparison) {
  ChangeRanking out;
  const auto& dirs = comparison.dir_changes;
  for (size_t i = 0; i < dirs.size(); ++i) {
    const DirChange& c = dirs[i];
    // A backslash means a nested path, so only top-level folders that changed are ranked.
    if (c.delta == 0 || c.path.find('\\') != std::string::npos) continue;
    out.rows.push_back(i);
    out.max_magnitude = std::max(out.max_magnitude, delta_magnitude(c.delta));
  }
  // Sorts by signed delta, so growth comes first and shrinkage last. For deltas +10, -30, +5 the
  // order is +10, +5, -30, and max_magnitude is 30.
  std::stable_sort(out.rows.begin(), out.rows.end(),
                   [&](size_t a, size_t b) { return dirs[a].delta > dirs[b].delta; });
  return out;
}

float delta_bar_length(int64_t delta, uint64_t max_magnitude) {
  // Clamping the maximum to 1 avoids dividing by zero. For delta -15 with max 30, the length is
  // half of DELTA_BAR_HALF_WIDTH, but never below DELTA_BAR_MIN_LENGTH.
  float m = static_cast<float>(std::max<uint64_t>(max_magnitude, 1));
  float length = static_cast<float>(delta_magnitude(delta)) / m * DELTA_BAR_HALF_WIDTH;
  return std::max(DELTA_BAR_MIN_LENGTH, length);
}

bool ranking_row_selected(std::string_view row_path, const std::optional<std::string>& change_folder) {
  if (!change_folder) return false;
  std::string_view folder = *change_folder;
  if (folder == row_path) return true;
  // The backslash check makes folder "A\B" select row "A", while "AB" does not.
  return folder.size() > row_path.size() && folder.starts_with(row_path) && folder[row_path.size()] == '\\';
}

bool is_direct_child_path(std::string_view path, std::string_view folder) {
  // Path must be folder, a backslash, then at least one character with no further backslash. With
  // folder "A", "A\B" passes, but "A\B\C" and "AB" fail.
  if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '\\') return false;
  return path.find('\\', folder.size() + 1) == std::string_view::npos;
}

ChangeDetailItems change_detail_items(const SnapshotComparison& comparison, std::string_view folder) {
  ChangeDetailItems out;
  const auto& dirs = comparison.dir_changes;
  const auto& files = comparison.file_changes;
  for (size_t i = 0; i < dirs.size(); ++i) {
    // Folder entries come first, then files whose dir_path equals the folder. The stable sort
    // keeps folders ahead of files of equal magnitude.
    if (dirs[i].delta != 0 && is_direct_child_path(dirs[i].path, folder)) out.items.push_back({true, i});
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].dir_path == folder) out.items.push_back({false, i});
  }
  auto magnitude = [&](const ChangeItem& item) {
    return delta_magnitude(item.is_dir ? dirs[item.index].delta : files[item.index].delta);
  };
  std::stable_sort(out.items.begin(), out.items.end(),
                   [&](const ChangeItem& a, const ChangeItem& b) { return magnitude(a) > magnitude(b); });
  for (const ChangeItem& item : out.items) out.max_magnitude = std::max(out.max_magnitude, magnitude(item));
  return out;
}

std::string change_item_path(const SnapshotComparison& comparison, ChangeItem item) {
  if (item.is_dir) return comparison.dir_changes[item.index].path;
  const FileChange& f = comparison.file_changes[item.index];
  // A file with an empty dir_path sits at the top level, so no separator is added.
  if (f.dir_path.empty()) return f.name;
  return f.dir_path + "\\" + f.name;
}

// Going up is possible only below the top level, where the folder holds a separator.
bool change_up_enabled(std::string_view folder) { return folder.find('\\') != std::string_view::npos; }

// Folders are matched by exact path. Files are matched by comparing subject with dir_path, a
// backslash and name, without building that string. If nothing matches, the subject itself is
// returned with zero sizes.
ChangeSubject change_analysis_subject(const SnapshotComparison& comparison, const std::string& subject) {
  for (const DirChange& c : comparison.dir_changes) {
    if (c.path == subject) return {c.name, c.old_size, c.new_size};
  }
  for (const FileChange& f : comparison.file_changes) {
    // A name longer than the subject cannot match, and skipping it keeps the later index and
    // ends_with checks in range.
    if (f.name.size() > subject.size()) continue;
    bool same = f.dir_path.empty() ? f.name == subject
                                   : subject.size() == f.dir_path.size() + 1 + f.name.size() &&
                                         subject.starts_with(f.dir_path) && subject[f.dir_path.size()] == '\\' &&
                                         subject.ends_with(f.name);
    if (same) return {f.name, f.old_size, f.new_size};
  }
  return {subject, 0, 0};
}

std::string comparison_full_path(std::string_view key, const std::string& row_path) {
  std::string root = snapshot_key_display_path(key);
  if (row_path.empty()) return root;
  // The slash test runs before trimming, so a root of "/" trimmed to empty still yields "/a/b".
  // Likewise "/home/u/" with row "a\b" gives "/home/u/a/b".
  bool slash_root = root.starts_with('/');
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  if (!slash_root) return root + "\\" + row_path;
  std::string rest = row_path;
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return root + "/" + rest;
}

bool is_plain_absolute_path(std::string_view text) {
  // A path with an embedded NUL, a relative path, or one with any "." or ".." component is
  // rejected.
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  std::filesystem::path path{std::string(text)};
  if (!path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

bool is_openable_change_folder(std::string_view text) {
  if (!is_plain_absolute_path(text)) return false;
  std::error_code ec;
  // The error_code overload returns false on failure instead of throwing.
  return std::filesystem::is_directory(std::filesystem::path{std::string(text)}, ec);
}

std::string signed_size_text(int64_t delta) {
  // The sign is added separately, so format_size only ever receives a magnitude.
  const char* sign = delta > 0 ? "+" : (delta < 0 ? "-" : "");
  return fmt::format("{}{}", sign, format_size(delta_magnitude(delta)));
}

std::string signed_percent_text(int64_t delta, double percent) {
  // Zero gets "+", and negative percents carry their own minus from the formatter.
  return fmt::format("{}{:.1f}%", delta >= 0 ? "+" : "", percent);
}
