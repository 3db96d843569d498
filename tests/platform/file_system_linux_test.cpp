// Tests of the link-safe listing and removal of the Linux platform layer.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "file_ops/file_operations.h"
#include "file_ops/file_system_ops.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "stats/clean_run.h"
#include "support/child_process.h"
#include "support/clean_once.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;
using platform::FsKind;
using platform::RemoveMode;

namespace {

TEST(ListEntries, KindsSizesOwnersAndLinkedFolders) {
  TempTree t;
  t.file("d/file", 42);
  t.dir("d/sub");
  t.symlink("d/link", t.root() / "d/file");
  ASSERT_EQ(::mkfifo((t.root() / "d/fifo").c_str(), 0600), 0);
  std::map<std::string, platform::FsEntry> seen;
  ASSERT_TRUE(platform::list_entries(t.root() / "d", [&](const platform::FsEntry& e) {
    seen[std::string(e.name)] = e;
  }, platform::ListOwners::Read));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["file"].kind, FsKind::File);
  EXPECT_EQ(seen["file"].size, 42u);
  EXPECT_EQ(seen["file"].owner, ::geteuid());
  // Owners are reported only when asked for, the same contract as on Windows, where each one
  // costs an open.
  std::map<std::string, std::optional<uint32_t>> unasked;
  ASSERT_TRUE(platform::list_entries(t.root() / "d", [&](const platform::FsEntry& e) {
    unasked[std::string(e.name)] = e.owner;
  }));
  ASSERT_EQ(unasked.size(), 4u);
  for (const auto& [name, owner] : unasked) EXPECT_FALSE(owner.has_value()) << name;
  EXPECT_EQ(seen["sub"].kind, FsKind::Folder);
  EXPECT_EQ(seen["link"].kind, FsKind::Link);
  EXPECT_EQ(seen["link"].size, 0u);
  EXPECT_EQ(seen["fifo"].kind, FsKind::Other);

  t.symlink("dlink", t.root() / "d");
  auto via_link = platform::list_entries(t.root() / "dlink", [](const platform::FsEntry&) {});
  ASSERT_FALSE(via_link);
  EXPECT_TRUE(via_link.error().code == ELOOP || via_link.error().code == ENOTDIR);
  EXPECT_EQ(platform::list_entries(t.root() / "none", [](const auto&) {}).error().code, ENOENT);
}

