// The points of the usage trend: one label and one size per snapshot of a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SnapshotTrend {
  std::vector<std::string> labels;
  std::vector<uint64_t> sizes;  // 0: size unknown
};
