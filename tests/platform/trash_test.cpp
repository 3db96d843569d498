/*
 * Tests the trash layer. move_to_trash puts an item into a data home's Trash folder, or into a
 * per-file-system Trash when the item lies on another mount, and writes a .trashinfo record for
 * each item. empty_recycle_bin clears items, records and helper entries. mount_of, MountLookup and
 * recycle_bin_supported_by decide whether an item can go to a bin at all. recycle_items drives a
 * batch and collects one message per failure. Tests that mount tmpfs or drop privileges run in a
 * child process, in its own mount namespace where needed, and skip when the system refuses.
 * Elsewhere, FakeFileSystemOps marks chosen items as FAT or read-only.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "platform/mount_lookup.h"
#include "platform/mounts.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/text.h"

namespace fs = std::filesystem;

TEST(Trash, MovesItemsIntoTheTrashOfTheGivenDataHomeWithTheirRecords) {
  TempTree t;
  auto data_home = t.dir("data");
  write_text(t.dir("docs") / "a b.txt", "first");
  write_text(t.dir("docs/sub") / "x", "folder content");

  // The data home is passed explicitly, so every test works in its own temporary Trash.
  ASSERT_TRUE(platform::move_to_trash(t.root() / "docs" / "a b.txt", data_home));
  ASSERT_TRUE(platform::move_to_trash(t.root() / "docs" / "sub", data_home));
  EXPECT_FALSE(fs::exists(t.root() / "docs" / "a b.txt"));
  EXPECT_FALSE(fs::exists(t.root() / "docs" / "sub"));

  auto trash = data_home / "Trash";
  EXPECT_EQ(read_text(trash / "files" / "a b.txt"), "first");
  // A folder moves whole, its content intact under files/.
  EXPECT_EQ(read_text(trash / "files" / "sub" / "x"), "folder content");
  std::string info = read_text(trash / "info" / "a b.txt.trashinfo");
  // The recorded path is absolute, built from the tree root with its links resolved, and its space
  // is percent-encoded as %20.
  std::string expected_path = fs::canonical(t.root()).string() + "/docs/a%20b.txt";
  // The record must have exactly three lines: the header, Path, and a DeletionDate of the form
  // YYYY-MM-DDTHH:MM:SS with no zone or fraction.
  std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m, shape)) << info;
  EXPECT_EQ(m[1].str(), expected_path);
  // The Trash folder is created with owner-only permissions, 0700.
  EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Trash, ASecondItemOfTheSameNameNeverReplacesTheFirst) {
  TempTree t;
  auto data_home = t.dir("data");
  write_text(t.dir("one") / "same.txt", "1");
  write_text(t.dir("two") / "same.txt", "2");
  ASSERT_TRUE(platform::move_to_trash(t.root() / "one" / "same.txt", data_home));
  ASSERT_TRUE(platform::move_to_trash(t.root() / "two" / "same.txt", data_home));
  auto files = data_home / "Trash" / "files";
  EXPECT_EQ(read_text(files / "same.txt"), "1");
  // The second item gets ".2" appended to its name and its record follows that name, so neither
  // item nor record overwrites the first.
  EXPECT_EQ(read_text(files / "same.txt.2"), "2");
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "info" / "same.txt.2.trashinfo"));
}

TEST(Trash, RefusesMissingItemsAndTheTrashItself) {
  TempTree t;
  auto data_home = t.dir("data");
  auto missing = platform::move_to_trash(t.root() / "nothing", data_home);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  write_text(t.root() / "f", "x");
  // Trashing f and g first creates the Trash, its files and info folders, and a record, so each of
  // these exists to be refused below.
  ASSERT_TRUE(platform::move_to_trash(t.root() / "f", data_home));
  write_text(t.root() / "g", "y");
  ASSERT_TRUE(platform::move_to_trash(t.root() / "g", data_home));
  // The Trash's own folders and records: trashing them would move the restore records away.
  auto trash = data_home / "Trash";
  // Each path is the Trash, its data home, one of its folders, an item in it or a record; every
  // one must fail with EINVAL and move nothing.
  for (auto item : {trash, data_home, trash / "files", trash / "info", trash / "files" / "g",
                    trash / "info" / "g.trashinfo"}) {
    SCOPED_TRACE(item.string());
    auto r = platform::move_to_trash(item, data_home);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EINVAL);
  }
  // The earlier items and g's record are still in place after all the refused attempts.
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "files" / "f"));
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "files" / "g"));
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "info" / "g.trashinfo"));
}

TEST(Trash, ASharedTrashIsUsedOnlyThroughTheUsersOwnRealFolder) {
  TempTree t;
  auto data_home = t.dir("data");
  auto disk = t.dir("disk");
  auto elsewhere = t.dir("elsewhere");
  // A private mount namespace lets the child mount tmpfs on disk without touching the host's
  // mounts.
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    // Per-user Trash names use the effective uid, as in ".Trash-<uid>" and ".Trash/<uid>".
    const std::string uid = std::to_string(::geteuid());
    const fs::path shared = disk / ".Trash";
    struct Case {
      std::string_view name;
      std::function<void()> prepare;  // on the fresh second file system
      fs::path used;                  // the Trash folder the item must land in
    };
    // The case that needs another user comes last: where there is none, the others have run.
    const Case cases[] = {
        {"no shared Trash", [] {}, disk / (".Trash-" + uid)},
        {"own folder in the shared Trash",
         [&] {
           fs::create_directory(shared);
           // Mode 01777 makes the shared .Trash world-writable with the sticky bit set; with a
           // real uid folder inside, that folder is the one used.
           ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
           fs::create_directory(shared / uid);
         },
         shared / uid},
        {"a link in the shared Trash",
         [&] {
           fs::create_directory(shared);
           ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
           // The uid entry is a link to a folder outside the mount; the item must go to
           // .Trash-<uid> instead, and elsewhere must stay empty.
           fs::create_directory_symlink(elsewhere, shared / uid);
         },
         disk / (".Trash-" + uid)},
        {"another user's folder in the shared Trash",
         [&] {
           fs::create_directory(shared);
           ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
           fs::create_directory(shared / uid);
           // Changing the owner to uid 65534 needs privilege; when the chown fails the child
           // skips, which is why this case runs last.
           if (::chown((shared / uid).c_str(), 65534, 65534) != 0) {
             skip_child("no other user to own a folder here");
           }
         },
         disk / (".Trash-" + uid)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name));
      // A fresh tmpfs for each case gives every case an empty file system.
      if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
        skip_child(std::string("tmpfs mounts are refused here: ") + std::strerror(errno));
      }
      c.prepare();
      write_text(disk / "doc.txt", "doc");
      auto moved = platform::move_to_trash(disk / "doc.txt", data_home);
      ASSERT_TRUE(moved) << moved.error().message();
      // Finding the item under c.used shows which Trash was chosen.
      EXPECT_EQ(read_text(c.used / "files" / "doc.txt"), "doc");
      EXPECT_TRUE(fs::exists(c.used / "info" / "doc.txt.trashinfo"));
      // Whenever the shared uid folder was not the one chosen, nothing may have been created
      // inside it.
      if (c.used != shared / uid) {
        EXPECT_FALSE(fs::exists(shared / uid / "files")) << "nothing goes into a foreign folder";
      }
      EXPECT_TRUE(fs::is_empty(elsewhere));
      // The detached unmount clears the way for the next case's fresh mount.
      ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    }
  });
}

// An item past the system's path limit on a file system other than the data home's goes to
// that file system's Trash: its mount is the one of the folder it was reached from, since the
// way down enters no other mount.
TEST(Trash, AnItemPastThePathLimitOnAnotherFileSystemGoesToItsTrash) {
  TempTree t;
  auto data_home = t.dir("data");
  auto disk = t.dir("disk");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
      skip_child(std::string("tmpfs mounts are refused here: ") + std::strerror(errno));
    }
    // Twenty-five levels of 200-byte names push the full path past PATH_MAX, as the check below
    // asserts.
    const std::string level(200, 'l');
    fs::path item = disk;
    // The chain is built with mkdirat and openat relative to an open folder, because no call would
    // accept the whole path.
    int dir = ::open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < 25; ++i) {
      ASSERT_EQ(::mkdirat(dir, level.c_str(), 0755), 0);
      int next = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      ASSERT_GE(next, 0);
      dir = next;
      item /= level;
    }
    int file = ::openat(dir, "doc.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "doc", 3), 3);
    ::close(file);
    item /= "doc.txt";
    ASSERT_GT(item.native().size(), static_cast<size_t>(PATH_MAX));

    // The third argument is the folder the item was reached from; that folder's mount decides
    // which Trash is used, since the long path itself cannot be resolved.
    auto moved = platform::move_to_trash(item, data_home, disk);
    ASSERT_TRUE(moved) << moved.error().message();
    fs::path used = disk / (".Trash-" + std::to_string(::geteuid()));
    EXPECT_EQ(read_text(used / "files" / "doc.txt"), "doc");
    EXPECT_TRUE(fs::exists(used / "info" / "doc.txt.trashinfo"));
    struct stat st;
    // fstatat, relative to the still-open deepest folder, shows that doc.txt is no longer there.
    EXPECT_NE(::fstatat(dir, "doc.txt", &st, AT_SYMLINK_NOFOLLOW), 0) << "the item left its folder";
    ::close(dir);
    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
  });
}

// Emptying a Trash as a user who cannot remove everything in it (a folder of root's that was
// trashed there): every item that goes takes its record with it, the one that cannot go
// keeps its record and all of its files, so it stays whole and restorable. An item without a
// record and a record without an item go too.
TEST(EmptyRecycleBin, AnItemThatCannotGoKeepsItsRecordAndEverythingElseGoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can put a folder of root's in a user's Trash";
  TempTree t;
  const fs::path trash = t.dir("data/Trash");
  // expunged and directorysizes are helper entries of the Trash; emptying must clear them as well.
  for (const char* sub : {"files", "info", "expunged"}) t.dir(std::string("data/Trash/") + sub);
  auto record = [&](const std::string& item) {
    write_text(trash / "info" / (item + ".trashinfo"), "[Trash Info]\nPath=/home/u/" + item + "\n");
  };
  write_text(trash / "files" / "doc.txt", "doc");
  record("doc.txt");
  write_text(t.dir("data/Trash/files/album") / "photo", "photo");
  record("album");
  // orphan has no record and vanished has a record but no item; emptying must remove both.
  write_text(trash / "files" / "orphan", "no record");
  record("vanished");
  write_text(trash / "expunged" / "half", "x");
  write_text(trash / "directorysizes", "1 2 album\n");
  record("locked");
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  give_to_nobody(t.root() / "data");
  // Root's folder, trashed into the user's Trash: readable, but nothing in it can be removed.
  const fs::path locked = t.dir("data/Trash/files/locked");
  write_text(t.dir("data/Trash/files/locked/inner") / "kept", std::string(2222, 'k'));

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    // Only the child gives up root; the parent keeps it so it can inspect what remains.
    become_unprivileged();
    auto emptied = platform::empty_recycle_bin(trash);
    // The call reports failure with EACCES as a whole, yet the checks below show it still removed
    // everything it could.
    ASSERT_FALSE(emptied) << "the locked folder could not go";
    EXPECT_EQ(emptied.error().code, EACCES);
  });
  EXPECT_EQ(read_text(locked / "inner" / "kept"), std::string(2222, 'k'));
  EXPECT_TRUE(fs::exists(trash / "info" / "locked.trashinfo")) << "the entry stays whole";
  std::vector<std::string> files_left, records_left;
  for (const auto& e : fs::directory_iterator(trash / "files")) files_left.push_back(e.path().filename());
  for (const auto& e : fs::directory_iterator(trash / "info")) records_left.push_back(e.path().filename());
  // Only locked and its record remain, so the entry stays whole and can be restored.
  EXPECT_EQ(files_left, std::vector<std::string>{"locked"});
  EXPECT_EQ(records_left, std::vector<std::string>{"locked.trashinfo"});
  EXPECT_TRUE(fs::is_empty(trash / "expunged"));
  EXPECT_FALSE(fs::exists(trash / "directorysizes"));
}

TEST(RecycleBin, SupportedByTheFileSystemType) {
  struct Case {
    const char* fs_type;
    bool read_only;
    bool supported;
  };
  // A read-only mount is refused even for ext4; vfat, msdos, exfat, iso9660 and udf are refused,
  // while ext4, btrfs, xfs, ntfs3 and fuseblk are accepted.
  const Case cases[] = {
      {"ext4", false, true},    {"btrfs", false, true},   {"xfs", false, true},
      {"ntfs3", false, true},   {"fuseblk", false, true}, {"vfat", false, false},
      {"msdos", false, false},  {"exfat", false, false},  {"iso9660", false, false},
      {"udf", false, false},    {"ext4", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fs_type) + (c.read_only ? " ro" : " rw"));
    EXPECT_EQ(recycle_bin_supported_by(c.fs_type, c.read_only), c.supported);
  }
}

TEST(RecycleBin, AsksTheMountOfTheItemAndAssumesABinWhenItCannotTell) {
  TempTree t;
  auto file = t.file("f", 1);
  // A file's mount has a non-empty type and the same mount point as its folder.
  auto mount = platform::mount_of(file);
  ASSERT_TRUE(mount);
  EXPECT_FALSE(mount->fs_type.empty());
  EXPECT_EQ(mount->mount_point, platform::mount_of(t.root())->mount_point);
  auto proc = platform::mount_of("/proc/self/status");
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->fs_type, "proc");
  // A path whose folder does not exist yields no mount.
  EXPECT_FALSE(platform::mount_of(t.root() / "missing" / "deeper"));
  // The item's folder is resolved through its links: a link into /proc lies on the tree's file
  // system, what it leads to on proc.
  auto link = t.symlink("to_proc", "/proc/self");
  // The link itself is looked up through its own folder, which is on the tree's mount; a path
  // through the link lands on proc.
  EXPECT_EQ(platform::mount_of(link)->mount_point, mount->mount_point);
  EXPECT_EQ(platform::mount_of(link / "status")->fs_type, "proc");
  // A folder close to the system's path limit, a name every two bytes, is found on the tree's
  // mount; a path past the limit resolves to nothing, as no call takes it whole.
  OpenFolder folder(t.root());
  std::filesystem::path deep = t.root();
  // Each step adds "/d", two bytes, and stops somewhat below PATH_MAX; OpenFolder creates each
  // folder relative to the previous one.
  while (deep.native().size() + 2 < PATH_MAX - 8) {
    folder = folder.make_folder("d");
    deep /= "d";
  }
  folder.make_file("f", 1);
  ASSERT_TRUE(platform::mount_of(deep / "f"));
  EXPECT_EQ(platform::mount_of(deep / "f")->mount_point, mount->mount_point);
  std::filesystem::path past = deep;
  while (past.native().size() < PATH_MAX) past /= "d";
  EXPECT_FALSE(platform::mount_of(past / "f"));

  FakeFileSystemOps ops;
  ops.fat_items = {file};
  // The fake reports this file as on FAT, so it has no bin.
  EXPECT_FALSE(supports_recycle_bin(ops, file));
  // A path that cannot be checked counts as supported.
  EXPECT_TRUE(supports_recycle_bin(ops, t.root() / "missing" / "deeper"));
}

TEST(RecycleBin, OneCheckAnswersEachItemOfABatchByItsOwnMount) {
  // A read-only mount on a folder beside ordinary items: the items of one folder need not share
  // its mount, and a check that keeps what it read per folder must still tell them apart.
  TempTree t;
  const fs::path data_home = t.dir("data");
  const fs::path plain = t.file("a", 1);
  const fs::path beside = t.file("b", 1);
  // The path is made canonical so that it compares equal to the mount point the lookup reports.
  const fs::path disc = fs::canonical(t.dir("disc"));
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", disc.c_str(), "tmpfs", 0, "size=1m") != 0) {
      skip_child(std::string("no second file system here: tmpfs mount: ") + std::strerror(errno));
    }
    write_text(disc / "f", "on the disc");
    // Remounting read-only after writing f leaves f on a read-only mount.
    if (::mount(nullptr, disc.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      skip_child(std::string("no read-only remount here: ") + std::strerror(errno));
    }
    struct Case {
      const char* name;
      fs::path item;
      bool supported;
    };
    // Items of the same folder are interleaved with the mount point, and disc is asked again after
    // another folder, so a check that caches per folder must still tell disc apart from its
    // neighbours.
    const Case cases[] = {
        {"a file of the temporary folder", plain, true},
        {"the mount point, named in that same folder", disc, false},
        {"a file on the read-only mount", disc / "f", false},
        {"a file beside the mount point, after it", beside, true},
        {"a folder of another mount", "/proc/self", true},
        {"the mount point again, after another folder", disc, false},
    };
    FileSystemOps ops(data_home);
    // One RecycleBinCheck is reused across every case, while supports_recycle_bin asks afresh each
    // time; the two must agree on each item.
    RecycleBinCheck check(ops);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(check.supports(c.item), c.supported);
      EXPECT_EQ(supports_recycle_bin(ops, c.item), c.supported) << "as asked alone";
    }

    platform::MountLookup lookup;
    auto on_disc = lookup.mount_of(disc / "f");
    ASSERT_TRUE(on_disc);
    EXPECT_EQ(on_disc->mount_point, disc);
    EXPECT_EQ(on_disc->fs_type, "tmpfs");
    EXPECT_TRUE(on_disc->read_only);
    auto of_plain = lookup.mount_of(plain);
    ASSERT_TRUE(of_plain);
    EXPECT_EQ(of_plain->mount_point, platform::mount_of(t.root())->mount_point);
    EXPECT_FALSE(of_plain->read_only);
    EXPECT_EQ(lookup.mount_of("/proc/self/status")->fs_type, "proc");
    EXPECT_FALSE(lookup.mount_of(t.root() / "missing" / "deeper"));
    // Earlier lookups, including the one that failed, do not change the answer for disc.
    EXPECT_EQ(lookup.mount_of(disc)->mount_point, disc) << "a folder that failed before changes nothing";

    // The recycle asks one check for all its items: the read-only item fails in the system's
    // words, the others go.
    RecycleOutcome out = recycle_items(ops, {plain, disc / "f", beside}, Language::English);
    // Of the three items, the one on the read-only mount fails with the system's message and the
    // other two are moved.
    EXPECT_EQ(out.moved, 2u);
    EXPECT_EQ(out.failures,
              std::vector<std::string>{isolate_path_names((disc / "f").string()) + ": Read-only file system (os error 30)"});
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(fs::exists(disc / "f"));
  });
}

TEST(RecycleBin, RecycleItemsGoesOnPastItemsWithoutABin) {
  TempTree t;
  auto data_home = t.dir("data");
  auto a = t.file("a", 1);
  auto b = t.file("b", 1);
  auto c = t.file("c", 1);
  auto d = t.file("d", 1);
  FakeFileSystemOps ops(data_home);
  ops.fat_items = {b};
  ops.read_only_items = {d};
  // b is marked FAT, d read-only and "gone" does not exist; failures keep the items' order, and
  // the batch goes on to move a and c.
  RecycleOutcome out = recycle_items(ops, {a, b, c, d, t.root() / "gone"}, Language::English);
  EXPECT_EQ(out.moved, 2u);
  ASSERT_EQ(out.failures.size(), 3u);
  EXPECT_EQ(out.failures[0],
            isolate_path_names(b.string()) +
                ": This drive is FAT32/exFAT and does not support the Recycle Bin. Use permanent "
                "delete instead.");
  // A read-only item reports the system's error rather than the FAT text.
  EXPECT_EQ(out.failures[1], isolate_path_names(d.string()) + ": Read-only file system (os error 30)")
      << "not the FAT32 text";
  EXPECT_EQ(out.failures[2],
            isolate_path_names((t.root() / "gone").string()) + ": No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(d));
  EXPECT_TRUE(fs::exists(b));
  // a and c land in the Trash of the data home passed to the fake.
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "files" / "a"));
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "files" / "c"));
}
