// Everything the HTML report of a comparison needs, copied from the state when an export starts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai_analyzer/analysis_types.h"
#include "settings/language.h"
#include "snapshot/snapshot_compare.h"
#include "snapshot/snapshot_records.h"

// One snapshot of the usage trend: its label as the History list shows it, its total size (0:
// unknown) and its time, by which the compared snapshots are found among the others.
struct TrendEntry {
  std::string label;
  uint64_t size = 0;
  uint64_t timestamp = 0;

  bool operator==(const TrendEntry&) const = default;
};

struct ReportRequest {
  // The compared folder as the History tab shows it.
  std::string root_path;
  Language language = Language::English;
  DailySnapshot newer;
  DailySnapshot older;
  SnapshotComparison comparison;
  // Newest first, as the History list shows them.
  std::vector<TrendEntry> trend;
  // Comparison answers by the folder's root-relative path, as the Change Details file them.
  std::map<std::string, ServerResponse> answers;
  // The logo as PNG bytes; empty leaves the image's data empty.
  std::string logo_png;
};
