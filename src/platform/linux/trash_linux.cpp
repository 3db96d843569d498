// Linux implementation of the recycle bin: the freedesktop Trash, written by our own code so
// that the Trash folder can be chosen by the caller.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/file_transfer.h"
#include "platform/item_way.h"
#include "platform/linux/entry_status.h"
#include "platform/linux/item_folder.h"
#include "platform/mounts.h"
#include "platform/platform.h"
#include "platform/trash.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

// A Trash folder and how its records name the trashed item's old place.
struct TrashDir {
  std::filesystem::path dir;
  std::filesystem::path topdir;  // empty: records hold absolute paths
};

// Creates `dir` with mode 0700 unless it exists as a real folder (not a link).
std::expected<void, FsError> ensure_private_folder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return os_error(errno);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  return {};
}

// Succeeds when `dir` is this user's own real folder (not a link), made with mode 0700 when
// it was missing. A folder that another user made is never written into (EPERM).
std::expected<void, FsError> own_folder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  if (st.st_uid != ::geteuid()) return os_error(EPERM);
  return {};
}

std::expected<void, FsError> ensure_folders(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (auto r = ensure_private_folder(dir); !r) return r;
  if (auto r = ensure_private_folder(dir / "files"); !r) return r;
  return ensure_private_folder(dir / "info");
}

// The Trash of the mount that holds the item: $topdir/.Trash/$uid when the administrator made
// a shared .Trash (a real folder with the sticky bit) and $uid in it is this user's own real
// folder, else $topdir/.Trash-$uid, which must be this user's own as well.
std::expected<TrashDir, FsError> topdir_trash(const std::filesystem::path& item) {
  auto mount = mount_of(item);
  if (!mount) return os_error(ENOENT);
  std::string uid = std::to_string(::geteuid());
  std::filesystem::path shared = mount->mount_point / ".Trash";
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    std::filesystem::path mine = shared / uid;
    if (own_folder(mine) && ensure_folders(mine)) return TrashDir{mine, mount->mount_point};
  }
  std::filesystem::path own = mount->mount_point / (".Trash-" + uid);
  if (auto r = own_folder(own); !r) return std::unexpected(r.error());
  if (auto r = ensure_folders(own); !r) return std::unexpected(r.error());
  return TrashDir{own, mount->mount_point};
}


std::string deletion_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

std::expected<void, FsError> write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Reserves a free name by creating its record with O_EXCL, then moves the item, the entry of
// the open folder `folder`, under it.
std::expected<void, FsError> move_into(const TrashDir& trash, const ItemFolder& folder,
                                       const std::string& recorded_path) {
  const std::string& base = folder.name;
  std::string record = "[Trash Info]\nPath=" + percent_encode_path(recorded_path) +
                       "\nDeletionDate=" + deletion_date() + "\n";
  for (int n = 1; n <= 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::filesystem::path info = trash.dir / "info" / (name + ".trashinfo");
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return os_error(errno);
    }
    auto written = write_all(fd, record);
    if (::close(fd) != 0 && written) written = os_error(errno);
    if (!written) {
      ::unlink(info.c_str());
      return written;
    }
    std::filesystem::path target = trash.dir / "files" / name;
    auto moved = rename_no_replace_at(folder.fd.get(), base.c_str(), AT_FDCWD, target.c_str());
    if (moved) return {};
    ::unlink(info.c_str());
    if (moved.error().code != EEXIST) return moved;
  }
  return os_error(EEXIST);
}

// The path of the folder `folder` was reached at, for the record that restores the item:
// `root` made canonical with the names below it, which were opened as themselves; without a
// root the item's own folder made canonical.
std::expected<std::filesystem::path, FsError> folder_path(const std::filesystem::path& item,
                                                          const std::filesystem::path& root) {
  std::error_code ec;
  if (root.empty()) {
    std::filesystem::path absolute = std::filesystem::absolute(item, ec);
    if (ec) return os_error(EINVAL);
    std::filesystem::path parent = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return os_error(ec.value());
    return parent;
  }
  auto way = item_way(root, item);
  if (!way) return os_error(EINVAL);
  std::filesystem::path parent = std::filesystem::canonical(std::filesystem::absolute(root, ec), ec);
  if (ec) return os_error(ec.value());
  for (const auto& name : way->folders) parent /= name;
  return parent;
}

}  // namespace

std::filesystem::path default_trash_data_home() {
  if (auto xdg = get_env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  return home_dir() / ".local" / "share";
}

std::expected<void, FsError> move_to_trash(const std::filesystem::path& item,
                                           const std::filesystem::path& data_home,
                                           const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(item, ec);
  if (ec || !absolute.has_filename()) return os_error(EINVAL);
  auto name = absolute.filename();
  if (name == "." || name == "..") return os_error(EINVAL);
  // The item is reached once, as its folder opened here; every step below acts through it.
  auto folder = open_item_folder(item, root);
  if (!folder) return std::unexpected(folder.error());
  auto parent = folder_path(item, root);
  if (!parent) return std::unexpected(parent.error());
  std::filesystem::path full = *parent / name;
  auto item_status = status_at(folder->fd.get(), folder->name.c_str());
  if (!item_status) return os_error(item_status.error());
  if (item_status->mount_point) return std::unexpected(mount_point_error());
  const struct stat& item_st = item_status->st;

  TrashDir home{data_home / "Trash", {}};
  std::expected<TrashDir, FsError> chosen = os_error(EXDEV);
  struct stat home_st;
  std::filesystem::create_directories(data_home, ec);
  if (::stat(data_home.c_str(), &home_st) == 0 && home_st.st_dev == item_st.st_dev) {
    if (auto made = ensure_folders(home.dir); !made) return std::unexpected(made.error());
    chosen = home;
  } else {
    // A path past the system's limit names no mount the table can be asked about. Reached from
    // `root`, the item's folder lies on root's mount (the way down enters no other), and the
    // item itself is no mount point (refused above).
    bool too_long = full.native().size() >= PATH_MAX;
    chosen = topdir_trash(too_long && !root.empty() ? root : full);
  }
  if (!chosen) return std::unexpected(chosen.error());
  // The Trash folder itself, a folder holding it, and its records (files/ and info/ and what
  // they hold) are never trashed: that would move every restore record away.
  std::filesystem::path trash_dir = std::filesystem::weakly_canonical(chosen->dir, ec);
  if (!ec && (path_is_within(trash_dir, full) || path_is_within(full, trash_dir / "files") ||
              path_is_within(full, trash_dir / "info"))) {
    return os_error(EINVAL);
  }
  std::string recorded = full.native();
  if (!chosen->topdir.empty()) {
    recorded = full.lexically_relative(chosen->topdir).native();
  }
  return move_into(*chosen, *folder, recorded);
}

}  // namespace platform
