// Linux implementation of the platform layer.
#include <dirent.h>
#include <pthread.h>
#include <pwd.h>
#include <fcntl.h>
#include <malloc.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/linux/mountinfo.h"
#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::optional<int64_t> unix_seconds(const struct stat& st) {
  int64_t secs = static_cast<int64_t>(st.st_mtim.tv_sec);
  return secs < 0 ? 0 : secs;
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Describes one entry of an open folder without following links. Returns 0, or the errno of
// a status that could not be read: the entry is then left out, and the caller tells an entry
// that vanished between listing and status (ENOENT) from one that could not be examined.
int describe_entry(int dirfd, const char* name, unsigned char type, DirEntry& out) {
  struct stat st;
  if (type == DT_DIR) {
    // A folder by its directory entry: one status query that also tells whether something is
    // mounted on it, instead of a stat and then the mount query (deep, narrow trees are
    // mostly folders).
    auto status = status_at(dirfd, name);
    if (!status) return status.error();
    if (S_ISDIR(status->st.st_mode)) {
      out.modified = unix_seconds(status->st);
      out.links = static_cast<uint32_t>(status->st.st_nlink);
      out.device = static_cast<uint64_t>(status->st.st_dev);
      out.file_id = static_cast<uint64_t>(status->st.st_ino);
      out.kind = status->mount_point ? EntryKind::Skipped : EntryKind::Folder;
      out.size = 0;
      return 0;
    }
    st = status->st;  // replaced by something else since it was listed
  } else if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  out.modified = unix_seconds(st);
  out.links = static_cast<uint32_t>(st.st_nlink);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.file_id = static_cast<uint64_t>(st.st_ino);
  if (S_ISDIR(st.st_mode)) {
    // Whatever is mounted here (another disk, a bind mount) is skipped like a junction: a scan
    // stays on its disk and never counts a folder twice. When in doubt, it is skipped.
    out.kind = is_mount_point_at(dirfd, name).value_or(true) ? EntryKind::Skipped
                                                             : EntryKind::Folder;
    out.size = 0;
    return 0;
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::fstatat(dirfd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      out.kind = EntryKind::Skipped;
      out.size = 0;
      return 0;
    }
  }
  out.kind = EntryKind::File;
  out.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
  return 0;
}

}  // namespace

void DirHandle::close() {
  if (m_native != -1) ::close(static_cast<int>(m_native));
  m_native = -1;
}

namespace {

constexpr int DIR_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens a path of several components below `base` one component at a time, for kernels
// without openat2: every step refuses a link.
int open_components(int base, const std::string& relative) {
  Fd current;
  int at = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    Fd next(::openat(at, part.c_str(), DIR_OPEN_FLAGS | O_NOFOLLOW));
    if (!next.valid()) return -1;
    current = std::move(next);
    at = current.get();
  }
  if (!current.valid()) errno = EINVAL;
  return current.release();
}

int open_below(int base, const std::string& relative) {
  if (relative.find('/') == std::string::npos) {
    return ::openat(base, relative.c_str(), DIR_OPEN_FLAGS | O_NOFOLLOW);
  }
  struct open_how how {};
  how.flags = DIR_OPEN_FLAGS;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
  long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno != ENOSYS && errno != EPERM) return -1;
  return open_components(base, relative);
}

}  // namespace

std::expected<DirHandle, uint32_t> open_directory(const DirHandle* base, std::string_view relative) {
  std::string text(relative);
  int fd = base == nullptr ? ::open(text.c_str(), DIR_OPEN_FLAGS)
                           : open_below(static_cast<int>(base->native()), text);
  // Below a folder, a link met on the way (ELOOP) or another mount (EXDEV) is where the way
  // leads elsewhere.
  if (fd < 0 && base != nullptr && (errno == ELOOP || errno == EXDEV)) return std::unexpected(HR_FOLDER_LINK);
  if (fd < 0) return std::unexpected(hresult_from_errno(errno));
  return DirHandle(fd);
}

