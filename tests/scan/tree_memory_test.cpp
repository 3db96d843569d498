#include "scan/tree_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Part {
  unsigned char* data;
  size_t bytes;
  unsigned char fill;
};

bool holds(const Part& p) {
  for (size_t i = 0; i < p.bytes; ++i) {
    if (p.data[i] != p.fill) return false;
  }
  return true;
}

}  // namespace

TEST(TreeMemory, PartsFromManyThreadsNeverOverlapAndOutliveTheBlocksAroundThem) {
  // Threads carve parts of mixed sizes at once, past several blocks (small parts and parts of
  // megabytes), each filled with its own byte; half are given back at once, the others after
  // all threads are done, from another thread. No part may share a byte with another.
  constexpr int THREADS = 4;
  constexpr int PARTS = 3'000;
  std::vector<std::vector<Part>> kept(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &kept] {
      for (int i = 0; i < PARTS; ++i) {
        size_t bytes = i % 500 == 499 ? (size_t{1} << 20) + 3 : static_cast<size_t>(8 + (i * 37) % 300);
        auto* data = static_cast<unsigned char*>(tree_memory::allocate(bytes));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % 8, 0u);
        Part p{data, bytes, static_cast<unsigned char>(t * 64 + i % 61 + 1)};
        std::memset(p.data, p.fill, p.bytes);
        if (i % 2 == 0) {
          tree_memory::release(p.data);
        } else {
          kept[t].push_back(p);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& parts : kept) {
    for (const Part& p : parts) ASSERT_TRUE(holds(p)) << p.bytes << " bytes";
  }
  // Given back, the blocks go; new parts come from fresh ones and still hold what is written.
  for (const auto& parts : kept) {
    for (const Part& p : parts) tree_memory::release(p.data);
  }
  auto* again = static_cast<unsigned char*>(tree_memory::allocate(1000));
  ASSERT_NE(again, nullptr);
  std::memset(again, 7, 1000);
  EXPECT_TRUE(holds({again, 1000, 7}));
  tree_memory::release(again);
  EXPECT_EQ(tree_memory::allocate(tree_memory::MAX_BYTES + 1), nullptr);
}

TEST(TreeMemory, ADroppedTreeGivesItsBlocksBackAndALittleUseIsCarvedAgainInPlace) {
  // Parts of megabytes, as a scan's tree takes them, more than a block holds, all given back:
  // no block stays held, not even the one still being carved (no other part of this program
  // holds tree parts now). A few small parts given back leave their block to be carved again
  // from the same place.
  std::vector<void*> parts;
  for (int i = 0; i < 40; ++i) parts.push_back(tree_memory::allocate(1 << 20));
  EXPECT_GE(tree_memory::blocks_held(), 2u);
  for (void* p : parts) tree_memory::release(p);
  EXPECT_EQ(tree_memory::blocks_held(), 0u);

  void* first = tree_memory::allocate(100);
  void* second = tree_memory::allocate(200);
  const size_t held = tree_memory::blocks_held();
  tree_memory::release(second);
  tree_memory::release(first);
  void* again = tree_memory::allocate(100);
  EXPECT_EQ(again, first);
  EXPECT_EQ(tree_memory::blocks_held(), held);
  tree_memory::release(again);
}

// From small memory through a scratch block to a larger block of pages (or from the heap to
// pages that move as they grow), pushed one at a time or appended in runs; then moved by
// construction and by assignment.
template <template <class> class Array>
void check_growing_array() {
  struct Case {
    size_t count;
    bool append;
  };
  // Past 4 MiB a block asks for large pages: growing it then must still move it.
  for (Case c : {Case{100, false}, Case{20'000, false}, Case{300'000, false}, Case{300'000, true},
                 Case{1'500'000, false}}) {
    SCOPED_TRACE(c.count);
    Array<uint64_t> values;
    if (c.append) {
      std::vector<uint64_t> run(1'000);
      for (size_t i = 0; i < c.count; i += run.size()) {
        for (size_t k = 0; k < run.size(); ++k) run[k] = (i + k) * 3;
        values.append(run.data(), std::min(run.size(), c.count - i));
      }
    } else {
      for (size_t i = 0; i < c.count; ++i) values.push_back(i * 3);
    }
    Array<uint64_t> moved(std::move(values));
    EXPECT_TRUE(values.empty());
    Array<uint64_t> assigned;
    assigned.push_back(7);
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    ASSERT_EQ(assigned.size(), c.count);
    size_t wrong = 0;
    for (size_t i = 0; i < c.count; ++i) wrong += assigned[i] != i * 3;
    EXPECT_EQ(wrong, 0u);
  }
  Array<uint32_t> filled;
  filled.assign(100'000, 5u);
  filled.assign(10, 9u);
  ASSERT_EQ(filled.size(), 10u);
  EXPECT_EQ(filled[9], 9u);
  filled.release();
  EXPECT_TRUE(filled.empty());
  filled.push_back(4);
  EXPECT_EQ(filled.back(), 4u);
}

template <class T>
using HeapArray = GrowingArray<T>;

TEST(GrowingArray, KeepsItsValuesAcrossEveryKindOfMemoryItGrowsInto) {
  {
    SCOPED_TRACE("scratch memory");
    check_growing_array<ScratchArray>();
  }
  {
    SCOPED_TRACE("heap, then moving pages");
    check_growing_array<HeapArray>();
  }
}