TEST(ReadRegularFile, WholeFilesWithinTheBoundAndHeadsOfAnySize) {
  TempTree t;
  fs::path f = t.root() / "f.bin";
  {
    FILE* out = std::fopen(f.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite("abcdef", 1, 6, out);
    std::fclose(out);
  }
  ASSERT_EQ(::mkfifo((t.root() / "fifo").c_str(), 0600), 0);
  t.symlink("link", f);
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(platform::read_regular_file(f, 6), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(platform::read_regular_file(f, 5).error().code, EFBIG);
  EXPECT_EQ(platform::read_regular_file_head(f, 3), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(platform::read_regular_file_head(f, 100), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  struct Case {
    const char* name;
    int err;
  };
  for (const Case& c : {Case{"fifo", EINVAL}, Case{"link", ELOOP}, Case{"missing", ENOENT}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::read_regular_file(t.root() / c.name, 100).error().code, c.err);
    EXPECT_EQ(platform::read_regular_file_head(t.root() / c.name, 100).error().code, c.err);
  }
}

TEST(RemoveTree, ModesAndRefusals) {
  struct Case {
    std::string_view name;
    RemoveMode mode;
    std::string_view target;  // what to remove, below the fixture
    int error;                // 0: removed
  };
  const Case cases[] = {
      {"file, any", RemoveMode::Any, "file", 0},
      {"file, folder only", RemoveMode::FolderOnly, "file", ENOTDIR},
      {"link to folder, folder only", RemoveMode::FolderOnly, "dirlink", ELOOP},
      {"link to folder, any: the link goes", RemoveMode::Any, "dirlink", 0},
      {"folder, non-folder only", RemoveMode::NonFolderOnly, "tree", EISDIR},
      {"folder with trailing slash", RemoveMode::FolderOnly, "tree/", 0},
      {"missing", RemoveMode::Any, "missing", ENOENT},
      {"dot-dot", RemoveMode::Any, "tree/..", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TempTree t;
    t.file("file", 3);
    t.file("tree/a/b/c", 5);
    t.file("tree/ro", 1);
    fs::permissions(t.root() / "tree/ro", fs::perms::owner_read);
    t.file("target/keep", 9);
    t.symlink("tree/a/out", t.root() / "target");
    t.symlink("dirlink", t.root() / "target");
    auto result = platform::remove_tree(t.root() / std::string(c.target), c.mode);
    if (c.error == 0) {
      EXPECT_TRUE(result);
      std::error_code ec;
      EXPECT_EQ(fs::symlink_status(t.root() / std::string(c.target), ec).type(),
                fs::file_type::not_found);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, c.error);
    }
    EXPECT_TRUE(fs::exists(t.root() / "target/keep"));
  }
  EXPECT_EQ(platform::remove_tree("/").error().code, EINVAL);
}

TEST(RemoveTree, DeepTreesUseNoStackPerLevel) {
  TempTree t;
  std::string deep = "top";
  for (int i = 0; i < 300; ++i) deep += "/d";
  t.file(deep + "/f", 1);
  ASSERT_TRUE(platform::remove_tree(t.root() / "top", RemoveMode::FolderOnly));
  EXPECT_FALSE(fs::exists(t.root() / "top"));
}

TEST(FsError, MessageCarriesTheNumber) {
  EXPECT_EQ(platform::FsError{ENOENT}.message(), "No such file or directory (os error 2)");
  // The shell's own results of a copy, move or delete (Windows) are no system error numbers:
  // they read in the shell's meaning, never as the Win32 error of the same number.
  EXPECT_EQ((platform::FsError{EIO, false, 0x71, true}.message()),
            "The source and the destination are the same file (os error 0x71)");
  EXPECT_EQ((platform::FsError{EIO, false, 0x10000, true}.message()),
            "An unspecified error occurred at the destination (os error 0x10000)");
  for (uint32_t code : {0x71u, 0x7Cu, 0x88u, 0xB7u, 0x402u, 0x10000u, 0x10074u}) {
    EXPECT_TRUE(platform::is_shell_operation_result(code)) << code;
  }
  for (uint32_t code : {2u, 5u, 32u, 0x70u, 0x77u, 0x7Bu, 0x7Fu, 0x89u, 0x401u, 1223u}) {
    EXPECT_FALSE(platform::is_shell_operation_result(code)) << code;
  }
}

}  // namespace

namespace {

// The lowest descriptor number free right now.
int lowest_free_fd() {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

TEST(RemoveTree, DeepTreesNeedOnlyAFewDescriptorsAndRunningOutIsReported) {
  TempTree t;
  std::string deep = "top";
  for (int i = 0; i < 300; ++i) deep += "/d";
  t.file(deep + "/f", 1);
  t.file("other/a/b/f", 1);
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto removed = platform::remove_tree(t.root() / "top", RemoveMode::FolderOnly);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(fs::exists(t.root() / "top"));

    // Room for the parent's descriptor only: the removal fails and says so.
    limit.rlim_cur = static_cast<rlim_t>(lowest_free_fd() + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto starved = platform::remove_tree(t.root() / "other");
    ASSERT_FALSE(starved);
    EXPECT_EQ(starved.error().code, EMFILE);
    EXPECT_TRUE(fs::exists(t.root() / "other/a/b/f"));
  });
}

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The three ways a folder tree is removed for good: the platform's removal, the permanent
// delete and the clean run. Each gives the error text, empty when the tree went.
struct Removal {
  std::string_view name;
  std::function<std::string(const fs::path&)> remove;
};

std::vector<Removal> removals() {
  return {
      {"remove_tree",
       [](const fs::path& p) {
         auto r = platform::remove_tree(p);
         return r ? std::string() : r.error().message();
       }},
      {"permanent delete",
       [](const fs::path& p) {
         FileSystemOps ops;
         FileOpResult r = delete_items(ops, {p}, Language::English);
         return r.success ? std::string() : r.text;
       }},
      {"clean run",
       [](const fs::path& p) { return clean_once({p, "tree", 1, true, true, CleanupCategory::UserTemp, std::nullopt}); }},
  };
}

// What unpacked archives and package caches leave: read-only folders (one chain deeper than
// the folders a removal holds open) and read-only files, all the user's own. Removing it
// leaves nothing behind.
TEST(RemoveTree, TheUsersOwnReadOnlyFoldersAreEmptiedAndRemoved) {
  TempTree t;
  std::vector<fs::path> read_only;
  for (const Removal& way : removals()) {
    const std::string rel = std::string(way.name) + "/t";
    const fs::path top = t.root() / rel;
    t.file(rel + "/ro/inner/f", 3);
    t.file(rel + "/ro/file", 4);
    std::string deep = rel + "/ro";
    for (int i = 0; i < 20; ++i) {
      deep += "/d";
      read_only.push_back(t.root() / deep);
    }
    t.file(deep + "/bottom", 5);
    read_only.push_back(top / "ro/inner");
    read_only.push_back(top / "ro");
    fs::permissions(top / "ro/file", fs::perms::owner_read);
  }
  if (::geteuid() == 0) give_to_nobody(t.root());
  // The deepest first, so that every folder can still be reached while modes are set.
  std::sort(read_only.begin(), read_only.end(),
            [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  for (const fs::path& folder : read_only) ASSERT_EQ(::chmod(folder.c_str(), 0555), 0) << folder;

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    become_unprivileged();
    for (const Removal& way : removals()) {
      SCOPED_TRACE(std::string(way.name));
      const fs::path top = t.root() / std::string(way.name) / "t";
      EXPECT_EQ(way.remove(top), "");
      std::error_code ec;
      EXPECT_EQ(fs::symlink_status(top, ec).type(), fs::file_type::not_found);
    }
  });
}

// Another user's read-only folder inside the user's tree is neither made writable nor
// emptied: the removal says why, what it holds stays, and the user's own read-only folder
// that must stay around it gets its mode back.
TEST(RemoveTree, AnotherUsersReadOnlyFolderIsRefusedAndKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user here";
  TempTree t;
  for (const Removal& way : removals()) {
    const std::string m = std::string(way.name) + "/m";
    t.file(m + "/mine.txt", 1);
    t.file(m + "/own_ro/x.txt", 2);
    t.dir(m + "/own_ro/theirs");
  }
  give_to_nobody(t.root());
  for (const Removal& way : removals()) {
    const fs::path m = t.root() / std::string(way.name) / "m";
    // Root's folder, read-only, with a file of root's inside.
    std::ofstream(m / "own_ro/theirs/kept") << "theirs";
    ASSERT_EQ(::chown((m / "own_ro/theirs").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((m / "own_ro/theirs").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((m / "own_ro").c_str(), 0555), 0);
  }

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    become_unprivileged();
    for (const Removal& way : removals()) {
      SCOPED_TRACE(std::string(way.name));
      const fs::path m = t.root() / std::string(way.name) / "m";
      std::string error = way.remove(m);
      std::string why = "Permission denied (os error 13)";
      // The clean run also says what went of the tree and what is left.
      if (way.name == "clean run") why += "; not completely removed: 3 B freed, 6 B left";
      EXPECT_TRUE(error.ends_with(why)) << error;
      EXPECT_FALSE(fs::exists(m / "mine.txt"));
      EXPECT_FALSE(fs::exists(m / "own_ro/x.txt"));
      std::ifstream kept(m / "own_ro/theirs/kept");
      std::string text;
      std::getline(kept, text);
      EXPECT_EQ(text, "theirs");
      EXPECT_EQ(mode_of(m / "own_ro/theirs"), 0555u);
      EXPECT_EQ(mode_of(m / "own_ro"), 0555u) << "the folder that stays keeps its mode";
    }
  });
}

TEST(OpenFileLimit, StartUpRaisesTheSoftLimitToTheHardOne) {
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [] {
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max <= 64) skip_child("the hard limit leaves nothing to raise");
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    platform::raise_open_file_limit();
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  });
}

}  // namespace
