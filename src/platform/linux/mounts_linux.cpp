// Linux implementation of the mount lookup: /proc/self/mountinfo and statvfs.
#include <fcntl.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/fd.h"
#include "platform/linux/mountinfo.h"
#include "platform/mounts.h"

namespace platform {
namespace {

// True when `prefix` is `path` or one of its ancestors, by whole components.
bool is_component_prefix(const std::filesystem::path& prefix, const std::filesystem::path& path) {
  auto p = path.begin();
  for (const auto& part : prefix) {
    if (part.empty()) continue;  // a trailing separator
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// The folder's path with every link, "." and ".." resolved: the folder is opened once, which
// walks its path a name at a time, and /proc names what was reached. canonical() examines
// every leading part of the path anew, each from the root: a cost that grows with the square
// of the depth, more than half a second two thousand levels down. Without /proc it serves.
std::optional<std::filesystem::path> resolved_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd.get());
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(link, target.data(), target.size());
  if (n > 0 && static_cast<size_t>(n) < target.size() && target[0] == '/') {
    target.resize(static_cast<size_t>(n));
    return std::filesystem::path(std::move(target));
  }
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  return resolved;
}

}  // namespace

std::optional<MountInfo> mount_of(const std::filesystem::path& path) {
  // No path this long resolves whole: it is not taken apart on the caller's thread for nothing.
  if (path.native().size() >= PATH_MAX) return std::nullopt;
  // The item's folder is resolved, the item itself is not: a link lies where the link is.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  std::optional<std::filesystem::path> folder = resolved_folder(absolute.parent_path());
  if (!folder) return std::nullopt;
  std::filesystem::path resolved = std::move(*folder);
  if (absolute.has_filename()) {
    auto name = absolute.filename();
    if (name != "." && name != "..") resolved /= name;
  }

  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::optional<MountEntry> best;
  for (auto& entry : parse_mountinfo(text.str())) {
    if (!is_component_prefix(entry.mount_point, resolved)) continue;
    // Later lines mount over earlier ones at the same point.
    if (!best || entry.mount_point.size() >= best->mount_point.size()) best = std::move(entry);
  }
  if (!best) return std::nullopt;
  MountInfo info{best->mount_point, best->fs_type, false};
  struct statvfs vfs;
  if (::statvfs(best->mount_point.c_str(), &vfs) == 0) info.read_only = (vfs.f_flag & ST_RDONLY) != 0;
  return info;
}

}  // namespace platform
