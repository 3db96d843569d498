// Parsing of /proc/self/mountinfo into the local file systems the drive list may show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountEntry {
  std::string device;       // "major:minor"
  std::string mount_point;  // unescaped
  std::string fs_type;
  uint64_t id = 0;          // the mount's id, as statx and /proc/self/fdinfo report it
  std::string root;         // the folder of its file system shown at the mount point, unescaped
};

// Every mount of the text, in its order, with octal escapes (\040 …) undone.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// True for file systems a disk analyser shows: not pseudo (proc, sysfs, cgroup, tmpfs-like,
// overlay, squashfs, …) and not network file systems, whose statvfs may hang.
bool is_local_disk_fs(std::string_view fs_type);

// The mounts worth listing, one per device (the shortest mount point wins), ordered by path.
std::vector<MountEntry> local_disk_mounts(std::string_view mountinfo_text);

}  // namespace platform
