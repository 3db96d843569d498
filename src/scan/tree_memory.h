// Memory for the small, long-lived parts of size trees: folder nodes, folder places and exact
// file lists. A scan makes a few of them per folder, hundreds of thousands in all, and keeps
// them as long as the tree lives: carved one after the other out of large blocks, they cost no
// allocator header each and fill fresh pages densely, a few page faults per block.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/platform.h"

namespace tree_memory {

// `bytes` from a shared block, aligned to 8; any thread. Null when `bytes` is more than a
// block should hold (`MAX_BYTES`): the caller takes ordinary heap memory then.
void* allocate(std::size_t bytes);
// Gives back memory from `allocate`; any thread. A block goes back to the system when the
// last of its parts is given back and no more are carved out of it.
void release(void* p) noexcept;

inline constexpr std::size_t MAX_BYTES = 8 * 1024 * 1024;

// The blocks parts are carved out of that the program holds now. Any thread.
std::size_t blocks_held();

// Scratch blocks of `SCRATCH_BYTES`, aligned to their size, for lists being filled: a few given
// back are kept for the next taker, so that their pages are faulted in once rather than by
// every large folder. Null when the system has no memory. Any thread.
inline constexpr std::size_t SCRATCH_BYTES = 2 * 1024 * 1024;
void* take_scratch();
void give_back_scratch(void* block) noexcept;
// Returns the scratch blocks kept to the system; for the end of a scan. Any thread.
void trim_scratch() noexcept;

}  // namespace tree_memory

// A growable array of trivially copyable values for the scan's passing tables. Small, it lives
// on the heap; from 64 KiB on, in aligned blocks of pages (scratch blocks where it fits one),
// which a walk fills with a few page faults instead of one per 4 KiB.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ScratchArray() = default;
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ScratchArray(ScratchArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)),
        m_bytes(std::exchange(other.m_bytes, 0)) {}
  ~ScratchArray() { free(m_data, m_bytes); }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  T& back() { return m_data[m_size - 1]; }

  void push_back(const T& value) {
    if (m_size == m_capacity) reserve(m_size + 1);
    m_data[m_size++] = value;
  }
  void append(const T* first, std::size_t count) {
    if (count == 0) return;
    reserve(m_size + count);
    std::memcpy(static_cast<void*>(m_data + m_size), first, count * sizeof(T));
    m_size += count;
  }
  // `count` values, each `value`.
  void assign(std::size_t count, const T& value) {
    m_size = 0;
    reserve(count);
    std::fill_n(m_data, count, value);
    m_size = count;
  }
  void reserve(std::size_t wanted) {
    if (wanted <= m_capacity) return;
    std::size_t capacity = std::max({wanted, m_capacity * 2, std::size_t{16}});
    std::size_t bytes = capacity * sizeof(T);
    if (bytes >= PAGES_FROM) {
      bytes = std::bit_ceil(std::max(bytes, tree_memory::SCRATCH_BYTES));
      capacity = bytes / sizeof(T);
    }
    T* data = allocate(bytes);
    if (m_size != 0) std::memcpy(static_cast<void*>(data), m_data, m_size * sizeof(T));
    free(m_data, m_bytes);
    m_data = data;
    m_capacity = capacity;
    m_bytes = bytes;
  }

 private:
  static constexpr std::size_t PAGES_FROM = 64 * 1024;

  static T* allocate(std::size_t bytes) {
    if (bytes < PAGES_FROM) return static_cast<T*>(::operator new(bytes));
    void* p = bytes == tree_memory::SCRATCH_BYTES ? tree_memory::take_scratch()
                                                  : platform::allocate_aligned_block(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  static void free(T* data, std::size_t bytes) noexcept {
    if (data == nullptr) return;
    if (bytes < PAGES_FROM) {
      ::operator delete(data);
    } else if (bytes == tree_memory::SCRATCH_BYTES) {
      tree_memory::give_back_scratch(data);
    } else {
      platform::free_aligned_block(data, bytes);
    }
  }

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
  std::size_t m_bytes = 0;  // of the memory at `m_data`
};

// A standard allocator over `tree_memory`, for nodes made with std::allocate_shared.
template <class T>
struct TreeAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 8);

  TreeAllocator() = default;
  template <class U>
  TreeAllocator(const TreeAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* p = n <= tree_memory::MAX_BYTES / sizeof(T) ? tree_memory::allocate(n * sizeof(T)) : nullptr;
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { tree_memory::release(p); }

  template <class U>
  bool operator==(const TreeAllocator<U>&) const {
    return true;
  }
};
