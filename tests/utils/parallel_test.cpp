// The parallel loops: every index once, nested loops, errors, real concurrency, sorting. The
// plain-thread implementation runs here on both systems; the public one is the system's own.
#include "utils/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Implementation {
  std::string_view name;
  void (*for_each_index)(size_t count, size_t grain, const std::function<void(size_t)>& body);
};

const Implementation IMPLEMENTATIONS[] = {
    {"threads", [](size_t n, size_t g, const std::function<void(size_t)>& body) {
       parallel::threads::for_each_index(n, g, body);
     }},
    {"system", [](size_t n, size_t g, const std::function<void(size_t)>& body) {
       parallel::for_each_index(n, g, body);
     }},
};

TEST(Parallel, EveryIndexExactlyOnceAtEveryGrain) {
  struct Case {
    size_t count;
    size_t grain;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {7, 3}, {1000, 1}, {1000, 7}, {5, 100}, {100'000, 4096}};
  for (const Implementation& impl : IMPLEMENTATIONS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << impl.name << " count " << c.count << " grain " << c.grain);
      std::vector<std::atomic<int>> seen(c.count);
      impl.for_each_index(c.count, c.grain, [&](size_t i) { seen[i].fetch_add(1); });
      size_t wrong = 0;
      for (const auto& s : seen) wrong += s.load() != 1;
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Loops within loops three deep, far wider than the machine: all finish, none is lost.
TEST(Parallel, NestedLoopsAllComplete) {
  for (const Implementation& impl : IMPLEMENTATIONS) {
    SCOPED_TRACE(impl.name);
    std::atomic<size_t> leaves{0};
    impl.for_each_index(16, 1, [&](size_t) {
      impl.for_each_index(16, 1, [&](size_t) {
        impl.for_each_index(16, 1, [&](size_t) { leaves.fetch_add(1); });
      });
    });
    EXPECT_EQ(leaves.load(), 16u * 16u * 16u);
  }
}

TEST(Parallel, AnExceptionReachesTheCaller) {
  for (const Implementation& impl : IMPLEMENTATIONS) {
    SCOPED_TRACE(impl.name);
    auto body = [&](size_t i) {
      if (i == 3) throw std::runtime_error("piece 3");
    };
    try {
      impl.for_each_index(64, 1, body);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "piece 3");
    }
  }
}

// Two pieces that each wait (bounded) for the other to have started can only both finish when
// they really run at the same time. Run after a failed loop, this also shows that the failure
// gave its helper threads back.
TEST(Parallel, PiecesRunSideBySide) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  EXPECT_THROW(parallel::threads::for_each_index(8, 1, [](size_t) { throw std::runtime_error("x"); }),
               std::runtime_error);
  for (int round = 0; round < 3; ++round) {
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    std::atomic<int> met{0};
    parallel::threads::invoke(
        [&] {
          std::unique_lock lock(mutex);
          ++started;
          cv.notify_all();
          if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == 2; })) met.fetch_add(1);
        },
        [&] {
          std::unique_lock lock(mutex);
          ++started;
          cv.notify_all();
          if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == 2; })) met.fetch_add(1);
        });
    EXPECT_EQ(met.load(), 2) << "round " << round;
  }
}

TEST(Parallel, SortsLikeTheStandardSort) {
  struct Case {
    std::string_view name;
    size_t size;
    unsigned distinct;  // 0: descending run
  };
  const Case cases[] = {{"empty", 0, 1},           {"one", 1, 5},
                        {"small", 100, 10},        {"many duplicates", 200'000, 7},
                        {"mostly distinct", 150'001, 1u << 30}, {"descending", 100'000, 0}};
  std::mt19937 random(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned> values(c.size);
    for (size_t i = 0; i < c.size; ++i) {
      values[i] = c.distinct == 0 ? static_cast<unsigned>(c.size - i) : random() % c.distinct;
    }
    std::vector<unsigned> expected = values;
    std::sort(expected.begin(), expected.end(), std::greater<>{});
    std::vector<unsigned> by_threads = values;
    parallel::threads::sort(by_threads.begin(), by_threads.end(), std::greater<>{});
    EXPECT_EQ(by_threads, expected);
    std::vector<unsigned> by_system = values;
    parallel::sort(by_system.begin(), by_system.end(), std::greater<>{});
    EXPECT_EQ(by_system, expected);
  }
}

// Runs `test` with a task group of each implementation.
template <class Test>
void with_each_task_group(const Test& test) {
  {
    SCOPED_TRACE("threads");
    parallel::threads::TaskGroup group;
    test(group);
  }
  {
    SCOPED_TRACE("system");
    parallel::TaskGroup group;
    test(group);
  }
}

// Tasks that add tasks: a wide tree of them, and a chain 200,000 long in which each adds the
// next. Were a task run on top of the one that added it, the chain would overflow the stack.
TEST(TaskGroup, TasksAddedByTasksAllRunOnceWithoutNesting) {
  with_each_task_group([](auto& group) {
    std::atomic<size_t> runs{0};
    std::function<void(int)> tree = [&](int level) {
      runs.fetch_add(1);
      if (level == 0) return;
      group.run([&tree, level] { tree(level - 1); });
      group.run([&tree, level] { tree(level - 1); });
    };
    group.run([&] { tree(12); });
    group.wait();
    EXPECT_EQ(runs.load(), (size_t{1} << 13) - 1);

    constexpr size_t CHAIN = 200'000;
    std::atomic<size_t> links{0};
    std::function<void()> link = [&] {
      if (links.fetch_add(1) + 1 < CHAIN) group.run([&] { link(); });
    };
    group.run([&] { link(); });
    group.wait();
    EXPECT_EQ(links.load(), CHAIN);
  });
}

TEST(TaskGroup, AnExceptionReachesWait) {
  with_each_task_group([](auto& group) {
    for (int i = 0; i < 64; ++i) {
      group.run([i] {
        if (i == 3) throw std::runtime_error("task 3");
      });
    }
    try {
      group.wait();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 3");
    }
  });
}

// Two tasks that each wait (bounded) for the other to have started finish only when they
// really run at the same time.
TEST(TaskGroup, TasksRunSideBySide) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  with_each_task_group([](auto& group) {
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    std::atomic<int> met{0};
    auto meet = [&] {
      std::unique_lock lock(mutex);
      ++started;
      cv.notify_all();
      if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == 2; })) met.fetch_add(1);
    };
    group.run(meet);
    group.run(meet);
    group.wait();
    EXPECT_EQ(met.load(), 2);
  });
}

}  // namespace
