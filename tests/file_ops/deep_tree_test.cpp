// Folder trees tens of thousands of levels deep, far beyond the path limit, in the shapes that
// cost a recursive walk the most: a comb (every level holds an empty folder beside the one
// that goes on) and a plain chain. Copy, delete, the Trash and its emptying take them on a
// thread with a small stack, and a copy that fails at the bottom leaves nothing behind.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "platform/file_system.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace fs = std::filesystem;

namespace {

constexpr int DEPTH = 30'000;

// Far below the workers' own stack: a walk whose stack grows with the depth fails here.
constexpr size_t SMALL_STACK = 256u << 10;

enum class Shape { Comb, Chain };

// What lies at the bottom of a built tree.
enum class Bottom { File, Fifo };

// Makes the folder `top` and DEPTH levels of "d" below it, each beside an empty "e" in a comb;
// the deepest "d" holds "f", a file with "bottom" in it or a fifo no copy can reproduce. Built
// relative to open folders, as no path reaches that deep.
void build(const fs::path& top, Shape shape, Bottom bottom) {
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < DEPTH; ++level) {
    if (shape == Shape::Comb) {
      ASSERT_EQ(::mkdirat(fd, "e", 0755), 0);
    }
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  if (bottom == Bottom::Fifo) {
    EXPECT_EQ(::mkfifoat(fd, "f", 0644), 0);
  } else {
    int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::write(file, "bottom", 6), 6);
    ::close(file);
  }
  ::close(fd);
}

// The content of "f" at the bottom of a tree built by `build` (a comb's "e" checked on the
// way); empty when the tree is not all there.
std::string bottom_of(const fs::path& top, Shape shape) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < DEPTH && fd >= 0; ++level) {
    struct stat st;
    bool whole = shape == Shape::Chain || ::fstatat(fd, "e", &st, AT_SYMLINK_NOFOLLOW) == 0;
    int next = whole ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return {};
  int file = ::openat(fd, "f", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  if (file < 0) return {};
  char buf[16];
  ssize_t n = ::read(file, buf, sizeof buf);
  ::close(file);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs `body` with a tmpfs over `root`, in a private mount namespace: a journalled disk makes
// and removes deep trees many times slower, and the tmpfs goes with everything on it when the
// namespace ends. Where the machine refuses either, on the disk as it is.
void on_memory_file_system(const fs::path& root, const std::function<void()>& body) {
  ChildRun run = run_in_child(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0700") != 0) {
      skip_child(std::string("no tmpfs here: ") + std::strerror(errno));
    }
    body();
  });
  if (run.skipped) {
    body();
    return;
  }
  EXPECT_TRUE(run.passed) << run.reason;
}

// Runs `body` on a thread with SMALL_STACK and waits (bounded) for it to end.
void on_small_stack(const std::function<void()>& body) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  ASSERT_TRUE(spawn_detached([&] {
    body();
    done.set_value();
  }, SMALL_STACK));
  ASSERT_EQ(ended.wait_for(std::chrono::minutes(10)), std::future_status::ready);
}

const char* name_of(Shape shape) { return shape == Shape::Comb ? "comb" : "chain"; }

}  // namespace

TEST(DeepTrees, CopyDeleteAndTheTrashTakeAnyDepthAndShape) {
  for (Shape shape : {Shape::Comb, Shape::Chain}) {
    SCOPED_TRACE(name_of(shape));
    TempTree t;
    on_memory_file_system(t.root(), [&] {
      const fs::path source = t.root() / "tree";
      build(source, shape, Bottom::File);
      const fs::path dest = t.dir("dest");
      const fs::path data_home = t.dir("data");
      FileSystemOps ops(data_home);
      FileOpResult copied, deleted;
      RecycleOutcome recycled;
      std::expected<void, platform::FsError> emptied;
      std::string copy_bottom;
      on_small_stack([&] {
        copied = paste_items(ops, {source}, dest, false, Language::English);
        copy_bottom = bottom_of(dest / "tree", shape);
        deleted = delete_items(ops, {dest / "tree"}, Language::English);
        recycled = recycle_items(ops, {source}, Language::English);
        emptied = platform::empty_recycle_bin(data_home / "Trash");
      });
      EXPECT_EQ(copied.text, "Copied 1 items");
      EXPECT_EQ(copy_bottom, "bottom");
      EXPECT_EQ(deleted.text, "Permanently deleted 1 items");
      EXPECT_FALSE(fs::exists(dest / "tree"));
      EXPECT_EQ(recycled.moved, 1u);
      EXPECT_TRUE(recycled.failures.empty()) << join(recycled.failures, "; ");
      EXPECT_FALSE(fs::exists(source));
      EXPECT_TRUE(emptied) << emptied.error().message();
      EXPECT_TRUE(fs::is_empty(data_home / "Trash" / "files"));
      EXPECT_TRUE(fs::is_empty(data_home / "Trash" / "info"));
    });
  }
}

// A copy that meets what it cannot copy at the very bottom removes everything it made above.
TEST(DeepTrees, ACopyThatFailsAtTheBottomLeavesNothing) {
  TempTree t;
  on_memory_file_system(t.root(), [&] {
    const fs::path source = t.root() / "tree";
    build(source, Shape::Comb, Bottom::Fifo);
    const fs::path dest = t.dir("dest");
    FileSystemOps ops;
    FileOpResult copied;
    on_small_stack([&] { copied = paste_items(ops, {source}, dest, false, Language::English); });
    EXPECT_FALSE(copied.success);
    // Named by the item it failed on, the bottom of the tree.
    EXPECT_TRUE(copied.text.starts_with(isolate_path_names(display_path(source)) + "/")) << copied.text.substr(0, 200);
    EXPECT_TRUE(copied.text.ends_with(": Operation not supported (os error 95)"));
    EXPECT_TRUE(fs::is_empty(dest));
  });
}
