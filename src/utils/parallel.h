// Data-parallel loops, pair runs and sorts behind one header: oneTBB's work-stealing pool on
// Linux, a few plain threads on Windows, where no oneTBB build is at hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>

#ifndef _WIN32
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace parallel {

// The plain-thread implementation. Windows uses it; it is built everywhere so that it is
// tested on both systems. Any thread may call, and bodies may loop in parallel again.
namespace threads {

// Calls chunk(begin, end) for consecutive pieces of [0, count), `grain` indices each (the
// last may be shorter), on the calling thread and on as many helper threads as are free.
// Helpers across all loops are at most one fewer than the hardware threads, so loops nested
// in loops (a walk's folders within folders) never multiply the threads: a loop that finds
// none free runs on its caller alone. Returns when every piece is done; the first exception a
// piece throws is rethrown here, and pieces not yet started are then skipped.
void run_chunks(std::size_t count, std::size_t grain,
                const std::function<void(std::size_t, std::size_t)>& chunk);

template <class Body>
void for_each_index(std::size_t count, std::size_t grain, Body&& body) {
  run_chunks(count, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i != end; ++i) body(i);
  });
}

template <class F, class G>
void invoke(F&& f, G&& g) {
  run_chunks(2, 1, [&](std::size_t begin, std::size_t) {
    if (begin == 0) {
      f();
    } else {
      g();
    }
  });
}

// Halves sorted side by side down to a size where that no longer pays, then merged.
template <class It, class Less>
void sort(It first, It last, Less less) {
  constexpr std::ptrdiff_t SERIAL_BELOW = 1 << 14;
  if (last - first < SERIAL_BELOW) {
    std::sort(first, last, less);
    return;
  }
  It middle = first + (last - first) / 2;
  threads::invoke([&] { threads::sort(first, middle, less); },
                  [&] { threads::sort(middle, last, less); });
  std::inplace_merge(first, middle, last, less);
}

// Tasks that may add further tasks, run on the calling thread and on as many helper threads
// as are free (shared with the loops above). A task runs to its end without waiting on others,
// so however many tasks a task adds, none runs nested on another's stack. Any thread may add.
class TaskGroup {
 public:
  TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Waits for what is left, rethrowing nothing.
  ~TaskGroup();

  void run(std::move_only_function<void()> task);
  // Works on the tasks until every task added, also those added meanwhile, has finished.
  // After a task threw, the tasks not yet started are dropped and the first exception is
  // rethrown here.
  void wait();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace threads

// Calls body(i) for every i in [0, count), in pieces of at least `grain` indices spread over
// the pool, and returns when all are done. An exception from a body is rethrown here.
template <class Body>
void for_each_index(std::size_t count, std::size_t grain, Body&& body) {
#ifdef _WIN32
  threads::for_each_index(count, grain, body);
#else
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
                    });
#endif
}

// Runs f and g side by side and returns when both are done.
template <class F, class G>
void invoke(F&& f, G&& g) {
#ifdef _WIN32
  threads::invoke(f, g);
#else
  tbb::parallel_invoke(f, g);
#endif
}

// Tasks that may add further tasks, spread over the pool; `wait` returns when all are done.
// The tasks wait on nothing, so they never run nested on one another's stacks: work of any
// shape, a walk of any depth included, needs no more stack than one task. Tasks may be added
// from any thread, also from inside a task.
class TaskGroup {
 public:
  template <class F>
  void run(F&& task) {
    m_group.run(std::forward<F>(task));
  }
  // Runs tasks on the calling thread too until all are done; an exception a task threw is
  // rethrown here, the tasks not yet started then dropped.
  void wait() { m_group.wait(); }

 private:
#ifdef _WIN32
  threads::TaskGroup m_group;
#else
  tbb::task_group m_group;
#endif
};

// Runs f on the calling thread; while it waits for its own loops, the thread takes up no other
// pending work of the pool. Needed where f holds a lock or a once-flag that such work may ask
// for: the thread would wait on itself.
template <class F>
void isolate(F&& f) {
#ifdef _WIN32
  f();
#else
  tbb::this_task_arena::isolate(f);
#endif
}

// Sorts [first, last) by `less`; not stable.
template <class It, class Less = std::less<>>
void sort(It first, It last, Less less = {}) {
#ifdef _WIN32
  threads::sort(first, last, less);
#else
  tbb::parallel_sort(first, last, less);
#endif
}

// Gives the pool's threads stacks as large as a worker's (WORKER_STACK_BYTES), for bodies that
// recurse as deep as a folder tree. Call before the first loop; later calls do nothing more.
void use_worker_stacks();

}  // namespace parallel
