// Mount lookups for many items at once, at the cost of their folders and mounts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/mounts.h"

namespace platform {

// Answers `mount_of` for many paths at the cost of their folders and mounts, not of the items:
// the mount table is read once (on Linux), each folder is resolved once and each mount's
// read-only state asked once. What it read is kept for its lifetime, so a lookup lives no
// longer than one batch of items. One thread at a time.
class MountLookup {
 public:
  MountLookup();
  ~MountLookup();
  MountLookup(const MountLookup&) = delete;
  MountLookup& operator=(const MountLookup&) = delete;

  std::optional<MountInfo> mount_of(const std::filesystem::path& path);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform
