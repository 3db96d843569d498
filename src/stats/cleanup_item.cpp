// The selection helpers of the candidate list.
#include "stats/cleanup_item.h"

uint64_t selected_cleanup_size(const std::vector<CleanupItem>& items,
                               const CleanupSelection& selection) {
  uint64_t total = 0;
  for (size_t index : selection) {
    if (index < items.size()) total += items[index].size;
  }
  return total;
}

std::vector<CleanupItem> selected_cleanup_items(const std::vector<CleanupItem>& items,
                                                const CleanupSelection& selection) {
  std::vector<CleanupItem> out;
  for (size_t index : selection) {  // a std::set walks its indices in list order
    if (index < items.size()) out.push_back(items[index]);
  }
  return out;
}
