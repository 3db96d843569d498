// The drive list: every local volume with its total and free space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DriveInfo {
  std::string root;  // where the volume is reached: a mount point here, "C:\" on Windows
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;  // free in total, not only what this user may fill

  bool operator==(const DriveInfo&) const = default;
};

// Volumes with a non-zero total, in path order. Waits for each volume's answer. On Linux
// network volumes are never asked; on Windows every drive letter is, a network drive's too.
std::vector<DriveInfo> list_drives();
