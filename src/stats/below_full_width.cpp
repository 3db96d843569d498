// The statistics' narrower pool.
#include "stats/below_full_width.h"

#include <algorithm>
#include <thread>

#ifndef _WIN32
#include <tbb/task_arena.h>
#endif

void run_below_full_width(const std::function<void()>& body) {
#ifdef _WIN32
  // The plain-thread loops already keep their helpers one short of the hardware threads.
  body();
#else
  // Never destroyed: a detached worker may still be inside it while the process ends.
  static tbb::task_arena* const arena = new tbb::task_arena([] {
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, threads - (threads > 3 ? 2 : 1));
  }());
  arena->execute(body);
#endif
}
