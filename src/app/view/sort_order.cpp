// The display order of a folder's rows.
#include "app/view/sort_order.h"

#include <algorithm>
#include <compare>
#include <numeric>
#include <string>

#include "utils/parallel.h"
#include "utils/unicode_case.h"

namespace {

// Lists this long are sorted over the thread pool: a large folder's rows show only once a worker
// has sorted them, and a folder of 200,000 files by name took one thread 100 ms and more.
constexpr size_t PARALLEL_ROWS = 20'000;

template <class Key>
std::vector<size_t> sorted_indices(size_t n, bool ascending, Key key_of) {
  using K = decltype(key_of(size_t{0}));
  std::vector<K> keys(n);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  // Rows of equal keys keep their order: the index breaks ties, as a stable sort would. One
  // three-way comparison per pair, where `<` both ways would read two names twice.
  auto less = [&](size_t a, size_t b) {
    auto c = keys[a] <=> keys[b];
    return c < 0 || (c == 0 && a < b);
  };
  if (n < PARALLEL_ROWS) {
    for (size_t i = 0; i < n; ++i) keys[i] = key_of(i);  // each key computed once
    std::sort(order.begin(), order.end(), less);
  } else {
    // Isolated: while it waits for its pieces, the calling thread takes up no other work of
    // the pool (a scan's), which would hold the window.
    parallel::isolate([&] {
      parallel::for_each_index(n, 4'096, [&](size_t i) { keys[i] = key_of(i); });
      parallel::sort(order.begin(), order.end(), less);
    });
  }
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
