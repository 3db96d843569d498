// The generated parts of the report page: the trend chart, the bar chart of the top-level
// folders and the folder tree with its file tables and analysis blocks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai_analyzer/analysis_types.h"
#include "settings/language.h"
#include "snapshot/snapshot_compare.h"

using TrendPairs = std::vector<std::pair<std::string, uint64_t>>;

// The trend pairs that are drawn: those with a known size (unknown sizes are 0), in order.
TrendPairs plotted_trend_pairs(const TrendPairs& pairs);

// Each part is appended to the page's buffer, so that a large comparison is never held twice.

// The trend chart's SVG of at least two plotted pairs (nothing for fewer). The newer
// snapshot's point gets the red marker and the older one's the orange marker when a label
// starts with its local time.
void append_trend_chart(std::string& out, const TrendPairs& plotted, int64_t newer_ts, int64_t older_ts);

// Whether a top-level folder changed, so that the bar chart has a row.
bool has_top_level_change(const std::vector<DirChange>& dirs);

// The bar chart's SVG of the changed top-level folders (nothing when none changed).
void append_bar_chart(std::string& out, const std::vector<DirChange>& dirs, Language lang);

// The nested details elements of every changed folder, each line ending in a line break.
void append_folder_tree(std::string& out, const SnapshotComparison& comparison,
                        const std::map<std::string, ServerResponse>& answers, Language lang);

// The number of folder rows whose size changed.
size_t changed_folder_count(const std::vector<DirChange>& dirs);
