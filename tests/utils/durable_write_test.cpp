// The atomic writer's order of work on the disk, seen through the C library calls it makes:
// this program puts its own fsync and rename in front of the library's and records them.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_tree.h"
#include "utils/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// "fsync <path>" or "rename <from> <to>", in the order the calls were made.
std::mutex g_mutex;
std::vector<std::string> g_calls;

void record(std::string call) {
  std::lock_guard lock(g_mutex);
  g_calls.push_back(std::move(call));
}

std::string path_of_descriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
}

template <class Fn>
Fn next_definition(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = next_definition<int (*)(int)>("fsync");
  record("fsync " + path_of_descriptor(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = next_definition<int (*)(const char*, const char*)>("rename");
  record(std::string("rename ") + from + " " + to);
  return real(from, to);
}

// The new content reaches the disk before its name replaces the old file, and the folder's new
// entry after: a power cut leaves the old content or the new one, never an empty file.
TEST(DurableWrite, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
  TempTree t;
  const fs::path folder = fs::canonical(t.root());
  const fs::path target = folder / "config.txt";
  ASSERT_TRUE(write_file_atomic(target, "old"));
  {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
  }
  ASSERT_TRUE(write_file_atomic(target, "new"));
  std::vector<std::string> calls;
  {
    std::lock_guard lock(g_mutex);
    calls = g_calls;
  }
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  const std::string renamed = "rename ";
  ASSERT_TRUE(calls[1].starts_with(renamed)) << calls[1];
  const std::string temporary = calls[1].substr(renamed.size(), calls[1].rfind(' ') - renamed.size());
  EXPECT_EQ(calls[0], "fsync " + temporary);
  EXPECT_EQ(calls[1], renamed + temporary + " " + target.string());
  EXPECT_EQ(calls[2], "fsync " + folder.string());
  EXPECT_EQ(*read_whole_file(target), "new");
}
