// Linux implementation of the mount lookup: /proc/self/mountinfo and statvfs.
#include <fcntl.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/fd.h"
#include "platform/linux/mountinfo.h"
#include "platform/mount_lookup.h"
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

// What the items of one folder may lie on: the mount that holds the folder, and the mounts whose
// mount point is a name in it (such an item lies on its own mount, not on its folder's).
struct FolderMounts {
  bool resolved = false;
  std::optional<size_t> own;                           // index into the table
  std::vector<std::pair<std::string, size_t>> named;   // name in the folder, index into the table
};

// The folder part of an absolute path's text and its last name, as parent_path and filename
// would split it, without making a path of either: a batch may hold many thousand items.
std::pair<std::string_view, std::string_view> split_folder(std::string_view text) {
  size_t end = text.size();
  std::string_view name;
  size_t cut = text.find_last_of('/');
  if (cut != std::string_view::npos && cut + 1 < end) name = text.substr(cut + 1);
  if (cut == std::string_view::npos) return {text, name};
  // The separators before the name (or trailing ones) belong to neither, but the root's.
  size_t folder_end = name.empty() ? end : cut + 1;
  while (folder_end > 1 && text[folder_end - 1] == '/') --folder_end;
  return {text.substr(0, folder_end), name};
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

struct MountLookup::State {
  bool table_read = false;
  std::vector<MountEntry> table;                  // empty: the table could not be read
  std::vector<std::optional<bool>> read_only;     // per entry, asked on first need
  std::unordered_map<std::string, FolderMounts> folders;
  const FolderMounts* last = nullptr;             // the items of one folder come together
  std::string last_key;

  void read_table() {
    table_read = true;
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    table = parse_mountinfo(text.str());
    read_only.assign(table.size(), std::nullopt);
  }

  FolderMounts resolve(const std::string& folder) {
    FolderMounts out;
    std::error_code ec;
    std::optional<std::filesystem::path> found = resolved_folder(folder);
    if (!found) return out;
    const std::filesystem::path& resolved = *found;
    out.resolved = true;
    for (size_t i = 0; i < table.size(); ++i) {
      std::filesystem::path point(table[i].mount_point);
      // Later lines mount over earlier ones at the same point.
      if (is_component_prefix(point, resolved) &&
          (!out.own || point.native().size() >= table[*out.own].mount_point.size())) {
        out.own = i;
      }
      if (point.has_filename() && point.parent_path() == resolved) {
        out.named.emplace_back(point.filename().native(), i);
      }
    }
    return out;
  }

  const FolderMounts& folder(std::string_view key) {
    if (last != nullptr && key == last_key) return *last;
    std::string text(key);
    auto it = folders.find(text);
    if (it == folders.end()) it = folders.emplace(text, resolve(text)).first;
    last = &it->second;
    last_key = std::move(text);
    return *last;
  }

  MountInfo info(size_t i) {
    if (!read_only[i]) {
      struct statvfs vfs;
      read_only[i] = ::statvfs(table[i].mount_point.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    }
    return MountInfo{table[i].mount_point, table[i].fs_type, *read_only[i]};
  }
};

MountLookup::MountLookup() : m_state(std::make_unique<State>()) {}
MountLookup::~MountLookup() = default;

std::optional<MountInfo> MountLookup::mount_of(const std::filesystem::path& path) {
  // No path this long resolves whole: it is not taken apart on the caller's thread for nothing.
  if (path.native().size() >= PATH_MAX) return std::nullopt;
  // The item's folder is resolved, the item itself is not: a link lies where the link is.
  std::error_code ec;
  std::filesystem::path made_absolute;
  const std::filesystem::path* absolute = &path;
  if (!path.is_absolute()) {
    made_absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    absolute = &made_absolute;
  }
  if (!m_state->table_read) m_state->read_table();
  if (m_state->table.empty()) return std::nullopt;
  auto [folder_text, name] = split_folder(absolute->native());
  const FolderMounts& folder = m_state->folder(folder_text);
  if (!folder.resolved) return std::nullopt;
  std::optional<size_t> best = folder.own;
  if (!name.empty() && name != "." && name != "..") {
    // The last of equal mount points is the one on top.
    for (const auto& [mounted_name, index] : folder.named) {
      if (mounted_name == name) best = index;
    }
  }
  if (!best) return std::nullopt;
  return m_state->info(*best);
}

std::optional<MountInfo> mount_of(const std::filesystem::path& path) { return MountLookup().mount_of(path); }

}  // namespace platform