uint32_t list_directory(const DirHandle& dir, const DirVisitor& visit) {
  int fd = static_cast<int>(dir.native());

  alignas(struct dirent64) char buffer[32 * 1024];
  DirEntry entry;
  // The first entry that could not be examined: a folder that can be listed but not searched
  // shows every name and no status, and must not pass for complete and empty.
  int unexamined = 0;
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return hresult_from_errno(errno);  // the rest of the listing is lost
    if (n == 0) break;
    for (long pos = 0; pos < n;) {
      // getdents64 records have the layout of glibc's dirent64.
      auto* d = reinterpret_cast<const struct dirent64*>(buffer + pos);
      pos += d->d_reclen;
      if (is_dot_or_dotdot(d->d_name)) continue;
      if (int err = describe_entry(fd, d->d_name, d->d_type, entry); err != 0) {
        if (err != ENOENT && unexamined == 0) unexamined = err;
        continue;
      }
      entry.name = std::string_view(d->d_name);
      visit(entry);
    }
  }
  return unexamined == 0 ? 0 : hresult_from_errno(unexamined);
}

uint32_t list_directory(const std::filesystem::path& dir, const DirVisitor& visit) {
  auto opened = open_directory(nullptr, dir.native());
  if (!opened) return opened.error();
  return list_directory(*opened, visit);
}

size_t raise_open_file_limit(size_t wanted) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < wanted) {
    rlim_t target = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
    if (target > limit.rlim_cur) {
      struct rlimit raised = limit;
      raised.rlim_cur = target;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = target;
    }
  }
  return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<size_t>(limit.rlim_cur);
}

void use_large_heap_steps() {
  // Freed memory above 16 MiB at a heap's top still goes back to the system.
  (void)::mallopt(M_TOP_PAD, 8 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

void* allocate_aligned_block(size_t bytes) {
  // Twice the size is mapped and the aligned middle kept, so that the block can take whole
  // large pages, which the system then uses for it when asked to (and has them).
  void* mapped = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + bytes - 1) & ~(static_cast<uintptr_t>(bytes) - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (uintptr_t end = start + 2 * bytes; end > aligned + bytes) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  }
  advise_large_pages(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<void*>(aligned);
}

void free_aligned_block(void* block, size_t bytes) {
  if (block != nullptr) ::munmap(block, bytes);
}

void* grow_page_block(void* block, size_t /*used*/, size_t old_bytes, size_t new_bytes) {
  // mremap moves the page tables, not the bytes: nothing is copied and no page faulted again.
  void* grown = block == nullptr
                    ? ::mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : ::mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) return nullptr;
  // The whole block, not only the large pages inside it: advice on a part would split the
  // mapping, and mremap refuses to move a range that spans two mappings.
  if (new_bytes >= (size_t{4} << 20)) (void)::madvise(grown, new_bytes, MADV_HUGEPAGE);
  return grown;
}

void free_page_block(void* block, size_t bytes) {
  if (block != nullptr) ::munmap(block, bytes);
}

std::vector<VolumeInfo> list_volumes() {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  std::vector<VolumeInfo> out;
  for (const auto& m : local_disk_mounts(text.str())) {
    struct statvfs vfs;
    if (::statvfs(m.mount_point.c_str(), &vfs) != 0) continue;
    uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (total == 0) continue;
    out.push_back({m.mount_point, total, static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize});
  }
  return out;
}

namespace {

void* run_thread_body(void* arg) {
  std::unique_ptr<std::move_only_function<void()>> body(static_cast<std::move_only_function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

bool start_detached_thread(std::move_only_function<void()> body, size_t stack_bytes) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(body));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &run_thread_body, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  owned.release();
  return true;
}

void raise_open_file_limit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_dir() {
  if (auto home = get_env("HOME"); home && !home->empty()) return *home;
  struct passwd pw;
  struct passwd* result = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return {};
}

void advise_large_pages(void* data, size_t bytes) {
  // Only the whole large pages inside the block; the ends stay small pages.
  constexpr uintptr_t LARGE = uintptr_t{2} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + LARGE - 1) & ~(LARGE - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(LARGE - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void prefault_pages(void* data, size_t bytes) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  // Refused (EINVAL) by kernels before 5.14: the pages are then faulted in as they are written.
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void set_app_identity() {}

std::optional<std::string> app_identity() { return std::nullopt; }

}  // namespace platform
