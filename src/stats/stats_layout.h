// What the Categories and Extensions views show, decided without a widget: card orders, the
// selected card, the extension chips, the detail list's filter, sort and row window. UI thread
// or any thread; nothing here keeps state.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/category_stats.h"
#include "stats/detail_filter.h"
#include "stats/stats_sort.h"
#include "utils/tones.h"

inline constexpr int STATS_ROW_HEIGHT = 56;
inline constexpr int STATS_CARD_HEIGHT = 58;
inline constexpr float CATEGORY_DETAIL_RESERVED_HEIGHT = 220;
inline constexpr float EXTENSION_DETAIL_RESERVED_HEIGHT = 190;
inline constexpr int CATEGORY_LIST_WIDTH = 220;
inline constexpr int EXTENSION_LIST_WIDTH = 260;
inline constexpr size_t EXTENSION_CHIP_LIMIT = 12;
inline constexpr std::array<uint64_t, 6> MIN_SIZE_CHOICES_MB = {0, 100, 300, 500, 1024, 3072};
inline constexpr uint8_t NO_CATEGORY = 8;

// A card's percent as the bar's ratio, clamped to 0..1 (not a number gives 0).
float usage_ratio(float percent);

// Texts over 20 characters (Unicode scalar values) as their first 11, "..." and their last 6.
std::string shorten_middle(std::string_view text);

// The card order of the eight category records (indices into `records`): by size (total, then
// file count, both descending) or by files (count, then total); then by category.
std::vector<size_t> category_card_order(const std::vector<CategoryRecord>& records, StatsSort sort);
// The record shown on the right: the one the user opened, else the largest with a file (the
// smaller category on equal sizes), else none.
std::optional<size_t> selected_category(const std::vector<CategoryRecord>& records, uint8_t stats_category);

// An entry's extension text; the entry without an extension is the empty text.
std::string_view extension_text(const ExtensionStat& stat);
// The card order of the extension list: by size (total, then count) or by files (count, then
// total), both descending; then by extension text.
std::vector<size_t> extension_card_order(const std::vector<ExtensionStat>& list, StatsSort sort);
// The opened entry (index into `list`): the first card whose text equals the stored one, else
// the first card with a file, else none.
std::optional<size_t> opened_extension(const std::vector<ExtensionStat>& list, const std::vector<size_t>& order,
                                       const std::optional<std::string>& stored);
// The same entry without the card order at hand: one pass over `list`, for callers that need
// only the opened entry of a long list.
std::optional<size_t> opened_extension(const std::vector<ExtensionStat>& list, StatsSort sort,
                                       const std::optional<std::string>& stored);

struct ExtensionChip {
  std::string text;
  uint64_t total_size = 0;
  bool operator==(const ExtensionChip&) const = default;
};

struct ChipStrip {
  std::optional<std::string> active;  // the stored chip when the record has its extension
  std::vector<ExtensionChip> chips;   // after the "All" chip
  bool operator==(const ChipStrip&) const = default;
};

// The stored chip when the record has its extension, else none ("All").
std::optional<std::string> active_extension_chip(const CategoryRecord& record, const std::optional<std::string>& stored_chip);
// The twelve largest extensions of the record (the bucket without one gets no chip), and the
// active chip appended when it is not among them.
ChipStrip extension_chip_strip(const CategoryRecord& record, const std::optional<std::string>& stored_chip);

// The search text trimmed of Unicode white space, its ASCII letters lowered.
std::string detail_search_query(std::string_view search);
// Megabytes as bytes, saturating.
uint64_t min_size_bytes(uint64_t mb);

// The category view's filter: the active chip, or every file of the category.
DetailFilter category_detail_filter(const std::optional<std::string>& active_chip, uint64_t min_size_mb,
                                    std::string_view search);
// The extension view's filter: the opened extension; the empty text takes the files without one.
DetailFilter extension_detail_filter(std::string_view opened, uint64_t min_size_mb, std::string_view search);

// Whether one file passes: extension test, then size, then the query in the name or the path.
bool detail_file_passes(const CategoryFile& file, const DetailFilter& filter);

// The files of `files` that pass, in their order.
std::vector<CategoryFileRef> filter_detail_files(const CategoryStats& stats, std::span<const CategoryFileRef> files,
                                                 const DetailFilter& filter);
// The same files as filter_detail_files(stats, ordered, filter), when every file of `ordered` is
// one of `source`: the test runs over `source` in its walk order, where neighbours share their
// folder and their memory, and `ordered` only gives the order. None when every file of
// `ordered` passes, so that a long list is not copied whole.
std::optional<std::vector<CategoryFileRef>> filter_ordered_files(const CategoryStats& stats,
                                                                 std::span<const CategoryFileRef> source,
                                                                 std::span<const CategoryFileRef> ordered,
                                                                 const DetailFilter& filter);
// The files an opened extension can match: those of the one category the extension belongs to
// (Other for the files without one), in walk order.
std::span<const CategoryFileRef> extension_view_files(const CategoryStats& stats, std::string_view opened);

// Sorts by size, time (absent as 0) or name (ASCII letters lowered, byte by byte), all but
// name descending; ties by path ascending, component by component.
void sort_detail_files(const CategoryStats& stats, std::vector<CategoryFileRef>& files, DetailSort sort);
// Name order: the names with ASCII letters lowered, compared by bytes; a prefix comes first.
int compare_names_ascii_lower(std::string_view a, std::string_view b);

// Which rows [first, end) of n a detail list builds for a window `window_height` high, of which
// `reserved` pixels are not list, scrolled to `scroll_y`.
struct RowWindow {
  size_t first = 0;
  size_t end = 0;
  bool operator==(const RowWindow&) const = default;
};
RowWindow detail_row_window(float window_height, float reserved, float scroll_y, size_t n);
