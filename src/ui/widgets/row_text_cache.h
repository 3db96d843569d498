// Texts a painted list keeps per row between paints, so that a row whose texts are costly to
// make (a deep path read from the tree, cut and fitted) costs that once, not on every paint,
// hover or tool tip.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>

// Holds at most `Capacity` rows (a few screens, so scrolling back and forth stays cheap) and is
// emptied when full. Whoever changes what the rows show clears it. UI thread.
template <class Texts, size_t Capacity = 512>
class RowTextCache {
 public:
  // The row's texts, made by `make()` when not kept.
  template <class Make>
  Texts& at(size_t row, Make make) {
    auto found = m_rows.find(row);
    if (found != m_rows.end()) return found->second;
    if (m_rows.size() >= Capacity) m_rows.clear();
    return m_rows.emplace(row, make()).first->second;
  }
  void clear() { m_rows.clear(); }

 private:
  std::unordered_map<size_t, Texts> m_rows;
};
