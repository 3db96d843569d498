// Linux layer: the folders that hold a folder, walked up by identity through ".." and across
// the mounts that show one file system at several places.
#include "platform/linux/folder_chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/linux/mountinfo.h"
#include "utils/paths.h"

namespace platform {
namespace {

// The mount table, read at the first mount root the walk meets (most walks meet none but "/").
class MountTable {
 public:
  const std::vector<MountEntry>& entries() {
    if (!m_entries) {
      std::ifstream in("/proc/self/mountinfo");
      std::stringstream text;
      if (in) text << in.rdbuf();
      m_entries = parse_mountinfo(text.str());
    }
    return *m_entries;
  }

 private:
  std::optional<std::vector<MountEntry>> m_entries;
};

// The folder above the mount root `fd` (identity `id`) in its own file system, opened through
// each other mount of that file system whose root lies higher: the mount `fd` belongs to may
// show a subfolder only (a bind mount), whose ".." leads to where it is mounted instead.
std::vector<Fd> parents_in_file_system(int fd, const FileId& id, MountTable& mounts) {
  std::vector<Fd> out;
  auto mount = mount_id_of(fd);
  if (!mount) return out;
  const MountEntry* mine = nullptr;
  for (const MountEntry& entry : mounts.entries()) {
    if (entry.id == *mount) mine = &entry;
  }
  if (mine == nullptr) return out;
  for (const MountEntry& other : mounts.entries()) {
    if (other.id == mine->id || other.device != mine->device) continue;
    const std::filesystem::path root = mine->root;
    if (!path_is_within(root, other.root) || paths_equal(root, other.root)) continue;
    // The same folder seen through the other mount, checked to be that folder: a path can be
    // covered by another mount or changed meanwhile.
    std::filesystem::path view = std::filesystem::path(other.mount_point) / root.lexically_relative(other.root);
    Fd same(::open(view.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!same.valid() || ::fstat(same.get(), &st) != 0 || file_id_of(st) != id) continue;
    Fd up(::openat(same.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (up.valid()) out.push_back(std::move(up));
  }
  return out;
}

}  // namespace

std::expected<std::set<FileId>, int> folders_holding(int fd) {
  std::set<FileId> seen;
  MountTable mounts;
  Fd start(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!start.valid()) return std::unexpected(errno);
  std::vector<Fd> lines;
  lines.push_back(std::move(start));
  bool first = true;
  while (!lines.empty()) {
    Fd at = std::move(lines.back());
    lines.pop_back();
    for (;;) {
      struct stat st;
      if (::fstat(at.get(), &st) != 0) {
        if (first) return std::unexpected(errno);
        break;
      }
      first = false;
      const FileId id = file_id_of(st);
      if (!seen.insert(id).second) break;  // walked from here already
      Fd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat up_st;
      if (!up.valid() || ::fstat(up.get(), &up_st) != 0) break;
      const bool top = file_id_of(up_st) == id;
      auto mount = mount_id_of(at.get());
      auto up_mount = mount_id_of(up.get());
      if (top || (mount && up_mount && *mount != *up_mount)) {
        for (Fd& parent : parents_in_file_system(at.get(), id, mounts)) lines.push_back(std::move(parent));
      }
      if (top) break;
      at = std::move(up);
    }
  }
  return seen;
}

}  // namespace platform
