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
#include "utils/growing_array.h"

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

namespace tree_memory {

// A `GrowingArray` memory source for the scan's passing tables. Small, they live on the heap;
// from 64 KiB on, in aligned blocks of pages (scratch blocks where they fit one), which a walk
// fills with a few page faults instead of one per 4 KiB.
struct ScratchMemory {
  static constexpr std::size_t PAGES_FROM = 64 * 1024;

  static std::size_t room(std::size_t bytes) {
    return bytes < PAGES_FROM ? bytes : std::bit_ceil(std::max(bytes, SCRATCH_BYTES));
  }
  static void* grow(void* data, std::size_t used, std::size_t old_bytes, std::size_t new_bytes) {
    void* p = new_bytes < PAGES_FROM           ? ::operator new(new_bytes)
              : new_bytes == SCRATCH_BYTES     ? take_scratch()
                                               : platform::allocate_aligned_block(new_bytes);
    if (p == nullptr) throw std::bad_alloc();
    if (used != 0) std::memcpy(p, data, used);
    if (data != nullptr) free(data, old_bytes);
    return p;
  }
  static void free(void* data, std::size_t bytes) noexcept {
    if (bytes < PAGES_FROM) {
      ::operator delete(data);
    } else if (bytes == SCRATCH_BYTES) {
      give_back_scratch(data);
    } else {
      platform::free_aligned_block(data, bytes);
    }
  }
  // Scratch blocks are mostly taken again, their pages long faulted in.
  static std::size_t ready(void* /*data*/, std::size_t /*from*/, std::size_t /*needed*/, std::size_t bytes) {
    return bytes;
  }
};

}  // namespace tree_memory

// A growable array of trivially copyable values in scratch memory.
template <class T>
using ScratchArray = GrowingArray<T, tree_memory::ScratchMemory>;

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
