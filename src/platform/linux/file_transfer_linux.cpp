// Linux implementation of the no-replace rename and the link-safe tree copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_transfer.h"

namespace platform {
namespace {

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now and tells the error, which for a written file may be a late write failure.
  int close() {
    int rc = ::close(m_fd);
    m_fd = -1;
    return rc;
  }

 private:
  int m_fd;
};

// The rename for file systems that refuse RENAME_NOREPLACE.
std::expected<void, FsError> rename_checked(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) {
    // link() never replaces: it fails with EEXIST when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) != 0) {
        int err = errno;
        ::unlink(to.c_str());
        return os_error(err);
      }
      return {};
    }
    if (errno == EEXIST) return os_error(EEXIST);
    // File systems without hard links fall through to the checked rename.
  }
  struct stat existing;
  if (::lstat(to.c_str(), &existing) == 0) return os_error(EEXIST);
  if (errno != ENOENT) return os_error(errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
  return {};
}

std::expected<void, FsError> copy_bytes(int in, int out) {
  bool use_range = true;
  std::vector<char> buffer;
  for (;;) {
    if (use_range) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
        return os_error(errno);
      }
      use_range = false;
      buffer.resize(1 << 20);
    }
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      done += w;
    }
  }
}

void copy_times(int fd, const struct stat& st) {
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(fd, times);
}

std::expected<void, FsError> copy_entry(int src_parent, const char* src_name, int dst_parent,
                                        const char* dst_name, const struct stat& st, dev_t device,
                                        bool& created);

std::expected<void, FsError> copy_file(int src_parent, const char* src_name, int dst_parent,
                                       const char* dst_name, const struct stat& st,
                                       bool& created) {
  Fd in(::openat(src_parent, src_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return os_error(errno);
  struct stat opened;
  if (::fstat(in.get(), &opened) != 0) return os_error(errno);
  if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return os_error(ESTALE);
  // O_EXCL: an item that appeared under the target name is never written into.
  Fd out(::openat(dst_parent, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return os_error(errno);
  created = true;
  if (auto copied = copy_bytes(in.get(), out.get()); !copied) return copied;
  ::fchmod(out.get(), st.st_mode & 07777);
  copy_times(out.get(), st);
  if (out.close() != 0) return os_error(errno);
  return {};
}

std::expected<void, FsError> copy_folder(int src_parent, const char* src_name, int dst_parent,
                                         const char* dst_name, const struct stat& st,
                                         dev_t device, bool& created) {
  if (st.st_dev != device) return os_error(EXDEV);
  Fd src(::openat(src_parent, src_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (src.get() < 0) return os_error(errno);
  struct stat opened;
  if (::fstat(src.get(), &opened) != 0) return os_error(errno);
  if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return os_error(ESTALE);
  if (::mkdirat(dst_parent, dst_name, 0700) != 0) return os_error(errno);
  created = true;
  Fd dst(::openat(dst_parent, dst_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dst.get() < 0) return os_error(errno);

  int list_fd = ::dup(src.get());
  if (list_fd < 0) return os_error(errno);
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(list_fd);
    return os_error(err);
  }
  std::expected<void, FsError> result;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) result = os_error(errno);
      break;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat child;
    if (::fstatat(src.get(), d->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
      result = os_error(errno);
      break;
    }
    bool child_created = false;
    result = copy_entry(src.get(), d->d_name, dst.get(), d->d_name, child, device, child_created);
    if (!result) break;
  }
  ::closedir(dir);
  if (!result) return result;
  ::fchmod(dst.get(), st.st_mode & 07777);
  copy_times(dst.get(), st);
  return {};
}

std::expected<void, FsError> copy_link(int src_parent, const char* src_name, int dst_parent,
                                       const char* dst_name, const struct stat& st,
                                       bool& created) {
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(src_parent, src_name, target.data(), target.size());
    if (n < 0) return os_error(errno);
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (::symlinkat(target.c_str(), dst_parent, dst_name) != 0) return os_error(errno);
  created = true;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(dst_parent, dst_name, times, AT_SYMLINK_NOFOLLOW);
  return {};
}

std::expected<void, FsError> copy_entry(int src_parent, const char* src_name, int dst_parent,
                                        const char* dst_name, const struct stat& st, dev_t device,
                                        bool& created) {
  if (S_ISREG(st.st_mode)) {
    return copy_file(src_parent, src_name, dst_parent, dst_name, st, created);
  }
  if (S_ISDIR(st.st_mode)) {
    return copy_folder(src_parent, src_name, dst_parent, dst_name, st, device, created);
  }
  if (S_ISLNK(st.st_mode)) {
    return copy_link(src_parent, src_name, dst_parent, dst_name, st, created);
  }
  return os_error(ENOTSUP);
}

}  // namespace

std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  int err = errno;
  // EINVAL also means "a folder into itself"; the checked rename then fails the same way.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return rename_checked(from, to);
  return os_error(err);
}

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target) {
  std::filesystem::path src_parent = source.parent_path();
  std::filesystem::path dst_parent = target.parent_path();
  if (!source.has_filename() || !target.has_filename()) return os_error(EINVAL);
  Fd src_dir(::open(src_parent.empty() ? "." : src_parent.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (src_dir.get() < 0) return os_error(errno);
  Fd dst_dir(::open(dst_parent.empty() ? "." : dst_parent.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dst_dir.get() < 0) return os_error(errno);
  std::string src_name = source.filename().native();
  std::string dst_name = target.filename().native();
  struct stat st;
  if (::fstatat(src_dir.get(), src_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return os_error(errno);
  }
  struct stat existing;
  if (::fstatat(dst_dir.get(), dst_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return os_error(EEXIST);
  }
  bool created = false;
  auto copied = copy_entry(src_dir.get(), src_name.c_str(), dst_dir.get(), dst_name.c_str(), st,
                           st.st_dev, created);
  // Only a target this copy created is removed, never one that was there before.
  if (!copied && created) (void)remove_tree(target);
  return copied;
}

}  // namespace platform
