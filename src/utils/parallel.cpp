// The plain-thread loops, and the pool's stack size.
#include "utils/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <tbb/global_control.h>
#endif

#include "utils/thread.h"  // WORKER_STACK_BYTES

namespace parallel {

namespace threads {
namespace {

std::atomic<std::size_t> g_helpers{0};  // helper threads running, across every loop

std::size_t max_helpers() {
  static const std::size_t n = std::max(1u, std::thread::hardware_concurrency()) - 1;
  return n;
}

// Takes up to `wanted` free helper places and says how many it took.
std::size_t take_helpers(std::size_t wanted) {
  std::size_t now = g_helpers.load(std::memory_order_relaxed);
  for (;;) {
    std::size_t free = max_helpers() - std::min(now, max_helpers());
    std::size_t n = std::min(wanted, free);
    if (n == 0) return 0;
    if (g_helpers.compare_exchange_weak(now, now + n, std::memory_order_relaxed)) return n;
  }
}

// One loop's shared state: the next piece to take and the first failure.
struct Loop {
  Loop(std::size_t count_, std::size_t grain_, const std::function<void(std::size_t, std::size_t)>& chunk_)
      : count(count_), grain(grain_), chunk(chunk_) {}

  std::size_t count;
  std::size_t grain;
  const std::function<void(std::size_t, std::size_t)>& chunk;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr error;

  // Takes pieces until none is left or one failed.
  void work() {
    while (!failed.load(std::memory_order_relaxed)) {
      std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
      if (begin >= count) return;
      try {
        chunk(begin, std::min(count, begin + grain));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  }
};

}  // namespace

void run_chunks(std::size_t count, std::size_t grain,
                const std::function<void(std::size_t, std::size_t)>& chunk) {
  grain = std::max<std::size_t>(grain, 1);
  if (count == 0) return;
  std::size_t pieces = count / grain + (count % grain != 0);
  if (pieces == 1) {
    chunk(0, count);
    return;
  }
  Loop loop(count, grain, chunk);
  std::size_t wanted = take_helpers(pieces - 1);
  {
    // Helpers are joined, not detached: when the loop returns they have fully ended, their
    // thread-local state included, so nothing of theirs outlives the caller's frame or runs
    // into the process's exit.
    std::vector<std::jthread> helpers;
    helpers.reserve(wanted);
    try {
      while (helpers.size() < wanted) helpers.emplace_back([&loop] { loop.work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: the ones running and the caller share the work.
    }
    g_helpers.fetch_sub(wanted - helpers.size(), std::memory_order_relaxed);
    loop.work();
    std::size_t started = helpers.size();
    helpers.clear();
    g_helpers.fetch_sub(started, std::memory_order_relaxed);
  }
  if (loop.error) std::rethrow_exception(loop.error);
}

// The tasks waiting, newest last, and what the group's threads share. Helpers take the newest
// task, as the thread that added it would: a walk goes on where it just was.
struct TaskGroup::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::move_only_function<void()>> waiting;
  std::size_t unfinished = 0;  // waiting or running
  std::size_t idle = 0;        // helpers waiting for a task
  std::vector<std::jthread> helpers;
  std::exception_ptr error;

  // Takes and runs tasks until none is left unfinished. Called with `lock` held; returns with
  // it held.
  void work(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (!waiting.empty()) {
        std::move_only_function<void()> task = std::move(waiting.back());
        waiting.pop_back();
        bool skip = error != nullptr;
        lock.unlock();
        std::exception_ptr failure;
        if (!skip) {
          try {
            task();
          } catch (...) {
            failure = std::current_exception();
          }
        }
        task = nullptr;  // what it holds goes outside the lock
        lock.lock();
        if (failure && !error) error = failure;
        if (--unfinished == 0) changed.notify_all();
        continue;
      }
      if (unfinished == 0) return;
      ++idle;
      changed.wait(lock);
      --idle;
    }
  }

  void help() {
    std::unique_lock lock(mutex);
    work(lock);
    lock.unlock();
    g_helpers.fetch_sub(1, std::memory_order_relaxed);
  }
};

TaskGroup::TaskGroup() : m_state(std::make_unique<State>()) {}

TaskGroup::~TaskGroup() {
  try {
    wait();
  } catch (...) {
    // The owner let the group go without asking how it went.
  }
}

void TaskGroup::run(std::move_only_function<void()> task) {
  State& s = *m_state;
  std::unique_lock lock(s.mutex);
  s.waiting.push_back(std::move(task));
  ++s.unfinished;
  if (s.idle > 0) s.changed.notify_one();
  // More tasks wait than helpers are free for them: one more joins when a place is free.
  if (s.waiting.size() <= s.idle || take_helpers(1) == 0) return;
  try {
    s.helpers.emplace_back([&s] { s.help(); });
  } catch (...) {
    // No thread to be had: the task waits for the threads already at work.
    g_helpers.fetch_sub(1, std::memory_order_relaxed);
  }
}

void TaskGroup::wait() {
  State& s = *m_state;
  std::vector<std::jthread> helpers;
  std::exception_ptr error;
  {
    std::unique_lock lock(s.mutex);
    s.work(lock);
    // Every helper leaves once nothing is unfinished; joined outside the lock.
    helpers.swap(s.helpers);
    std::swap(error, s.error);
  }
  helpers.clear();
  if (error) std::rethrow_exception(error);
}

}  // namespace threads

void use_worker_stacks() {
#ifndef _WIN32
  static tbb::global_control stack_size(tbb::global_control::thread_stack_size, WORKER_STACK_BYTES);
#endif
  // On Windows a plain thread gets the program's own stack reserve, which the Windows build
  // links as large as a worker's stack.
}

}  // namespace parallel
