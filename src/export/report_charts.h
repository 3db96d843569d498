// The generated parts of the report page: the trend chart, the bar chart of the top-level
// folders and the folder tree with its file tables and analysis blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai_analyzer/analysis_types.h"
#include "export/report_request.h"
#include "settings/language.h"
#include "snapshot/snapshot_compare.h"

using TrendPairs = std::vector<TrendEntry>;

// The trend entries that are drawn: those with a known size (unknown sizes are 0), in order.
TrendPairs plotted_trend_pairs(const TrendPairs& pairs);

// Each part is appended to the page's buffer, so that a large comparison is never held twice.

// The trend chart's SVG of at least two plotted entries (nothing for fewer), given newest
// first. Time runs left to right as on the History tab's chart: the oldest at the left, the
// newest at the right. The compared snapshots are found by their exact times: the newer one's
// point gets the red marker and the older one's the orange marker, one point each, however
// many snapshots share their minute. Labels stay inside the chart and markers clear of them.
void append_trend_chart(std::string& out, const TrendPairs& plotted, uint64_t newer_ts, uint64_t older_ts);

// Whether a top-level folder changed, so that the bar chart has a row.
bool has_top_level_change(const std::vector<DirChange>& dirs);

// The bar chart's SVG of the changed top-level folders (nothing when none changed). Names are
// isolated with U+2068/U+2069, SVG text having no <bdi>.
void append_bar_chart(std::string& out, const std::vector<DirChange>& dirs, Language lang);

// Takes what the page's buffer holds, for a page written piece by piece, and empties it.
using PassOnPage = std::function<void(std::string& buffer)>;

// The nested details elements of every changed folder, each line ending in a line break.
// Every name is isolated (<bdi>), so that direction marks in it cannot reorder the row.
// With `pass_on`, the buffer is handed on between rows once it holds a piece's worth.
void append_folder_tree(std::string& out, const SnapshotComparison& comparison,
                        const std::map<std::string, ServerResponse>& answers, Language lang,
                        const PassOnPage& pass_on = {});

// The bytes of page held before the buffer is handed on.
inline constexpr size_t PAGE_PIECE_BYTES = size_t{256} << 10;

// The number of folder rows whose size changed.
size_t changed_folder_count(const std::vector<DirChange>& dirs);
