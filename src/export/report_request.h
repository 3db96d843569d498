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

struct ReportRequest {
  std::string snapshot_key;
  Language language = Language::English;
  DailySnapshot newer;
  DailySnapshot older;
  SnapshotComparison comparison;
  // (label, size) newest first, as the History list shows them; size 0 means unknown.
  std::vector<std::pair<std::string, uint64_t>> trend;
  // Comparison answers by the folder's root-relative path, as the Change Details file them.
  std::map<std::string, ServerResponse> answers;
  // The logo as PNG bytes; empty leaves the image's data empty.
  std::string logo_png;
};
