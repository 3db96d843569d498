// Linux implementation of the link-safe file-system services: fd-relative listing and removal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/fd.h"
#include "platform/file_system.h"

namespace platform {
namespace {

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

std::optional<int64_t> modified_of(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

FsKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FsKind::File;
  if (S_ISDIR(st.st_mode)) return FsKind::Folder;
  if (S_ISLNK(st.st_mode)) return FsKind::Link;
  return FsKind::Other;
}

uint64_t size_of(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// An owned folder stream (and with it its descriptor).
class DirStream {
 public:
  explicit DirStream(DIR* dir) : m_dir(dir) {}
  DirStream(DirStream&& other) noexcept : m_dir(other.m_dir) { other.m_dir = nullptr; }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DirStream& operator=(DirStream&&) = delete;
  ~DirStream() {
    if (m_dir != nullptr) ::closedir(m_dir);
  }
  DIR* get() const { return m_dir; }
  int fd() const { return ::dirfd(m_dir); }

 private:
  DIR* m_dir;
};

// Opens the folder `name` below `parent_fd` without following a link, and checks that the
// opened folder is the one `expected` describes: a folder swapped for another (or for a link)
// between the listing and the open is refused with ESTALE. Never leaves `expected`'s device.
std::expected<DirStream, FsError> open_child_folder(int parent_fd, const char* name,
                                                    const struct stat& expected) {
  Fd fd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode) || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino) {
    return os_error(ESTALE);
  }
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) return os_error(errno);
  fd.release();
  return DirStream(dir);
}

// One folder being emptied: its stream and the name it has in the folder above.
struct Frame {
  DirStream dir;
  std::string name;
};

// Removes everything below the open folder `top` (same device only), then nothing else.
// Iterative, so a deep tree costs heap, not stack. Returns the first error met; the walk
// carries on past entries it cannot remove.
std::optional<FsError> remove_contents(DirStream top) {
  std::optional<FsError> first_error;
  auto note = [&](int code) {
    if (!first_error) first_error = FsError{code};
  };
  struct stat top_st;
  if (::fstat(top.fd(), &top_st) != 0) return FsError{errno};
  const dev_t device = top_st.st_dev;

  std::vector<Frame> stack;
  stack.push_back({std::move(top), std::string()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    errno = 0;
    struct dirent* d = ::readdir(frame.dir.get());
    if (d == nullptr) {
      if (errno != 0) note(errno);
      std::string name = std::move(frame.name);
      stack.pop_back();
      if (!stack.empty() && ::unlinkat(stack.back().dir.fd(), name.c_str(), AT_REMOVEDIR) != 0) {
        note(errno);
      }
      continue;
    }
    if (is_dot_or_dotdot(d->d_name)) continue;
    struct stat st;
    if (::fstatat(frame.dir.fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(errno);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(frame.dir.fd(), d->d_name, 0) != 0 && errno != ENOENT) note(errno);
      continue;
    }
    if (st.st_dev != device) {
      note(EXDEV);  // a mount point: what lies on the other file system is not ours to remove
      continue;
    }
    auto child = open_child_folder(frame.dir.fd(), d->d_name, st);
    if (!child) {
      note(child.error().code);
      continue;
    }
    std::string name = d->d_name;  // `frame` may move when the stack grows
    stack.push_back({std::move(*child), std::move(name)});
  }
  return first_error;
}

// Splits `path` into its parent folder and last name; trailing slashes are ignored.
std::optional<std::pair<std::string, std::string>> split_parent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return std::nullopt;
  auto slash = p.rfind('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return std::pair{parent, name};
}

// Removes the entry `name` of the open folder `parent_fd` as `remove_tree` describes.
std::expected<void, FsError> remove_entry_at(int parent_fd, const char* name, RemoveMode mode) {
  struct stat parent_st;
  if (::fstat(parent_fd, &parent_st) != 0) return os_error(errno);
  struct stat st;
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (mode == RemoveMode::FolderOnly) return os_error(S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
    if (::unlinkat(parent_fd, name, 0) != 0) return os_error(errno);
    return {};
  }
  if (mode == RemoveMode::NonFolderOnly) return os_error(EISDIR);
  if (st.st_dev != parent_st.st_dev) return os_error(EXDEV);
  auto dir = open_child_folder(parent_fd, name, st);
  if (!dir) return std::unexpected(dir.error());
  if (auto err = remove_contents(std::move(*dir))) return std::unexpected(*err);
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return os_error(errno);
  return {};
}

}  // namespace

std::string os_error_text(int code) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in `buf`.
  const char* text = ::strerror_r(code, buf, sizeof buf);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

std::string FsError::message() const {
  return os_error_text(code) + " (os error " + std::to_string(code) + ")";
}

std::expected<void, FsError> list_entries(const std::filesystem::path& dir,
                                          const FsVisitor& visit) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat folder_st;
  if (::fstat(fd.get(), &folder_st) != 0) return os_error(errno);
  DIR* raw = ::fdopendir(fd.get());
  if (raw == nullptr) return os_error(errno);
  fd.release();
  DirStream stream(raw);

  FsEntry entry;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(stream.get());
    if (d == nullptr) break;  // the end, or an error that ends the listing like the end would
    if (is_dot_or_dotdot(d->d_name)) continue;
    struct stat st;
    if (::fstatat(stream.fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.name = d->d_name;
    entry.kind = kind_of(st);
    if (entry.kind == FsKind::Folder && st.st_dev != folder_st.st_dev) {
      entry.kind = FsKind::MountPoint;
    }
    entry.size = size_of(st);
    entry.modified = modified_of(st);
    entry.owner = st.st_uid;
    visit(entry);
  }
  return {};
}

std::expected<FsStatus, FsError> stat_path(const std::filesystem::path& path, bool follow_links) {
  struct stat st;
  int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return os_error(errno);
  return FsStatus{kind_of(st), size_of(st), modified_of(st), st.st_uid,
                  static_cast<uint64_t>(st.st_dev)};
}

std::expected<void, FsError> remove_tree(const std::filesystem::path& path, RemoveMode mode) {
  auto parts = split_parent(path.native());
  if (!parts) return os_error(EINVAL);
  Fd parent(::open(parts->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return os_error(errno);
  return remove_entry_at(parent.get(), parts->second.c_str(), mode);
}

std::expected<void, FsError> empty_recycle_bin(const std::filesystem::path& bin) {
  Fd trash(::open(bin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (trash.get() < 0) return os_error(errno);
  std::optional<FsError> first_error;
  for (const char* sub : {"files", "info", "expunged"}) {
    struct stat st;
    if (::fstatat(trash.get(), sub, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && !first_error) first_error = FsError{errno};
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (!first_error) first_error = FsError{ENOTDIR};
      continue;
    }
    auto dir = open_child_folder(trash.get(), sub, st);
    if (!dir) {
      if (!first_error) first_error = dir.error();
      continue;
    }
    if (auto err = remove_contents(std::move(*dir)); err && !first_error) first_error = err;
  }
  if (::unlinkat(trash.get(), "directorysizes", 0) != 0 && errno != ENOENT && !first_error) {
    first_error = FsError{errno};
  }
  if (first_error) return std::unexpected(*first_error);
  return {};
}

uint32_t current_user_id() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace platform
