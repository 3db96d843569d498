#include "platform/file_transfer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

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
  EXPECT_EQ(r.error().note, "") << "everything the copy made went";
  EXPECT_FALSE(fs::exists(t.root() / "dst"));
  EXPECT_EQ(read_text(t.root() / "src" / "a" / "f"), "data");
  EXPECT_TRUE(fs::exists(t.root() / "src" / "zz.sock"));
}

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
    become_unprivileged();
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

namespace {

// Makes the folder "top" below `t` with `levels` folders "d", one in the other, and in the
// deepest the file "f" holding "bottom"; returns the deepest folder's path below "top".
fs::path make_deep_top(const TempTree& t, int levels) {
  fs::path below;
  for (int i = 0; i < levels; ++i) below /= "d";
  write_text(t.dir((fs::path("top") / below).native()) / "f", "bottom");
  return below;
}

}  // namespace

TEST(CopyTree, DeepTreesNeedOnlyAFewDescriptors) {
  TempTree t;
  const fs::path below = make_deep_top(t, 300);
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto copied = platform::copy_tree(t.root() / "top", t.root() / "copy");
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(read_text(t.root() / "copy" / below / "f"), "bottom");
  });
}

// A copy that runs out of descriptors part-way, wherever that happens (before or after it made
// a folder, while it writes a file, in its first steps), removes everything it made and has
// nothing left to tell: each limit of a sweep stops it at another point.
TEST(CopyTree, RunningOutOfDescriptorsAnywhereLeavesNothing) {
  TempTree t;
  const fs::path below = make_deep_top(t, 6);
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    const int first_free = ::dup(0);
    ASSERT_GE(first_free, 0);
    ::close(first_free);
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t own = limit.rlim_cur;
    int failures = 0;
    bool last_copied = false;
    for (int more = 1; more <= 40; ++more) {
      SCOPED_TRACE(more);
      const fs::path target = t.root() / ("copy" + std::to_string(more));
      limit.rlim_cur = static_cast<rlim_t>(first_free + more);
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
      auto copied = platform::copy_tree(t.root() / "top", target);
      limit.rlim_cur = own;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
      last_copied = copied.has_value();
      if (copied) {
        EXPECT_EQ(read_text(target / below / "f"), "bottom");
        continue;
      }
      ++failures;
      EXPECT_EQ(copied.error().code, EMFILE);
      EXPECT_EQ(copied.error().note, "");
      std::error_code ec;
      EXPECT_EQ(fs::symlink_status(target, ec).type(), fs::file_type::not_found);
    }
    EXPECT_GT(failures, 1);
    EXPECT_TRUE(last_copied) << "the sweep ends where the copy has descriptors enough";
  });
}

namespace {

constexpr uid_t OTHER_USER = NOBODY;
constexpr gid_t OTHER_GROUP = NOBODY;

// An item's owner, group and mode bits (07777), the item itself, never a link's target.
struct Ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Ownership&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ownership& o) {
  return out << o.uid << ":" << o.gid << " 0" << std::oct << o.mode << std::dec;
}

Ownership ownership_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// One source of the set-ID cases: a file or a folder with its owner, group and mode, made under
// `root` with mode bits set after the owner (chown clears set-ID bits).
struct SetIdSource {
  std::string_view name;
  bool folder;
  Ownership source;
};

void make_source(const fs::path& at, const SetIdSource& c) {
  if (c.folder) {
    fs::create_directories(at);
    write_text(at / "inside", "inner");
    ASSERT_EQ(::chown((at / "inside").c_str(), c.source.uid, c.source.gid), 0);
  } else {
    write_text(at, "#!/bin/sh\n");
  }
  ASSERT_EQ(::chown(at.c_str(), c.source.uid, c.source.gid), 0);
  ASSERT_EQ(::chmod(at.c_str(), c.source.mode), 0);
}

const SetIdSource SET_ID_SOURCES[] = {
    {"another user's setuid program", false, {OTHER_USER, OTHER_GROUP, 04755}},
    {"another user's setuid and setgid program", false, {OTHER_USER, OTHER_GROUP, 06755}},
    {"root's own setuid program", false, {0, 0, 04755}},
    {"another user's set-group-ID folder", true, {OTHER_USER, OTHER_GROUP, 02775}},
    {"a set-group-ID folder of root's group", true, {OTHER_USER, 0, 02775}},
    {"another user's sticky folder", true, {OTHER_USER, OTHER_GROUP, 01777}},
    {"another user's plain file", false, {OTHER_USER, OTHER_GROUP, 0640}},
};

}  // namespace

