// Linux layer: what tells an item apart from a later one that the file system gave its freed
// inode number (ext4 does so at once).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/linux/entry_status.h"
#include "platform/linux/folder_chain.h"

namespace platform {

// An item's device and inode with its birth time (statx's STATX_BTIME: ext4, xfs, btrfs and
// tmpfs tell it) and its inode generation (ext4, xfs and btrfs), each where the file system
// gives it. Two stamps are the same item when their numbers agree and so does every other part
// that both of them have.
struct ItemStamp {
  FileId id;
  std::optional<struct timespec> birth;
  std::optional<uint32_t> generation;

  FileId key() const { return id; }
  bool same_item(const ItemStamp& now) const;
};

// The stamp of an entry from its status, without a generation (which takes an open).
ItemStamp stamp_of(const EntryStatus& status);

// The inode generation of the item open as `fd`; nothing where the file system keeps none.
std::optional<uint32_t> generation_of(int fd);

// The full stamp of the item open as `fd` (not an O_PATH descriptor where the generation
// counts). The error is an errno value.
std::expected<ItemStamp, int> stamp_of_open(int fd);

// The generation of the entry `name` of `dir_fd`, found as `status`: a regular file or folder
// is opened for it (never following a link, never waiting) and checked to be that item;
// anything else, or an item that cannot be opened, has none.
std::optional<uint32_t> generation_at(int dir_fd, const std::string& name, const EntryStatus& status);

}  // namespace platform
