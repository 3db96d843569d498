// An array of plain records that grows in place: for lists of millions of records built one
// at a time, where a vector's growth copies everything into fresh memory and frees the old.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.h"

// Blocks from this size on are asked to lie in large pages (see `platform::advise_large_pages`).
inline constexpr size_t LARGE_PAGES_FROM_BYTES = size_t{4} << 20;

// Room for `count` items in `v`, in large pages when that is much room. Before the items are
// written: the pages are faulted in as they are first touched.
template <class T>
void reserve_in_large_pages(std::vector<T>& v, size_t count) {
  if (count <= v.capacity()) return;
  v.reserve(count);
  if (count * sizeof(T) >= LARGE_PAGES_FROM_BYTES) platform::advise_large_pages(v.data(), count * sizeof(T));
}

// Where a `GrowingArray` takes its memory from. A source has four static functions:
//   size_t room(size_t bytes): the bytes it hands out for a request of `bytes` (at least as many);
//   void* grow(void* data, size_t used, size_t old_bytes, size_t new_bytes): memory of
//     `new_bytes` (a `room`) holding the first `used` bytes of `data` (null, or `old_bytes`
//     from this source), which it frees; throws `std::bad_alloc` when there is none;
//   void free(void* data, size_t bytes): gives back memory of `bytes` from `grow`;
//   size_t ready(void* data, size_t from, size_t needed, size_t bytes): the bytes of `data`
//     (`bytes` from `grow`, the first `from` of them ready) that may now be written without a
//     fault each page, at least `needed` of them: a source that faults pages in ahead of the
//     writing does so here.

// The heap for a small array; from `PAGES_FROM` on, whole pages that the system moves to a
// larger place as the array grows (see `platform::grow_page_block`). The heap's `realloc`
// copies a large block whenever the allocator keeps it among its own, which a process that
// has freed a few large blocks does for blocks of up to tens of megabytes: every growth then
// faults in fresh pages for the copy.
struct MovingMemory {
  static constexpr size_t PAGES_FROM = size_t{1} << 20;

  // Whole large pages from 2 MiB on, so that a block is made of them from end to end.
  static size_t room(size_t bytes) {
    if (bytes < PAGES_FROM) return bytes;
    const size_t step = bytes < (size_t{2} << 20) ? size_t{64} << 10 : size_t{2} << 20;
    return (bytes + step - 1) & ~(step - 1);
  }
  static void* grow(void* data, size_t used, size_t old_bytes, size_t new_bytes) {
    void* grown = nullptr;
    if (new_bytes < PAGES_FROM) {
      grown = std::realloc(data, new_bytes);
    } else if (old_bytes >= PAGES_FROM) {
      grown = platform::grow_page_block(data, used, old_bytes, new_bytes);
    } else if ((grown = platform::grow_page_block(nullptr, 0, 0, new_bytes)) != nullptr) {
      if (used != 0) std::memcpy(grown, data, used);
      std::free(data);
    }
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  static void free(void* data, size_t bytes) noexcept {
    if (bytes < PAGES_FROM) {
      std::free(data);
    } else {
      platform::free_page_block(data, bytes);
    }
  }
  // An array in pages is filled from its start: the next stretch is faulted in at once.
  static size_t ready(void* data, size_t from, size_t needed, size_t bytes) {
    constexpr size_t STEP = size_t{2} << 20;
    if (bytes < PAGES_FROM) return bytes;
    const size_t to = std::min(bytes, (needed + STEP - 1) & ~(STEP - 1));
    if (to > from) platform::prefault_pages(static_cast<char*>(data) + from, to - from);
    return std::max(to, from);
  }
};

// A growable array of records that can be copied as bytes, in memory from `Memory`.
template <class T, class Memory = MovingMemory>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  GrowingArray(GrowingArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_ready(std::exchange(other.m_ready, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)),
        m_bytes(std::exchange(other.m_bytes, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    if (this != &other) {
      release();
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_ready = std::exchange(other.m_ready, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
      m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
  }
  ~GrowingArray() { release(); }

  void push_back(const T& value) {
    if (m_size == m_ready) make_ready(m_size + 1);
    m_data[m_size++] = value;
  }
  void pop_back() { --m_size; }
  // Appends `count` records copied from `first`.
  void append(const T* first, size_t count) {
    if (count == 0) return;
    if (m_size + count > m_ready) make_ready(m_size + count);
    std::memcpy(static_cast<void*>(m_data + m_size), first, count * sizeof(T));
    m_size += count;
  }
  // `count` records, each `value`.
  void assign(size_t count, const T& value) {
    m_size = 0;
    if (count > m_ready) make_ready(count);
    std::fill_n(m_data, count, value);
    m_size = count;
  }
  // Room for `count` records in all.
  void reserve(size_t count) {
    if (count <= m_capacity) return;
    size_t bytes = Memory::room(count * sizeof(T));
    m_data = static_cast<T*>(Memory::grow(m_data, m_size * sizeof(T), m_bytes, bytes));
    m_bytes = bytes;
    m_capacity = bytes / sizeof(T);
  }
  // Frees the records and their room.
  void release() {
    if (m_data != nullptr) Memory::free(m_data, m_bytes);
    m_data = nullptr;
    m_size = m_ready = m_capacity = m_bytes = 0;
  }

  T& operator[](size_t i) { return m_data[i]; }
  const T& operator[](size_t i) const { return m_data[i]; }
  T& back() { return m_data[m_size - 1]; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::span<const T> span() const { return {m_data, m_size}; }

 private:
  // Room for at least `needed` records, grown geometrically, and ready to be written.
  void make_ready(size_t needed) {
    if (needed > m_capacity) reserve(std::max({needed, m_capacity * 2, size_t{16}}));
    m_ready = Memory::ready(m_data, m_ready * sizeof(T), needed * sizeof(T), m_bytes) / sizeof(T);
  }

  T* m_data = nullptr;
  size_t m_size = 0;
  size_t m_ready = 0;  // records that may be written without growing or a fault each page
  size_t m_capacity = 0;
  size_t m_bytes = 0;  // of the memory at `m_data`
};
