// The display order of a folder's rows.
#include "app/view/sort_order.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "utils/unicode_case.h"

namespace {

template <class Key>
std::vector<size_t> sorted_indices(size_t n, bool ascending, Key key_of) {
  using K = decltype(key_of(size_t{0}));
  std::vector<K> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back(key_of(i));  // each key computed once
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  if (!ascending) std::reverse(order.begin(), order.end());
  return order;
}

uint64_t time_key(const std::optional<int64_t>& t) {
  return t ? static_cast<uint64_t>(*t) : 0;
}

}  // namespace

std::pair<std::vector<size_t>, std::vector<size_t>> build_sort_order(const DirNode& node,
                                                                     SortColumn column,
                                                                     bool ascending) {
  const auto& dirs = node.children;
  const auto& files = node.files;
  if (column == SortColumn::Name) {
    return {sorted_indices(dirs.size(), ascending,
                           [&](size_t i) { return unicode_lower(dirs[i]->name()); }),
            sorted_indices(files.size(), ascending,
                           [&](size_t i) { return unicode_lower(files[i].name); })};
  }
  auto dir_key = [&](size_t i) -> uint64_t {
    const DirNode& d = *dirs[i];
    switch (column) {
      case SortColumn::Modified: return time_key(d.modified());
      case SortColumn::Files: return d.file_count;
      case SortColumn::Dirs: return d.dir_count;
      default: return d.total_size;
    }
  };
  auto file_key = [&](size_t i) -> uint64_t {
    return column == SortColumn::Modified ? time_key(files[i].modified) : files[i].size;
  };
  return {sorted_indices(dirs.size(), ascending, dir_key),
          sorted_indices(files.size(), ascending, file_key)};
}
