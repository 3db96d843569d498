#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "utils/thread_scratch.h"

namespace {

std::atomic<int> g_alive{0};

struct Counted {
  Counted() { g_alive += 1; }
  ~Counted() { g_alive -= 1; }
  std::string text;
};

struct Other;

}  // namespace

TEST(ThreadScratch, OnePerThreadAndTagAndEachEndsWithItsThread) {
  Counted& mine = thread_scratch<Counted>();
  mine.text = "main";
  EXPECT_EQ(&thread_scratch<Counted>(), &mine) << "the same object on every call";
  EXPECT_NE((&thread_scratch<Counted, Other>()), &mine) << "another tag, another object";
  int before = g_alive.load();

  // Many short threads, each filling its own object, the way the scan's helpers do; each
  // object is destroyed when its thread ends, and the heap stays whole.
  for (int round = 0; round < 50; ++round) {
    std::thread([&] {
      Counted& theirs = thread_scratch<Counted>();
      EXPECT_NE(&theirs, &mine);
      EXPECT_EQ(theirs.text, "");
      theirs.text.assign(1000, 'x');
      EXPECT_EQ(g_alive.load(), before + 1);
    }).join();
    EXPECT_EQ(g_alive.load(), before) << "round " << round;
  }
  EXPECT_EQ(mine.text, "main");
}
