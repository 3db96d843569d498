// A copy knows its own items by more than a number the file system hands out again: a file saved
// where the copy's was, under its freed inode number, is no item of the copy's; and a folder put
// in place of one of the copy's keeps its mode.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_ops/fake_file_system_ops.h"
#include "platform/copy_cleanup.h"
#include "platform/file_transfer.h"
#include "platform/linux/item_stamp.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& path) { return isolate_path_names(display_path(path)); }

ino_t inode_of(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

platform::ItemStamp stamp(ino_t ino, std::optional<long> birth_ns, std::optional<uint32_t> generation) {
  platform::ItemStamp s{{1, ino}, std::nullopt, generation};
  if (birth_ns) s.birth = timespec{100, *birth_ns};
  return s;
}

}  // namespace

// Where the reused number cannot be made to happen, the comparison itself: a number alone never
// makes an item the copy's own once the file system told more about it.
TEST(CopyIdentity, AReusedNumberIsNoItemOfTheCopys) {
  platform::MadeItems<platform::ItemStamp> made;
  made.add(stamp(7, 1, 11));
  made.add(stamp(8, 2, std::nullopt));
  made.add(stamp(9, std::nullopt, std::nullopt));
  made.add(stamp(8, 5, std::nullopt));  // the number 8 given to the copy twice in turn
  made.seal();
  struct Case {
    const char* name;
    platform::ItemStamp now;
    bool contained;
  };
  const Case cases[] = {
      {"the very item", stamp(7, 1, 11), true},
      {"another birth time", stamp(7, 2, 11), false},
      {"another generation, the same coarse birth time", stamp(7, 1, 12), false},
      {"a generation that could not be read now", stamp(7, 1, std::nullopt), true},
      {"either item made under one number", stamp(8, 5, std::nullopt), true},
      {"a third item under that number", stamp(8, 6, std::nullopt), false},
      {"a file system that tells no birth time", stamp(9, std::nullopt, std::nullopt), true},
      {"a number never made", stamp(10, 1, 11), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(made.contains(c.now), c.contained);
  }
  EXPECT_TRUE(made.is_top(stamp(7, 1, 11)));
  EXPECT_FALSE(made.is_top(stamp(7, 3, 11)));
}

// On ext4, which gives a freed inode number to the next new file at once: a file the copy made is
// deleted and the user's own saved in its place before the copy fails. The clean-up keeps it and
// names it. Needs a loop-mounted ext4 image in a private mount namespace.
TEST(CopyIdentity, AFileSavedUnderAFreedNumberOnExt4Stays) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
  TempTree t;
  const fs::path image = t.root() / "ext4.img";
  const fs::path mnt = t.dir("mnt");
  write_text(t.dir("src") / "f", "copied");
  write_text(t.root() / "src" / "g", "copied");
  write_text(t.root() / "src" / "h", "copied");
  write_text(image, "");
  fs::resize_file(image, 4 << 20);
  const std::string mkfs = "mkfs.ext4 -q -F " + image.native() + " >/dev/null 2>&1";
  if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "no mkfs.ext4 here";
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    const std::string mount = "mount -o loop " + image.native() + " " + mnt.native() + " >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) skip_child("no loop mount of an ext4 image here");
    const fs::path target = mnt / "copy";
    const fs::path mine = target / "mine.txt";
    int steps = 0;
    bool reused = false;
    auto hook = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
      (void)item;
      if (++steps < 2) return {};
      // The copy's first file is made: the user deletes it and saves their own.
      fs::path made;
      for (const auto& e : fs::directory_iterator(target)) made = e.path();
      const ino_t freed = inode_of(made);
      fs::remove(made);
      write_text(mine, "mine");
      reused = inode_of(mine) == freed;
      return std::unexpected(platform::FsError{EIO});
    };
    auto copied = platform::copy_tree(t.root() / "src", target, platform::TransferKind::Copy, hook);
    ASSERT_FALSE(copied);
    if (!reused) skip_child("this ext4 gave the saved file another inode number");
    EXPECT_EQ(read_text(mine), "mine") << "the user's file stays";
    EXPECT_EQ(copied.error().note, "The half-made copy at " + shown(target) +
                                       " was removed but for items the copy did not make, left with the "
                                       "folders holding them: " + shown(mine));
    ::umount2(mnt.c_str(), MNT_DETACH);
  });
}

// A read-only folder's mode is applied once the copy is complete, by identity: a folder put in
// place of the copy's own (moved away meanwhile) keeps its mode.
TEST(CopyIdentity, DeferredModesGoOnlyToTheCopysOwnFolders) {
  TempTree t;
  write_text(t.dir("src/ro") / "f", "x");
  ASSERT_EQ(::chmod((t.root() / "src" / "ro").c_str(), 0555), 0);
  const fs::path target = t.root() / "copy";
  auto hook = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
    if (item == fs::path("ro") / "f") {
      fs::rename(target / "ro", t.root() / "moved-ro");
      fs::create_directory(target / "ro");
      ::chmod((target / "ro").c_str(), 0750);
    }
    return {};
  };
  auto copied = platform::copy_tree(t.root() / "src", target, platform::TransferKind::Copy, hook);
  EXPECT_TRUE(copied) << copied.error().message();
  struct stat st;
  ASSERT_EQ(::stat((target / "ro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u) << "the folder put there is not the copy's";
  EXPECT_EQ(read_text(t.root() / "moved-ro" / "f"), "x");
  ::chmod((t.root() / "src" / "ro").c_str(), 0755);
  ::chmod((t.root() / "moved-ro").c_str(), 0755);
}