// Run as root, a copy is root's own: it never becomes a setuid or setgid program of root's. A
// folder keeps its set-group-ID bit only where its group is the same; sticky and plain bits
// stay.
TEST(CopyTree, ACopyKeepsNoSetIdBitOfAnOwnerOrGroupItDoesNotKeep) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's files";
  TempTree t;
  for (const SetIdSource& c : SET_ID_SOURCES) {
    SCOPED_TRACE(std::string(c.name));
    const fs::path source = t.root() / "src" / c.name;
    fs::create_directories(source.parent_path());
    make_source(source, c);
    const fs::path copy = t.root() / "copy" / c.name;
    fs::create_directories(copy.parent_path());
    ASSERT_TRUE(platform::copy_tree(source, copy, platform::TransferKind::Copy));
    mode_t dropped = c.source.mode & ~(S_ISUID | S_ISGID);
    if (c.folder && c.source.gid == 0) dropped |= c.source.mode & S_ISGID;
    EXPECT_EQ(ownership_of(copy), (Ownership{0, 0, dropped}));
    if (c.folder) {
      EXPECT_EQ(ownership_of(copy / "inside").uid, 0u);
    }
    EXPECT_EQ(ownership_of(source), c.source) << "the source is left alone";
  }
}

// A move to another file system (a tmpfs in a private mount namespace) copies and deletes; run
// as root it keeps every owner and group, so the set-ID bits stay with whom they belong to, as
// a rename would keep them. A link keeps its owner too.
TEST(PasteMove, AMoveToAnotherFileSystemKeepsOwnersGroupsAndTheirSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make and keep another user's files";
  TempTree t;
  const fs::path dest = t.dir("dest");
  std::vector<fs::path> sources;
  for (const SetIdSource& c : SET_ID_SOURCES) {
    sources.push_back(t.root() / "src" / c.name);
    fs::create_directories(sources.back().parent_path());
    make_source(sources.back(), c);
  }
  const fs::path link = t.symlink("src/their link", "/somewhere");
  ASSERT_EQ(::lchown(link.c_str(), OTHER_USER, OTHER_GROUP), 0);
  sources.push_back(link);

  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", dest.c_str(), "tmpfs", 0, "size=16m") != 0) {
      skip_child(std::string("no second file system here: tmpfs mount: ") + std::strerror(errno));
    }
    FakeFileSystemOps ops;
    FileOpResult moved = paste_items(ops, sources, dest, true, Language::English);
    EXPECT_TRUE(moved.success) << moved.text;
    for (const SetIdSource& c : SET_ID_SOURCES) {
      SCOPED_TRACE(std::string(c.name));
      EXPECT_EQ(ownership_of(dest / c.name), c.source);
      if (c.folder) {
        EXPECT_EQ(ownership_of(dest / c.name / "inside").uid, c.source.uid);
      }
      EXPECT_FALSE(fs::exists(t.root() / "src" / c.name)) << "moved, not copied";
    }
    Ownership moved_link = ownership_of(dest / "their link");
    EXPECT_EQ(moved_link.uid, OTHER_USER);
    EXPECT_EQ(moved_link.gid, OTHER_GROUP);
  });
}

// A user may move another user's program that lies in a folder of their own, but cannot give the
// copy to its owner: it becomes the mover's and loses its setuid bit. The group, of which the
// mover is a member, is kept, and with it the setgid bit.
TEST(PasteMove, AnUnprivilegedMoveDropsTheSetIdBitOfAnOwnerItCouldNotKeep) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's files";
  constexpr uid_t PROGRAM_OWNER = 4321;
  constexpr gid_t SHARED_GROUP = 4242;
  TempTree t;
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  const fs::path mine = t.dir("mine");
  ASSERT_EQ(::chown(mine.c_str(), OTHER_USER, OTHER_GROUP), 0);
  const fs::path program = mine / "program";
  write_text(program, "#!/bin/sh\n");
  ASSERT_EQ(::chown(program.c_str(), PROGRAM_OWNER, SHARED_GROUP), 0);
  ASSERT_EQ(::chmod(program.c_str(), 06755), 0);
  const fs::path dest = t.dir("dest");

  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", dest.c_str(), "tmpfs", 0, "size=16m,mode=1777") != 0) {
      skip_child(std::string("no second file system here: tmpfs mount: ") + std::strerror(errno));
    }
    const gid_t groups[] = {SHARED_GROUP};
    if (::setgroups(1, groups) != 0 || ::setgid(OTHER_GROUP) != 0 || ::setuid(OTHER_USER) != 0) {
      skip_child(std::string("cannot drop to an unprivileged user: ") + std::strerror(errno));
    }
    FakeFileSystemOps ops;
    FileOpResult moved = paste_items(ops, {program}, dest, true, Language::English);
    EXPECT_TRUE(moved.success) << moved.text;
    EXPECT_EQ(ownership_of(dest / "program"), (Ownership{OTHER_USER, SHARED_GROUP, 02755}));
    EXPECT_FALSE(fs::exists(program));
  });
}

