#include "platform/file_transfer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "file_ops/fake_file_system_ops.h"
#include "support/child_process.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// A Unix socket file: an entry no copy can reproduce.
void make_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof addr.sun_path);
  std::copy(path.native().begin(), path.native().end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

}  // namespace

TEST(RenameNoReplace, RenamesAndNeverReplaces) {
  TempTree t;
  write_text(t.root() / "a.txt", "a");
  write_text(t.root() / "b.txt", "b");
  t.dir("d1");
  write_text(t.dir("d2") / "keep", "k");

  ASSERT_TRUE(platform::rename_no_replace(t.root() / "a.txt", t.root() / "c.txt"));
  EXPECT_FALSE(fs::exists(t.root() / "a.txt"));
  EXPECT_EQ(read_text(t.root() / "c.txt"), "a");

  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"file onto file", "c.txt", "b.txt"},
      {"empty folder onto folder", "d1", "d2"},
      {"file onto folder", "c.txt", "d2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = platform::rename_no_replace(t.root() / c.from, t.root() / c.to);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EEXIST);
    EXPECT_TRUE(fs::exists(t.root() / c.from));
  }
  EXPECT_EQ(read_text(t.root() / "b.txt"), "b");
  EXPECT_EQ(read_text(t.root() / "d2" / "keep"), "k");
}

TEST(CopyTree, CopiesFilesFoldersAndLinksAsLinks) {
  TempTree t;
  write_text(t.dir("outside") / "secret", "outside");
  write_text(t.dir("src/sub") / "f.txt", "hello");
  write_text(t.root() / "src" / "top.txt", "top");
  ::chmod((t.root() / "src" / "top.txt").c_str(), 0640);
  t.symlink("src/link", t.root() / "outside");
  fs::last_write_time(t.root() / "src" / "sub" / "f.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));

  ASSERT_TRUE(platform::copy_tree(t.root() / "src", t.root() / "dst"));
  EXPECT_EQ(read_text(t.root() / "dst" / "sub" / "f.txt"), "hello");
  EXPECT_EQ(read_text(t.root() / "dst" / "top.txt"), "top");
  EXPECT_EQ(fs::status(t.root() / "dst" / "top.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(t.root() / "dst" / "sub" / "f.txt"),
            fs::last_write_time(t.root() / "src" / "sub" / "f.txt"));
  ASSERT_TRUE(fs::is_symlink(t.root() / "dst" / "link"));
  EXPECT_EQ(fs::read_symlink(t.root() / "dst" / "link"), t.root() / "outside");
  EXPECT_EQ(read_text(t.root() / "src" / "top.txt"), "top") << "the source is left alone";
}

TEST(CopyTree, AnExistingTargetIsNeverTouched) {
  TempTree t;
  write_text(t.root() / "a.txt", "new");
  write_text(t.root() / "b.txt", "old");
  write_text(t.dir("d") / "x", "new");
  write_text(t.dir("e") / "x", "old");
  for (auto [from, to] : {std::pair{"a.txt", "b.txt"}, std::pair{"d", "e"}, std::pair{"a.txt", "a.txt"}}) {
    SCOPED_TRACE(from);
    auto r = platform::copy_tree(t.root() / from, t.root() / to);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EEXIST);
  }
  EXPECT_EQ(read_text(t.root() / "b.txt"), "old");
  EXPECT_EQ(read_text(t.root() / "e" / "x"), "old");
  EXPECT_EQ(read_text(t.root() / "a.txt"), "new");
}

TEST(CopyTree, AFailedCopyRemovesItsPartialTargetAndKeepsTheSource) {
  TempTree t;
  write_text(t.dir("src/a") / "f", "data");
  make_socket(t.root() / "src" / "zz.sock");
  auto r = platform::copy_tree(t.root() / "src", t.root() / "dst");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOTSUP);
  EXPECT_FALSE(fs::exists(t.root() / "dst"));
  EXPECT_EQ(read_text(t.root() / "src" / "a" / "f"), "data");
  EXPECT_TRUE(fs::exists(t.root() / "src" / "zz.sock"));
}

namespace {

// Hands the whole tree to the unprivileged user the child drops to.
void give_to_nobody(const fs::path& root) {
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
  }
}

// Drops the child to an unprivileged user, for whom folder modes do count.
void drop_privileges() {
  if (::geteuid() != 0) return;
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) skip_child("cannot drop to an unprivileged user");
}

}  // namespace

TEST(CopyTree, ReadOnlyFoldersGetTheirModeOnlyOnceEverythingWasCopied) {
  TempTree t;
  // The read-only folder must be finished before the copy fails, so it takes the first place in
  // the listing order, which the file system decides.
  t.dir("src/a");
  t.dir("src/b");
  std::vector<fs::path> order;
  for (const auto& e : fs::directory_iterator(t.root() / "src")) order.push_back(e.path());
  ASSERT_EQ(order.size(), 2u);
  const fs::path read_only = order[0];
  write_text(t.dir((read_only / "inner").native().substr(t.root().native().size() + 1)) / "x", "x");
  make_socket(order[1] / "sock");
  for (const auto& folder : {read_only / "inner", read_only}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  }
  if (::geteuid() == 0) give_to_nobody(t.root());

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    drop_privileges();
    auto failed = platform::copy_tree(t.root() / "src", t.root() / "dst");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOTSUP);
    std::error_code ec;
    EXPECT_EQ(fs::symlink_status(t.root() / "dst", ec).type(), fs::file_type::not_found)
        << "a failed copy leaves nothing behind";

    auto copied = platform::copy_tree(read_only, t.root() / "ro_copy");
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(read_text(t.root() / "ro_copy" / "inner" / "x"), "x");
    for (const auto& folder : {t.root() / "ro_copy", t.root() / "ro_copy" / "inner"}) {
      SCOPED_TRACE(folder.string());
      struct stat st;
      ASSERT_EQ(::stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0555u);
    }
  });
}

TEST(CopyTree, DeepTreesNeedOnlyAFewDescriptors) {
  TempTree t;
  std::string deep = "top";
  for (int i = 0; i < 300; ++i) deep += "/d";
  write_text(t.dir(deep) / "f", "bottom");
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto copied = platform::copy_tree(t.root() / "top", t.root() / "copy");
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(read_text(t.root() / ("copy" + deep.substr(3)) / "f"), "bottom");
  });
}
