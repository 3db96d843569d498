// The store that keeps a comparison's names once the snapshot body they were read from is freed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "utils/growing_array.h"

namespace compare_detail {

// Texts copied out of a body that is freed once decoded. Blocks never move, so the views stay
// valid as long as the store.
class TextStore {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (m_left < text.size()) {
      m_size = std::max(BLOCK_BYTES, text.size());
      m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_size));
      m_next = m_ready = m_blocks.back().get();
      if (m_size >= LARGE_PAGES_FROM_BYTES) platform::advise_large_pages(m_next, m_size);
      m_left = m_size;
    }
    if (m_next + text.size() > m_ready) prefault_ahead(text.size());
    std::memcpy(m_next, text.data(), text.size());
    std::string_view kept(m_next, text.size());
    m_next += text.size();
    m_left -= text.size();
    return kept;
  }

 private:
  // Large enough to lie in large pages.
  static constexpr size_t BLOCK_BYTES = size_t{8} << 20;
  // The block is filled from its start: its pages are faulted in this many bytes at a time.
  static constexpr size_t PREFAULT_BYTES = size_t{2} << 20;

  void prefault_ahead(size_t more) {
    char* start = m_blocks.back().get();
    const size_t used = static_cast<size_t>(m_next - start) + more;
    char* to = start + std::min(m_size, (used + PREFAULT_BYTES - 1) & ~(PREFAULT_BYTES - 1));
    platform::prefault_pages(m_ready, static_cast<size_t>(to - m_ready));
    m_ready = to;
  }

  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_next = nullptr;
  char* m_ready = nullptr;  // the end of the pages faulted in ahead
  size_t m_left = 0;
  size_t m_size = 0;  // of the newest block
};

}  // namespace compare_detail
