// What the C: Clean tab shows, worked out from the advisor's state: the status case, the clean
// progress, the size and bar tones, the visible candidates, the category totals and the texts.
// Pure choices, drawn by the view.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/language.h"
#include "stats/cleanup_item.h"
#include "utils/tones.h"

inline constexpr int CLEANUP_CATEGORY_PANEL_WIDTH = 320;
inline constexpr int CLEANUP_ROW_HEIGHT = 52;
inline constexpr float CLEAN_PROGRESS_BAR_WIDTH = 300;
inline constexpr float CLEANUP_SHARE_BAR_WIDTH = 100;
// The category byte that shows every category.
inline constexpr uint8_t ALL_CLEANUP_CATEGORIES = 8;

struct LargeFileThresholdOption {
  std::string_view label;
  uint64_t mb = 0;
};
inline constexpr std::array<LargeFileThresholdOption, 5> LARGE_FILE_THRESHOLD_OPTIONS = {{
    {"100 MB", 100}, {"300 MB", 300}, {"500 MB", 500}, {"1 GB", 1024}, {"3 GB", 3072}}};

// The narrowest the C: Clean tab shows its category list, its details pane and its middle area
// (the candidate list with its check boxes, names and sizes) while the window holds them.
inline constexpr float CLEANUP_CATEGORY_MIN_WIDTH = 240;
inline constexpr float CLEANUP_PANE_MIN_WIDTH = 150;
inline constexpr float CLEANUP_MIDDLE_MIN_WIDTH = 360;

// The widths the category list and the details pane are shown at in a window `window_width`
// wide: the list at CLEANUP_CATEGORY_PANEL_WIDTH and the pane at `advisor_pane_width` where the
// window holds them beside the middle area's least width. Where it does not, the pane gives way
// first, down to its least width, then the list. The stored pane width is not changed.
struct CleanupPaneWidths {
  float categories = CLEANUP_CATEGORY_PANEL_WIDTH;
  float pane = 0;
  bool operator==(const CleanupPaneWidths&) const = default;
};
CleanupPaneWidths cleanup_pane_widths(float window_width, float advisor_pane_width);

// The header's status element and the middle area pick the first case that applies.
enum class CleanupStatus : uint8_t { Scanning, Cleaning, Result, Analysing, Selection };
CleanupStatus cleanup_status(bool scanning, bool cleaning, bool has_result, bool items_empty);

// The clean run's progress as drawn: done 0 of 1 when no progress is known yet.
struct CleanProgressView {
  uint64_t done = 0;
  uint64_t total = 1;
  float ratio = 0;       // min(done / max(total, 1), 1)
  uint32_t percent = 0;  // ratio × 100, cut
  float filled = 0;      // of CLEAN_PROGRESS_BAR_WIDTH
  float rest = 0;
  bool operator==(const CleanProgressView&) const = default;
};
CleanProgressView clean_progress_view(std::optional<std::pair<uint64_t, uint64_t>> progress);

// The selection total and the category size lines: huge above 500 MiB, large above 50 MiB.
SizeTone total_size_tone(uint64_t bytes);
// A candidate's size: huge from 1 GiB, large from 100 MiB.
SizeTone item_size_tone(uint64_t bytes);

// A candidate's share of the visible candidates' total as a CLEANUP_SHARE_BAR_WIDTH bar, high
// from a half and medium from a quarter.
struct ShareBar {
  float ratio = 0;
  float filled = 0;
  float rest = 0;
  BarTone tone = BarTone::Low;
  bool operator==(const ShareBar&) const = default;
};
ShareBar cleanup_share_bar(uint64_t size, uint64_t visible_total);

// The indices of the candidates of `category` (every candidate for ALL_CLEANUP_CATEGORIES),
// in list order.
std::vector<size_t> visible_cleanup_indices(const std::vector<CleanupItem>& items, uint8_t category);
// The sum of the sizes at `indices` (wrapping at 2^64).
uint64_t cleanup_size_of(const std::vector<CleanupItem>& items, const std::vector<size_t>& indices);

// One category's candidates: their total size, their number, how many are selected.
struct CategoryTotal {
  uint64_t size = 0;
  uint64_t count = 0;
  uint64_t selected = 0;
  bool operator==(const CategoryTotal&) const = default;
};
std::array<CategoryTotal, CLEANUP_CATEGORY_COUNT> cleanup_category_totals(const std::vector<CleanupItem>& items,
                                                                          const CleanupSelection& selection);
// A category's check box: ticked when it has candidates and all are selected; coloured as
// selected when any is.
inline bool category_fully_selected(const CategoryTotal& t) { return t.count > 0 && t.selected == t.count; }
inline bool category_partly_selected(const CategoryTotal& t) { return t.selected > 0; }

// The index of the candidate listed at `path`, if any.
std::optional<size_t> find_cleanup_item(const std::vector<CleanupItem>& items, const std::filesystem::path& path);

// The texts of the tab and its details pane in one language.
struct CleanupTexts {
  std::string_view scanning;              // "Scanning…"
  std::string_view cleaning;              // "Cleaning…"
  std::string_view done;                  // "Done"
  std::string_view items_cleaned;         // "items cleaned"
  std::string_view freed;                 // "✓  Freed: "
  std::string_view items_not_cleaned;     // "items could not be cleaned"
  std::string_view failure_template;      // "⚠  {} {} (…)"; Chinese: one placeholder
  std::string_view analysing;             // "Analysing cleanable content…"
  std::string_view selection_template;    // "{} items selected · freeable: "
  std::string_view large_files_at_least;  // "Large files ≥"
  std::string_view rescan;
  std::string_view clean_now;
  std::string_view categories;
  std::string_view files_template;        // "{} files"
  std::string_view none;
  std::string_view scanning_wait;         // "Scanning, please wait…"
  std::string_view cleaning_template;     // "Cleaning {}/{}…"
  std::string_view nothing_found;         // "No cleanable items found"
  std::string_view failure_heading;
  std::string_view column_path;
  std::string_view column_size;
  std::string_view column_modified;
  // The details pane.
  std::string_view pane_placeholder;
  std::string_view type_label;
  std::string_view type_file;
  std::string_view type_directory;
  std::string_view category_label;
  std::string_view full_path;
};
const CleanupTexts& cleanup_texts(Language language);
std::string_view cleanup_category_name(Language language, CleanupCategory category);

// "Cleaning… 1/4 (25%)".
std::string clean_progress_line(Language language, const CleanProgressView& progress);
// "Cleaning 1/4…", the middle area's line while a clean runs.
std::string cleaning_middle_line(Language language, const CleanProgressView& progress);
// "Done 3 items cleaned".
std::string clean_done_line(Language language, uint64_t cleaned);
// "⚠  1 items could not be cleaned (…)".
std::string clean_failure_line(Language language, uint64_t failed);
// "2 items selected · freeable: ".
std::string selection_summary_line(Language language, size_t selected);
// A category's size line: its total, with the file count for Large Files; "…" while a scan
// runs and "none" otherwise when the total is 0.
std::string category_size_line(Language language, CleanupCategory category, const CategoryTotal& total,
                               bool scanning);
// A candidate row's second line: the holding folder of a large file, else the full path.
std::string candidate_location(const CleanupItem& item);
// The last-write time at the time-zone bias (minutes west of UTC), or "-".
std::string candidate_modified_text(const CleanupItem& item, int64_t bias_minutes);
