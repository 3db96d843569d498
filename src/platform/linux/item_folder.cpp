// Linux layer: the folder that holds a selected item, reached without following links.
#include "platform/linux/item_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/item_way.h"
#include "platform/linux/entry_status.h"

namespace platform {
namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

// Opens `names` one below the other from `at`, each as itself: a link is refused by the open,
// and a folder reached through another mount than the one above it is a mount point. The
// error names the folder, as a path below `root`, where it was met.
std::expected<Fd, FsError> open_each(Fd at, const std::filesystem::path& root,
                                     const std::vector<std::filesystem::path>& names) {
  std::filesystem::path reached = root;
  for (const auto& name : names) {
    reached /= name;
    Fd next(::openat(at.get(), name.c_str(), FOLDER_FLAGS | O_NOFOLLOW));
    if (!next.valid()) {
      // O_NOFOLLOW refuses a final link with ELOOP, or with ENOTDIR where O_DIRECTORY is
      // checked first: the entry says which.
      int err = errno;
      struct stat st;
      if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return std::unexpected(way_changed_error(reached, false));
      }
      return os_error(err);
    }
    auto above = mount_id_of(at.get());
    auto below = mount_id_of(next.get());
    struct stat above_st, below_st;
    bool other_mount = above && below ? *above != *below
                       : ::fstat(at.get(), &above_st) == 0 && ::fstat(next.get(), &below_st) == 0 &&
                             above_st.st_dev != below_st.st_dev;
    if (other_mount) return std::unexpected(way_changed_error(reached, true));
    at = std::move(next);
  }
  return at;
}

// The whole way in one call where the kernel resolves it without links and mounts; nothing
// where it cannot (an older kernel, a filter that forbids the call, a way longer than one
// path may be): the names are then opened one by one. A refusal is left to that walk too,
// which names the folder where it met it.
std::optional<Fd> open_way_at_once(int root_fd, const std::vector<std::filesystem::path>& names) {
  std::filesystem::path relative;
  for (const auto& name : names) relative /= name;
  struct open_how how {};
  how.flags = FOLDER_FLAGS;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
  long fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
  if (fd < 0) return std::nullopt;
  return Fd(static_cast<int>(fd));
}

}  // namespace

std::expected<ItemFolder, FsError> open_item_folder(const std::filesystem::path& item,
                                                    const std::filesystem::path& root) {
  if (root.empty()) {
    auto parts = split_parent(item.native());
    if (!parts) return os_error(EINVAL);
    Fd parent(::open(parts->first.c_str(), FOLDER_FLAGS));
    if (!parent.valid()) return os_error(errno);
    return ItemFolder{std::move(parent), std::move(parts->second)};
  }
  auto way = item_way(root, item);
  if (!way) return os_error(EINVAL);
  Fd top(::open(root.c_str(), FOLDER_FLAGS));
  if (!top.valid()) return os_error(errno);
  if (way->folders.empty()) return ItemFolder{std::move(top), way->name.native()};
  if (auto at_once = open_way_at_once(top.get(), way->folders)) {
    return ItemFolder{std::move(*at_once), way->name.native()};
  }
  auto folder = open_each(std::move(top), root, way->folders);
  if (!folder) return std::unexpected(folder.error());
  return ItemFolder{std::move(*folder), way->name.native()};
}

}  // namespace platform
