// Global operator new and delete of the snapshot test program, counting live bytes.
#include "allocation_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Asks the C library for the block's real size, so the same amount is added on allocation and
// subtracted on free, whatever was requested.
size_t usable_size(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* counted_alloc(std::size_t n) {
  // A zero-byte request still allocates one byte, since operator new must return a distinct
  // non-null pointer.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) {
    int64_t live = g_live.fetch_add(static_cast<int64_t>(usable_size(p))) +
                   static_cast<int64_t>(usable_size(p));
    int64_t peak = g_peak.load();
    // Raises g_peak to `live` unless another thread already stored more; a failed
    // compare_exchange_weak reloads `peak` and retries.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  if (g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<int64_t>(usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

// Resets both counters before counting starts, so the peak is measured from zero at the start of
// `body`.
size_t allocation_peak(const std::function<void()>& body) {
  g_live = 0;
  g_peak = 0;
  g_counting = true;
  body();
  g_counting = false;
  return static_cast<size_t>(g_peak.load());
}
