// Linux implementation of the mount lookup: /proc/self/mountinfo and statvfs.
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#include <system_error>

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

}  // namespace

std::optional<MountInfo> mount_of(const std::filesystem::path& path) {
  // The item's folder is resolved, the item itself is not: a link lies where the link is.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  std::filesystem::path parent = absolute.parent_path();
  std::filesystem::path resolved = std::filesystem::canonical(parent, ec);
  if (ec) return std::nullopt;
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
