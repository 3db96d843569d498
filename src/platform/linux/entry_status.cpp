// Linux layer: entry status with the mount decision, and the shared walking helpers.
#include "platform/linux/entry_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/linux/fd.h"

namespace platform {
namespace {

// The "mnt_id:" line of /proc/self/fdinfo for `fd` (kernels since 3.15), when readable.
std::optional<uint64_t> fdinfo_mount_id(int fd) {
  char path[64];
  // "/proc/self/fdinfo/" and any int fit well within 64 bytes.
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
  Fd info(::open(path, O_RDONLY | O_CLOEXEC));
  if (!info.valid()) return std::nullopt;
  char buf[1024];
  // One read of at most 1023 bytes, leaving room for the NUL. A "mnt_id:" line past that read is
  // not found, and nothing is returned.
  ssize_t n = ::read(info.get(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  const char* line = std::strstr(buf, "mnt_id:");
  if (line == nullptr) return std::nullopt;
  unsigned long long id = 0;
  // Plus 7 skips the seven characters of "mnt_id:"; %llu skips the blanks after it.
  if (std::sscanf(line + 7, "%llu", &id) != 1) return std::nullopt;
  return id;
}

void fill_stat(const struct statx& sx, struct stat& st) {
  st = {};
  st.st_mode = sx.stx_mode;
  st.st_ino = sx.stx_ino;
  // makedev joins major and minor, so `st_dev` compares equal to what fstat gives for the same
  // item.
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
}

std::optional<struct timespec> birth_of(const struct statx& sx) {
  if ((sx.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  return timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
}

}  // namespace

std::optional<uint64_t> mount_id_of(int fd) {
  struct statx sx;
  // If statx fails or does not report the mount id, the id is read from /proc instead.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0 &&
      (sx.stx_mask & STATX_MNT_ID) != 0) {
    return sx.stx_mnt_id;
  }
  return fdinfo_mount_id(fd);
}

namespace {

// Mount ids of the entry and of its folder from /proc, for kernels without statx's.
void add_fdinfo_ids(int dir_fd, const char* name, MountEvidence& e) {
  Fd entry(::openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.valid()) return;
  auto mine = fdinfo_mount_id(entry.get());
  auto parent = fdinfo_mount_id(dir_fd);
  if (mine && parent) {
    e.mount_id = mine;
    e.parent_mount_id = parent;
  }
}

}  // namespace

bool is_mount_root(const MountEvidence& e) {
  // A reported mount-root flag settles it, whatever the ids or devices say.
  if (e.mount_root) return *e.mount_root;
  if (e.mount_id && e.parent_mount_id) return *e.mount_id != *e.parent_mount_id;
  // With no mount information, an entry on the same device as its folder counts as no mount point.
  return e.device != e.parent_device;
}

std::expected<EntryStatus, int> status_at(int dir_fd, const char* name) {
  EntryStatus out;
  MountEvidence e;
  struct statx sx;
  // The link at `name` is examined itself, and an automount point there is not triggered by the
  // lookup.
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
  if (::statx(dir_fd, name, flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) == 0) {
    fill_stat(sx, out.st);
    out.birth = birth_of(sx);
    // The attribute mask tells whether the kernel reports the flag at all; only then does an unset
    // flag mean "not a mount root".
    if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
      e.mount_root = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    } else if ((sx.stx_mask & STATX_MNT_ID) != 0) {
      struct statx parent;
      // The folder's own mount id, read through `dir_fd` with the empty path.
      if (::statx(dir_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &parent) == 0 &&
          (parent.stx_mask & STATX_MNT_ID) != 0) {
        e.mount_id = sx.stx_mnt_id;
        e.parent_mount_id = parent.stx_mnt_id;
      }
    }
  } else if (errno == ENOSYS) {
    if (::fstatat(dir_fd, name, &out.st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  } else {
    return std::unexpected(errno);
  }
  // If neither the flag nor the ids are known, /proc is tried, and after that the folder's device.
  if (!e.mount_root && !e.mount_id) add_fdinfo_ids(dir_fd, name, e);
  if (!e.mount_root && !e.mount_id) {
    struct stat parent;
    if (::fstat(dir_fd, &parent) != 0) return std::unexpected(errno);
    e.parent_device = parent.st_dev;
  }
  e.device = out.st.st_dev;
  out.mount_point = is_mount_root(e);
  return out;
}

std::expected<EntryStatus, int> status_of_fd(int fd) {
  EntryStatus out;
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    fill_stat(sx, out.st);
    out.birth = birth_of(sx);
    return out;
  }
  if (errno != ENOSYS) return std::unexpected(errno);
  if (::fstat(fd, &out.st) != 0) return std::unexpected(errno);
  return out;
}

std::optional<std::pair<std::string, std::string>> split_parent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return std::nullopt;
  auto slash = p.rfind('/');
  // "a" gives (".", "a"), "/a" gives ("/", "a"), and "/x/y//" gives ("/x", "y").
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return std::pair{parent, name};
}

std::expected<bool, int> path_is_mount_point(const std::string& path) {
  auto parts = split_parent(path);
  if (!parts) return true;  // "/" and the like: the root of a mount, or no item at all
  // The folder part is opened normally, following links; only the last name is examined
  // unfollowed.
  Fd parent(::open(parts->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return std::unexpected(errno);
  auto status = status_at(parent.get(), parts->second.c_str());
  if (!status) return std::unexpected(status.error());
  return status->mount_point;
}

std::expected<std::vector<std::string>, int> read_names(int fd) {
  std::vector<std::string> names;
  // Each record starts with 8-byte fields, so the buffer is 8-aligned.
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    // Calls repeat until getdents64 returns 0 at the end of the listing; an interrupted call is
    // retried.
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n == 0) return names;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    for (long pos = 0; pos < n;) {
      // getdents64 records: inode (8), offset (8), record length (2), type (1), name.
      unsigned short reclen;
      // memcpy reads the length without relying on its alignment. The name is NUL-terminated
      // inside the record, so the view stops there.
      std::memcpy(&reclen, buffer + pos + 16, sizeof reclen);
      std::string_view name(buffer + pos + 19);
      // The record length includes padding, so it steps to the next record exactly.
      pos += reclen;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
  }
}

std::expected<Fd, int> open_checked_folder(int parent_fd, const char* name, dev_t dev, ino_t ino) {
  // O_NOFOLLOW fails on a link at `name`, and O_DIRECTORY fails on anything that is no folder.
  Fd fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  // The identity is checked on the open descriptor itself. Something swapped in between the
  // caller's earlier status and this open, or mounted there (another device), fails with ESTALE.
  if (!S_ISDIR(st.st_mode) || st.st_dev != dev || st.st_ino != ino) return std::unexpected(ESTALE);
  return fd;
}

std::expected<bool, FsError> is_mount_point_at(int dir_fd, const char* name) {
  auto status = status_at(dir_fd, name);
  // The errno value becomes the FsError's code.
  if (!status) return std::unexpected(FsError{status.error()});
  return status->mount_point;
}

}  // namespace platform
