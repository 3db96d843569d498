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
  static tbb::task_arena arena([] {
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, threads - (threads > 3 ? 2 : 1));
  }());
  arena.execute(body);
#endif
}
