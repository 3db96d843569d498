// Which mounted file system holds a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct MountInfo {
  std::filesystem::path mount_point;
  std::string fs_type;  // as the system names it: "ext4", "vfat", "exfat", …
  bool read_only = false;
};

// The mount that holds `path` itself (a final link is not followed), or nothing when the
// path cannot be resolved or the mount table cannot be read. Any thread.
std::optional<MountInfo> mount_of(const std::filesystem::path& path);

}  // namespace platform