namespace {

// Every entry below `root` (links not followed), by path relative to it.
std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Mounts a small tmpfs on `area`, so that a copy that did walk into its own output ends soon.
// Only in a child with a mount namespace of its own; the child is skipped where it is refused.
void mount_small_tmpfs(const fs::path& area) {
  if (::mount("tmpfs", area.c_str(), "tmpfs", 0, "size=4m,nr_inodes=4000") != 0) {
    skip_child(std::string("no tmpfs here: ") + std::strerror(errno));
  }
}

// The folder pasted: `area`/loop/A, with SUB and a file in it.
fs::path make_pasted_folder(const fs::path& area) {
  const fs::path a = area / "loop" / "A";
  fs::create_directories(a / "SUB");
  write_text(a / "f.txt", "data");
  return a;
}

// A spelling of a destination that leads into the pasted folder.
struct IntoItself {
  const char* name;
  fs::path dest;
};

// The folder `a` (made by make_pasted_folder) pasted, copied or moved, to each spelling is
// refused as the plain spelling is, and nothing is made; the copy itself to `copy_dest`, a
// spelling of a new folder inside `a`, refuses before it makes anything.
void expect_never_pasted_into_itself(const fs::path& a, const std::vector<IntoItself>& spellings,
                                     const fs::path& copy_dest) {
  const fs::path loop = a.parent_path();
  const std::set<std::string> before = tree_of(loop);
  FileSystemOps ops;
  const FileOpResult refused = paste_items(ops, {a}, a / "SUB", false, Language::English);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.text, isolate_path_names(display_path(a)) + ": Invalid argument (os error 22)");
  for (const IntoItself& c : spellings) {
    SCOPED_TRACE(c.name);
    auto within = platform::lies_within(c.dest, a);
    ASSERT_TRUE(within) << within.error().message();
    EXPECT_TRUE(*within);
  }
  for (bool move : {false, true}) {
    for (const IntoItself& c : spellings) {
      SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
      const FileOpResult r = paste_items(ops, {a}, c.dest, move, Language::English);
      EXPECT_FALSE(r.success);
      EXPECT_EQ(r.text, refused.text);
      EXPECT_EQ(tree_of(loop), before) << "nothing was made";
    }
  }
  auto copied = platform::copy_tree(a, copy_dest);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, EINVAL);
  EXPECT_EQ(tree_of(loop), before);
}

}  // namespace

// A folder is never pasted into itself through a link to it or to a folder above it. Links need
// no privilege: this runs on every machine, on a small tmpfs where a test may mount one.
TEST(PasteItems, NeverIntoItselfThroughALink) {
  TempTree t;
  const fs::path area = t.dir("area");
  auto check = [&] {
    const fs::path a = make_pasted_folder(area);
    fs::create_symlink(area / "loop", area / "link");
    fs::create_symlink(a / "SUB", area / "link_sub");
    expect_never_pasted_into_itself(a,
                                    {{"a link to a folder above", area / "link" / "A" / "SUB"},
                                     {"a link to the subfolder", area / "link_sub"}},
                                    area / "link_sub" / "A");
    EXPECT_EQ(platform::lies_within(area / "link", a), false) << "the folder above lies outside";
    // Spellings that do not lead into the folder still paste.
    FileSystemOps ops;
    EXPECT_EQ(paste_items(ops, {a / "SUB"}, area / "link", false, Language::English).text, "Copied 1 items");
    EXPECT_TRUE(fs::is_directory(area / "loop" / "SUB"));
  };
  ChildRun run = run_in_child(ChildSetup::MountNamespace, [&] {
    mount_small_tmpfs(area);
    check();
  });
  if (run.skipped) run = run_in_child(ChildSetup::Plain, check);
  EXPECT_TRUE(run.passed) << run.reason;
}

// Nor through a bind mount of the folder or of one below or above it. Skipped where the machine
// refuses a test its mounts.
TEST(PasteItems, NeverIntoItselfThroughABindMount) {
  TempTree t;
  const fs::path area = t.dir("area");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    mount_small_tmpfs(area);
    const fs::path a = make_pasted_folder(area);
    fs::create_directories(area / "mnt_sub");
    fs::create_directories(area / "mnt_loop");
    if (::mount((a / "SUB").c_str(), (area / "mnt_sub").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount((area / "loop").c_str(), (area / "mnt_loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      skip_child(std::string("bind mounts are refused here: ") + std::strerror(errno));
    }
    expect_never_pasted_into_itself(a,
                                    {{"a bind mount of the subfolder", area / "mnt_sub"},
                                     {"a bind mount of a folder above", area / "mnt_loop" / "A" / "SUB"},
                                     {"the folder itself, bound", area / "mnt_loop" / "A"}},
                                    area / "mnt_sub" / "A");
  });
}
