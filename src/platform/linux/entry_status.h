// Linux layer: the status of a folder entry together with whether something is mounted on it,
// and the walking helpers the removal and the copy share.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/fd.h"

namespace platform {

// What tells a mount point from a plain folder, from the strongest evidence to the weakest.
struct MountEvidence {
  std::optional<bool> mount_root;          // statx's STATX_ATTR_MOUNT_ROOT, where reported
  std::optional<uint64_t> mount_id;        // the entry's mount id, where known
  std::optional<uint64_t> parent_mount_id; // the mount id of the folder that lists it
  uint64_t device = 0;
  uint64_t parent_device = 0;
};

// The mount-root flag when the kernel reports it, else different mount ids, else (no mount
// information at all) a different device: that last guess may skip a btrfs subvolume, but it
// never enters a mount.
bool is_mount_root(const MountEvidence& e);

struct EntryStatus {
  struct stat st;
  bool mount_point = false;  // something is mounted on the entry (a bind mount included)
  // When the item was made, where the file system tells it (statx's STATX_BTIME): with the
  // inode number, what tells an item from a later one that was given the freed number.
  std::optional<struct timespec> birth;
};

// The status of the entry `name` of the open folder `dir_fd`, a final link not followed. The
// error is an errno value.
std::expected<EntryStatus, int> status_at(int dir_fd, const char* name);

// The status of the item open as `fd` (any kind of descriptor, O_PATH included), with its
// birth time where told; `mount_point` is left false. The error is an errno value.
std::expected<EntryStatus, int> status_of_fd(int fd);

// `path` split into its folder and its last name; trailing slashes are ignored. Nothing for
// "/", for an empty path and for a last name "." or "..".
std::optional<std::pair<std::string, std::string>> split_parent(const std::string& path);

// Whether something is mounted at `path` itself (the folders above it are resolved as usual,
// the last name is not followed). The error is an errno value.
std::expected<bool, int> path_is_mount_point(const std::string& path);

// The names in the open folder `fd` ("." and ".." left out), read to the end so that the
// folder's listing holds no descriptor of its own. The error is an errno value.
std::expected<std::vector<std::string>, int> read_names(int fd);

// Opens the folder `name` below `parent_fd` without following a link, and checks that it is
// the folder with the identity `dev`/`ino`: anything swapped in meanwhile (another folder, a
// link, something mounted there) is refused with ESTALE. With `name` ".." this reopens the
// folder above an open one. The error is an errno value.
std::expected<Fd, int> open_checked_folder(int parent_fd, const char* name, dev_t dev, ino_t ino);

// The id of the mount through which the open `fd` was reached (statx, else /proc/self/fdinfo);
// nothing when the kernel tells neither.
std::optional<uint64_t> mount_id_of(int fd);

// How many folder levels a walk keeps open at most; deeper ones are reached again through "..".
inline constexpr size_t MAX_OPEN_LEVELS = 16;

}  // namespace platform
