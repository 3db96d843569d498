#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/linux/mountinfo.h"
#include "platform/platform.h"
#include "support/temp_tree.h"

TEST(Hresult, ErrnoMapping) {
  struct Case {
    int err;
    uint32_t hr;
  };
  const Case cases[] = {{EACCES, 0x80070005}, {EPERM, 0x80070005},   {ENOENT, 0x80070003},
                        {ENOTDIR, 0x8007010B}, {ENAMETOOLONG, 0x800700CE}, {EIO, 0x80004005},
                        {0, 0}};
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
  EXPECT_EQ(seen["to_sub"].kind, platform::EntryKind::Skipped);

  EXPECT_EQ(platform::list_directory(t.root() / "missing", [](auto&) {}), platform::HR_PATH_NOT_FOUND);
  EXPECT_EQ(platform::list_directory(t.root() / "f.bin", [](auto&) {}), platform::HR_DIRECTORY);
}

TEST(ListDirectory, MountPointsAreSkippedSoAScanOfRootStaysOnItsDisk) {
  std::map<std::string, platform::EntryKind> kinds;
  platform::list_directory("/", [&](const platform::DirEntry& e) { kinds[std::string(e.name)] = e.kind; });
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
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/my disk", "/mnt/usb"}));
}

TEST(ListVolumes, EveryVolumeHasSpaceAndTheyComeInPathOrder) {
  auto volumes = platform::list_volumes();
  // A container whose root is an overlay has no disk of its own to list.
  if (volumes.empty()) GTEST_SKIP() << "no local disk file system is mounted here";
  for (size_t i = 1; i < volumes.size(); ++i) EXPECT_LT(volumes[i - 1].root, volumes[i].root);
  for (const auto& v : volumes) {
    EXPECT_GT(v.total_bytes, 0u);
    EXPECT_LE(v.free_bytes, v.total_bytes);
  }
}
