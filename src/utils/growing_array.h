// An array of plain records that grows in place: for lists of millions of records built one
// at a time, where a vector's growth copies everything into fresh memory and frees the old.
#pragma once

#include <cstddef>
#include <cstdlib>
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

// Grows through `realloc`, which moves a large block's pages to their new place rather than
// copying them, so each byte is written once and no page is faulted in twice; a large block
// asks for large pages. Only records that can be copied as bytes.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  GrowingArray(GrowingArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  ~GrowingArray() { std::free(m_data); }

  void push_back(const T& value) {
    if (m_size == m_capacity) reserve(m_capacity < 64 ? 64 : m_capacity * 2);
    m_data[m_size++] = value;
  }
  void pop_back() { --m_size; }
  // Room for `count` records in all.
  void reserve(size_t count) {
    if (count <= m_capacity) return;
    void* grown = std::realloc(m_data, count * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    m_data = static_cast<T*>(grown);
    m_capacity = count;
    if (count * sizeof(T) >= LARGE_PAGES_FROM_BYTES) platform::advise_large_pages(m_data, count * sizeof(T));
  }
  // Frees the records and their room.
  void release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
  }

  T& operator[](size_t i) { return m_data[i]; }
  const T& operator[](size_t i) const { return m_data[i]; }
  T& back() { return m_data[m_size - 1]; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::span<const T> span() const { return {m_data, m_size}; }

 private:
  T* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};
