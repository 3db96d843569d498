// Memory for size trees, carved out of large aligned blocks.
#include "scan/tree_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"

namespace tree_memory {
namespace {

// Blocks are aligned to their size, so the block of any part is found from its address. Only
// the pages parts were carved into are ever touched, so a large block costs no more memory
// than a small one, while parts of up to a quarter of it still fit: the file lists of folders
// with tens of thousands of files. Where a part does not fit, the block's untouched rest is
// left, and costs nothing but address space.
constexpr std::size_t BLOCK_BYTES = 32 * 1024 * 1024;
static_assert(MAX_BYTES <= BLOCK_BYTES / 4);
// A block emptied while being carved is carved again from its start up to this much taken,
// and given back beyond.
constexpr std::size_t REWIND_BYTES = 2 * 1024 * 1024;
// Held on the block being carved, so that parts given back meanwhile never free it.
constexpr uint64_t CARVING = uint64_t{1} << 40;

struct alignas(64) BlockHeader {
  // Parts not yet given back, plus CARVING while parts are still carved out of it.
  std::atomic<uint64_t> live{CARVING};
};
static_assert(sizeof(BlockHeader) <= 64);

BlockHeader* block_of(void* p) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{BLOCK_BYTES} - 1));
}

std::atomic<std::size_t> g_blocks{0};

void free_block(BlockHeader* block) {
  block->~BlockHeader();
  platform::free_aligned_block(block, BLOCK_BYTES);
  g_blocks.fetch_sub(1, std::memory_order_relaxed);
}

void drop(BlockHeader* block, uint64_t count) {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) free_block(block);
}

// The block parts are carved out of. Taking a part is a few instructions under the lock; a
// scan takes a few per folder, so the lock is seldom contended.
struct Carver {
  std::mutex mutex;
  BlockHeader* block = nullptr;
  std::size_t used = 0;
  std::size_t prefaulted = 0;  // bytes of the block from its start
};

// Parts are carved one after the other, so the pages ahead of the carving are about to be
// written: they are faulted in a stretch at a time rather than one by one.
constexpr std::size_t PREFAULT_BYTES = 2 * 1024 * 1024;

Carver& carver() {
  static Carver c;
  return c;
}

// The carver's lock is held for a few instructions, but every scan thread takes it several
// times a folder. A taker that finds it held tries again for a little while before it sleeps:
// on a deep, narrow tree, sleeping on it cost more context switches than the walk's system
// calls.
void lock_carver(Carver& c) {
  for (int i = 0; i < 100; ++i) {
    if (c.mutex.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  c.mutex.lock();
}

// Scratch blocks given back and kept for the next taker.
struct ScratchCache {
  static constexpr std::size_t KEPT = 1;
  std::mutex mutex;
  void* blocks[KEPT] = {};
  std::size_t count = 0;
};

ScratchCache& scratch_cache() {
  static ScratchCache c;
  return c;
}

}  // namespace

void* take_scratch() {
  ScratchCache& c = scratch_cache();
  {
    std::lock_guard lock(c.mutex);
    if (c.count > 0) return c.blocks[--c.count];
  }
  return platform::allocate_aligned_block(SCRATCH_BYTES);
}

void give_back_scratch(void* block) noexcept {
  if (block == nullptr) return;
  ScratchCache& c = scratch_cache();
  {
    std::lock_guard lock(c.mutex);
    if (c.count < ScratchCache::KEPT) {
      c.blocks[c.count++] = block;
      return;
    }
  }
  platform::free_aligned_block(block, SCRATCH_BYTES);
}

void trim_scratch() noexcept {
  ScratchCache& c = scratch_cache();
  std::lock_guard lock(c.mutex);
  while (c.count > 0) platform::free_aligned_block(c.blocks[--c.count], SCRATCH_BYTES);
}

void* allocate(std::size_t bytes) {
  if (bytes > MAX_BYTES) return nullptr;
  bytes = (bytes + 7) & ~std::size_t{7};
  Carver& c = carver();
  char* prefault = nullptr;
  std::size_t prefault_bytes = 0;
  void* p = nullptr;
  {
    lock_carver(c);
    std::lock_guard lock(c.mutex, std::adopt_lock);
    if (c.block == nullptr || c.used + bytes > BLOCK_BYTES) {
      void* memory = platform::allocate_aligned_block(BLOCK_BYTES);
      if (memory == nullptr) return nullptr;
      // The tail the last block cannot take stays unused: the block goes once its parts do.
      g_blocks.fetch_add(1, std::memory_order_relaxed);
      if (c.block != nullptr) drop(c.block, CARVING);
      c.block = new (memory) BlockHeader();
      c.used = sizeof(BlockHeader);
      c.prefaulted = 0;
    }
    p = reinterpret_cast<char*>(c.block) + c.used;
    c.used += bytes;
    c.block->live.fetch_add(1, std::memory_order_relaxed);
    if (c.used > c.prefaulted) {
      std::size_t to = std::min(BLOCK_BYTES, (c.used + PREFAULT_BYTES - 1) & ~(PREFAULT_BYTES - 1));
      prefault = reinterpret_cast<char*>(c.block) + c.prefaulted;
      prefault_bytes = to - c.prefaulted;
      c.prefaulted = to;
    }
  }
  // Outside the lock: other threads carve on meanwhile. The part's own block holds a part
  // (this one) until the caller gives it back, so the pages stay mapped.
  if (prefault != nullptr) platform::prefault_pages(prefault, prefault_bytes);
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  BlockHeader* block = block_of(p);
  uint64_t left = block->live.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    free_block(block);
  } else if (left == CARVING) {
    // Every part of the block being carved is back (a tree was dropped): its pages would
    // otherwise stay with the program until the next tree fills the block's rest. Parts are
    // only carved under the lock, so none can appear meanwhile. A block that took little is
    // carved again from its start instead, so that making and dropping a node now and then
    // maps no new blocks.
    Carver& c = carver();
    std::lock_guard lock(c.mutex);
    if (c.block != block || block->live.load(std::memory_order_acquire) != CARVING) return;
    if (c.used <= REWIND_BYTES) {
      c.used = sizeof(BlockHeader);
    } else {
      c.block = nullptr;
      c.used = 0;
      free_block(block);
    }
  }
}

std::size_t blocks_held() { return g_blocks.load(std::memory_order_relaxed); }

}  // namespace tree_memory
