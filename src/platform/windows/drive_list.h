// The drive list of the Windows layer: which drive letters it shows, decided apart from the
// system calls so that every kind of drive can be tried.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::win32 {

// What the system told about one drive letter.
struct DriveAnswer {
  uint32_t type = 0;           // GetDriveTypeW's answer (DRIVE_FIXED, DRIVE_REMOTE, ...)
  bool space_known = false;    // GetDiskFreeSpaceExW answered
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;     // free in total, not only what this user may fill
};

// Whether the drive list shows the drive: any kind of drive (local, removable, optical, RAM
// disk, network) whose volume told its space with a non-zero total. A letter naming no volume,
// an empty optical drive or card reader and an unreachable network drive do not answer or
// answer 0, and are left out.
bool is_listed_drive(const DriveAnswer& answer);

// The listed drives among `letters` (bit 0 for A:, as GetLogicalDrives gives them), in letter
// order, each root ("C:\") asked through `ask`.
std::vector<VolumeInfo> drives_of(uint32_t letters,
                                  const std::function<DriveAnswer(const std::wstring& root)>& ask);

}  // namespace platform::win32
