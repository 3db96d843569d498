/*
 * Tests for the Linux platform layer, each building what it needs with TempTree or reading the
 * running system. They check errno-to-HRESULT mapping, directory listing by path and by an opened
 * folder, refusal of links below an open folder, skipping of mount points, parsing of mountinfo
 * text, and the listed volumes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/mountinfo.h"
#include "platform/platform.h"
#include "support/temp_tree.h"

TEST(Hresult, ErrnoMapping) {
  struct Case {
    int err;
    uint32_t hr;
  };
  // EACCES and EPERM share one code, as do EMFILE and ENFILE; errno 0 must give 0, meaning no
  // error.
  const Case cases[] = {{EACCES, 0x80070005}, {EPERM, 0x80070005},   {ENOENT, 0x80070003},
                        {ENOTDIR, 0x8007010B}, {ENAMETOOLONG, 0x800700CE}, {EMFILE, 0x80070004},
                        {ENFILE, 0x80070004},  {EIO, 0x80004005},        {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(platform::hresult_from_errno(c.err), c.hr);
  }
}

TEST(ListDirectory, KindsSizesAndFailures) {
  TempTree t;
  t.file("f.bin", 1234);
  t.dir("sub");
  t.symlink("to_sub", t.root() / "sub");
  std::map<std::string, platform::DirEntry> seen;
  // Only the map key keeps the name, as an owned string; the stored copy drops its own name field.
  uint32_t hr = platform::list_directory(t.root(), [&](const platform::DirEntry& e) {
    auto copy = e;
    copy.name = {};
    seen[std::string(e.name)] = copy;
  });
  EXPECT_EQ(hr, 0u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen["f.bin"].kind, platform::EntryKind::File);
  EXPECT_EQ(seen["f.bin"].size, 1234u);
  EXPECT_TRUE(seen["f.bin"].modified.has_value());
  EXPECT_EQ(seen["sub"].kind, platform::EntryKind::Folder);
  // The link is reported as Skipped rather than followed into "sub".
  EXPECT_EQ(seen["to_sub"].kind, platform::EntryKind::Skipped);

  EXPECT_EQ(platform::list_directory(t.root() / "missing", [](auto&) {}), platform::HR_PATH_NOT_FOUND);
  // Listing a regular file is refused with HR_DIRECTORY, not HR_PATH_NOT_FOUND.
  EXPECT_EQ(platform::list_directory(t.root() / "f.bin", [](auto&) {}), platform::HR_DIRECTORY);
}

TEST(OpenDirectory, BelowAnOpenFolderNoLinkIsFollowed) {
  TempTree t;
  t.file("a/b/c/f.bin", 7);
  t.symlink("a/link", t.root() / "a" / "b");
  t.symlink("a/b/up", t.root());
  auto base = platform::open_directory(nullptr, t.root().native());
  ASSERT_TRUE(base.has_value());

  struct Case {
    std::string_view relative;
    bool opens;
  };
  // "a/link" is itself a link, "a/link/c" passes through one, and "a/b/up/a" leads back to the
  // root through one. A file or a missing name does not open either.
  const Case cases[] = {{"a", true},         {"a/b/c", true},       {"a/link", false},
                        {"a/link/c", false}, {"a/b/up/a", false},    {"a/missing", false},
                        {"a/b/c/f.bin", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    auto opened = platform::open_directory(&*base, c.relative);
    EXPECT_EQ(opened.has_value(), c.opens);
  }
  // Of the failures, only the missing name is checked for its exact error.
  EXPECT_EQ(platform::open_directory(&*base, "a/missing").error(), platform::HR_PATH_NOT_FOUND);

  auto c = platform::open_directory(&*base, "a/b/c");
  ASSERT_TRUE(c.has_value());
  std::vector<std::string> names;
  // Listing through the handle opened at "a/b/c" sees just the one file made there.
  EXPECT_EQ(platform::list_directory(*c, [&](const platform::DirEntry& e) { names.emplace_back(e.name); }),
            0u);
  EXPECT_EQ(names, std::vector<std::string>{"f.bin"});
}

TEST(ListDirectory, MountPointsAreSkippedSoAScanOfRootStaysOnItsDisk) {
  std::map<std::string, platform::EntryKind> kinds;
  platform::list_directory("/", [&](const platform::DirEntry& e) { kinds[std::string(e.name)] = e.kind; });
  // Relies on the host having /proc mounted below "/"; without it the test fails here.
  ASSERT_TRUE(kinds.contains("proc"));
  EXPECT_EQ(kinds["proc"], platform::EntryKind::Skipped);
}

TEST(Mountinfo, ParsesFiltersAndDeduplicates) {
  const char* text =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "28 27 254:0 /home /srv/bind rw shared:1 - ext4 /dev/vda rw\n"
      "29 27 8:17 / /media/my\\040disk rw master:3 - vfat /dev/sdb1 rw\n"
      "30 27 0:40 / /mnt/nas rw - nfs4 srv:/x rw\n"
      "31 27 0:41 / /run/user/0 rw - tmpfs tmpfs rw\n"
      "32 27 0:42 / /snap/core rw - squashfs /dev/loop0 ro\n"
      "33 27 0:43 / /mnt/remote rw - fuse.sshfs host: rw\n"
      "34 27 8:33 / /mnt/usb rw - fuseblk /dev/sdc1 rw\n"
      "garbage line\n";
  auto mounts = platform::local_disk_mounts(text);
  std::vector<std::string> points;
  for (auto& m : mounts) points.push_back(m.mount_point);
  // The bind mount shares device 254:0 with "/" and is dropped as a duplicate. "\040" is unescaped
  // to a space. proc, nfs4, tmpfs, squashfs, fuse.sshfs and the garbage line are all left out.
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/my disk", "/mnt/usb"}));
}

TEST(ListVolumes, EveryVolumeHasSpaceAndTheyComeInPathOrder) {
  auto volumes = platform::list_volumes();
  // A container whose root is an overlay has no disk of its own to list.
  if (volumes.empty()) GTEST_SKIP() << "no local disk file system is mounted here";
  // Strictly increasing roots also rule out duplicate volumes.
  for (size_t i = 1; i < volumes.size(); ++i) EXPECT_LT(volumes[i - 1].root, volumes[i].root);
  for (const auto& v : volumes) {
    EXPECT_GT(v.total_bytes, 0u);
    EXPECT_LE(v.free_bytes, v.total_bytes);
  }
}
