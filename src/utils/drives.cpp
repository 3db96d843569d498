// The drive list.
#include "utils/drives.h"

#include "platform/platform.h"

std::vector<DriveInfo> list_drives() {
  std::vector<DriveInfo> out;
  for (auto& v : platform::list_volumes()) {
    // Volumes that report a zero total are skipped, so every listed drive has a non-zero size.
    if (v.total_bytes == 0) continue;
    out.push_back({std::move(v.root), v.total_bytes, v.free_bytes});
  }
  return out;
}
