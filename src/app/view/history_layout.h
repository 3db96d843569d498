// The History tab's rules that need no widget: the root pick list, the trend points, the
// ranking of top-level changes, the change-details list, the delta bars and the shown path.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/message.h"
#include "app/view/shown_path.h"
#include "app/view/timeline_geometry.h"
#include "snapshot/snapshot_compare.h"
#include "snapshot/snapshot_roots.h"
#include "snapshot/snapshot_store.h"

class AppState;

inline constexpr float DELTA_BAR_HALF_WIDTH = 50;
inline constexpr float DELTA_BAR_MIN_LENGTH = 2;

// |delta| as an unsigned count; the most negative value has a magnitude too.
uint64_t delta_magnitude(int64_t delta);

// One item of the root pick list: the text shown and the key it stands for.
struct RootOption {
  std::string label;
  std::string key;
  bool operator==(const RootOption&) const = default;
};

// The pick list's items in key order, and the item of `timeline_key` (none when it is empty
// or not listed; the list then shows `selected_label` without an item).
struct RootChoices {
  std::vector<RootOption> options;
  std::optional<size_t> selected;
  std::string selected_label;
};
// Each key is shown by `snapshot_root_name` with the snapshot folder's record and the
// schedule's folders.
RootChoices history_root_options(const std::vector<std::string>& keys, const std::string& timeline_key,
                                 const SnapshotRoots& record, const std::vector<std::string>& scheduled);
// The pick list of the state's snapshot folder.
RootChoices history_root_options(const AppState& state);

// The folders of the saved schedule, whose scans write the snapshots.
std::vector<std::string> scheduled_folders(const AppState& state);
// The root of the shown comparison as the History tab names it, and its text alone.
RootName comparison_root_name(const AppState& state);
std::string comparison_root_label(const AppState& state);

// The message of the root pick list. Items carry their key, which is sent as it stands: two
// keys shown with the same text are still told apart.
Message history_root_choice(std::string item_key);

// The chart's points: for each listed snapshot whose trend size is known (not 0), its time and
// that size, oldest first (stable for equal times).
std::vector<TrendPoint> history_trend_points(const std::vector<SnapshotListEntry>& snapshots,
                                             const std::vector<uint64_t>& trend_sizes);

// The ranking: indexes into `dir_changes` of the changed direct children of the root (no "\"
// in the path, delta not 0), largest growth first and largest shrink last (stable), and the
// largest magnitude among them (0 when none).
struct ChangeRanking {
  std::vector<size_t> rows;
  uint64_t max_magnitude = 0;
};
ChangeRanking rank_top_level_changes(const SnapshotComparison& comparison);

// The narrowest the History tab shows its two columns while the window holds both.
inline constexpr float HISTORY_COLUMN_MIN_WIDTH = 360;
inline constexpr float CHANGE_DETAILS_MIN_WIDTH = 360;
// The width the history column is shown at in a window `window_width` wide: the dragged width
// (`history_split` above 0), else half the window and at least 200, kept where both columns
// (and the 2-px divider between them) keep their least widths; in a window too narrow for both
// the history column keeps its own. The stored width is not changed: a wider window shows it.
float shown_history_split(float window_width, float history_split);

// The width of the history column: the dragged width, or half the window until the divider
// was first dragged, within what the window holds beside the change details.
int history_column_width(const AppState& state);

// The length in pixels of a delta bar: max(2, |delta| / max(M, 1) × 50), in single precision.
float delta_bar_length(int64_t delta, uint64_t max_magnitude);

// Whether a ranking row is the selected folder: the change folder is the row's path or lies
// below it.
bool ranking_row_selected(std::string_view row_path, const std::optional<std::string>& change_folder);

// One row of the change details: a folder (index into dir_changes) or a file (into
// file_changes).
struct ChangeItem {
  bool is_dir = false;
  size_t index = 0;
  bool operator==(const ChangeItem&) const = default;
};

// The rows of `folder`: its changed direct subfolders in dir_changes order, then its file rows
// in file_changes order, sorted by the magnitude of delta descending (stable, so folders stay
// before files on equal magnitudes); and the largest magnitude, at least 1.
struct ChangeDetailItems {
  std::vector<ChangeItem> items;
  uint64_t max_magnitude = 1;
};
ChangeDetailItems change_detail_items(const SnapshotComparison& comparison, std::string_view folder);

// The path text of a row: the folder's path, or the file's folder + "\" + name (the name alone
// in the root), the name written as folder names are in row paths (`snapshot_path_component`),
// so that a file named "a\b" is not the file "b" in a folder "a".
std::string change_item_path(const SnapshotComparison& comparison, ChangeItem item);
// A row as it is selected and clicked: its kind and its path text.
ChangeRowKey change_item_key(const SnapshotComparison& comparison, ChangeItem item);

// Whether the up button of the change details leads anywhere: the folder is not top-level.
bool change_up_enabled(std::string_view folder);

// What the analysis header names: the selected row, else the folder; a folder by its folder
// row, a file by its first file row of that path text, else the text itself with sizes 0.
struct ChangeSubject {
  std::string name;
  uint64_t old_size = 0;
  uint64_t new_size = 0;
};
ChangeSubject change_analysis_subject(const SnapshotComparison& comparison, const ChangeRowKey& subject);

// The full path of a comparison row: the root as shown (`snapshot_root_name`), one
// separator, the row's path with each name's escapes undone (its bytes may be no UTF-8, to be
// shown lossily). Drive roots give "C:\rest"; roots of this platform ("/…") join with "/".
std::string comparison_full_path(std::string_view root, const std::string& row_path);
// At most the size of `comparison_full_path(root, row_path)`, found without building it.
size_t comparison_full_path_least_size(std::string_view root, std::string_view row_path);
// `comparison_full_path(root, row_path)` cut as `shown_path_cut` cuts it with `show`, made from
// a bounded head and tail of the row path: a deep folder's whole path is never built.
std::string comparison_path_cut(std::string_view root, const std::string& row_path,
                                std::string (*show)(std::string_view), size_t keep = SHOWN_END_CHARS);

// A path the change details may hand to the file manager: absolute, with no "." or ".."
// component. The names in it come from snapshot files, which anyone could have written.
bool is_plain_absolute_path(std::string_view text);
// The same, and an existing folder (links followed). Touches the file system.
bool is_openable_change_folder(std::string_view text);
// Why `is_openable_change_folder` refuses `text`, in words for the user. Touches the file
// system.
std::string change_folder_refusal(std::string_view text);

// A change as shown: "+" above 0, "-" below, nothing at 0, then the size of its magnitude.
std::string signed_size_text(int64_t delta);
// A percentage as shown: "+" when the delta is not negative, then the value with one decimal.
std::string signed_percent_text(int64_t delta, double percent);
