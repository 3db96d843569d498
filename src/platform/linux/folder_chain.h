// Linux layer: the folders that hold a folder, told apart by identity rather than by any
// spelling of their paths.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <expected>
#include <set>

namespace platform {

// What tells one file apart from every other: its device and inode.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};

inline FileId file_id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The folder open as `fd` and every folder above it: those its ".." leads through up to the
// root and, where one of them is the root of a mount that shows only part of its file system
// (a bind mount of a subfolder), the folders above it in that file system as well, seen
// through another mount of it. A folder above that cannot be reached ends that line of the
// walk; only a failure to examine `fd` itself is an error (an errno value). Any thread.
std::expected<std::set<FileId>, int> folders_holding(int fd);

}  // namespace platform
