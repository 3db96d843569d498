// Linux implementation of the no-replace rename and the link-safe tree copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/linux/folder_chain.h"
#include "platform/linux/item_folder.h"
#include "platform/linux/made_removal.h"
#include "platform/file_transfer.h"

namespace platform {
namespace {

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

// The rename for file systems that refuse RENAME_NOREPLACE, relative to the open folders
// that hold the two names.
std::expected<void, FsError> rename_checked(int from_dir, const char* from, int to_dir, const char* to) {
  struct stat st;
  if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode)) {
    // link() never replaces: it fails with EEXIST when the name is taken.
    if (::linkat(from_dir, from, to_dir, to, 0) == 0) {
      if (::unlinkat(from_dir, from, 0) != 0) {
        int err = errno;
        ::unlinkat(to_dir, to, 0);
        return os_error(err);
      }
      return {};
    }
    if (errno == EEXIST) return os_error(EEXIST);
    // File systems without hard links fall through to the checked rename.
  }
  struct stat existing;
  if (::fstatat(to_dir, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) return os_error(EEXIST);
  if (errno != ENOENT) return os_error(errno);
  if (::renameat(from_dir, from, to_dir, to) != 0) return os_error(errno);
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

// Gives a move's copy the source's owner and group where the process may. An unprivileged
// user cannot give an item away but may still keep its group when a member of it, so the group
// alone is tried next. `set_owner` is fchown on a descriptor or fchownat on a link.
template <class SetOwner>
void keep_owner(const struct stat& src, TransferKind kind, SetOwner&& set_owner) {
  if (kind != TransferKind::Move) return;
  if (set_owner(src.st_uid, src.st_gid) == 0) return;
  (void)set_owner(static_cast<uid_t>(-1), src.st_gid);
}

// The mode the copy `fd` of `src` may carry, its owner and group settled first (fchown clears
// the set-ID bits, so the mode goes on afterwards). A set-ID bit never names an owner or group
// other than the source's: a plain copy is the copier's own and drops both, as cp does; only a
// folder's set-group-ID bit, which merely passes the folder's group on to new entries, stays
// where the group is the same. A move keeps each bit whose owner or group it kept.
mode_t settle_owner(int fd, const struct stat& src, TransferKind kind) {
  keep_owner(src, kind, [fd](uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); });
  mode_t mode = src.st_mode & 07777;
  struct stat now;
  if (::fstat(fd, &now) != 0) return mode & ~(S_ISUID | S_ISGID);
  bool keeps_owner = kind == TransferKind::Move && now.st_uid == src.st_uid;
  bool keeps_group = (kind == TransferKind::Move || S_ISDIR(src.st_mode)) && now.st_gid == src.st_gid;
  if (!keeps_owner) mode &= ~S_ISUID;
  if (!keeps_group) mode &= ~S_ISGID;
  return mode;
}

std::expected<void, FsError> copy_file(int src_parent, const char* src_name, int dst_parent,
                                       const char* dst_name, const struct stat& st,
                                       TransferKind kind, MadeItems<FileId>& made) {
  Fd in(::openat(src_parent, src_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return os_error(errno);
  struct stat opened;
  if (::fstat(in.get(), &opened) != 0) return os_error(errno);
  if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return os_error(ESTALE);
  // O_EXCL: an item that appeared under the target name is never written into.
  Fd out(::openat(dst_parent, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return os_error(errno);
  struct stat out_st;
  if (::fstat(out.get(), &out_st) != 0) return os_error(errno);
  made.add(file_id_of(out_st));
  if (auto copied = copy_bytes(in.get(), out.get()); !copied) return copied;
  ::fchmod(out.get(), settle_owner(out.get(), opened, kind));
  copy_times(out.get(), opened);
  if (out.close() != 0) return os_error(errno);
  return {};
}

// Gives the link `name` of `dir_fd`, just made by this process, its owner through a
// descriptor of the link itself: by name, a hard link to another file swapped in meanwhile
// would get the owner instead. Anything but a link of this process's own is left alone.
int chown_new_link(int dir_fd, const char* name, uid_t uid, gid_t gid) {
  Fd link(::openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.valid()) return -1;
  struct stat st;
  if (::fstat(link.get(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = ESTALE;
    return -1;
  }
  return ::fchownat(link.get(), "", uid, gid, AT_EMPTY_PATH);
}

std::expected<void, FsError> copy_link(int src_parent, const char* src_name, int dst_parent,
                                       const char* dst_name, const struct stat& st,
                                       TransferKind kind, MadeItems<FileId>& made) {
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
  // A link has no descriptor to ask: it is looked at by name at once, and only a link counts.
  struct stat link_st;
  if (::fstatat(dst_parent, dst_name, &link_st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  if (S_ISLNK(link_st.st_mode)) made.add(file_id_of(link_st));
  keep_owner(st, kind, [&](uid_t uid, gid_t gid) { return chown_new_link(dst_parent, dst_name, uid, gid); });
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(dst_parent, dst_name, times, AT_SYMLINK_NOFOLLOW);
  return {};
}

// A file, a link or anything else that is not a folder; fifos, sockets and devices fail.
std::expected<void, FsError> copy_non_folder(int src_parent, const char* src_name, int dst_parent,
                                             const char* dst_name, const struct stat& st,
                                             TransferKind kind, MadeItems<FileId>& made) {
  if (S_ISREG(st.st_mode)) {
    return copy_file(src_parent, src_name, dst_parent, dst_name, st, kind, made);
  }
  if (S_ISLNK(st.st_mode)) {
    return copy_link(src_parent, src_name, dst_parent, dst_name, st, kind, made);
  }
  return os_error(ENOTSUP);
}

constexpr size_t NO_RECORD = static_cast<size_t>(-1);

// One folder being copied: the source and its new copy, each with its descriptor (closed
// while the folder lies deeper than the open window), the source's status (identity, mode,
// times), the copy's identity and name, and the source entries still to copy.
struct CopyFrame {
  Fd src;
  Fd dst;
  struct stat src_st;
  dev_t dst_dev = 0;
  ino_t dst_ino = 0;
  std::string name;  // the copy's name in the folder above
  std::vector<std::string> names;
  size_t next = 0;
  size_t record = NO_RECORD;  // its place in TreeCopy's records, once one is needed
};

// A copied folder on the way to one whose mode is applied last: its name and the record of
// the folder above (NO_RECORD: the copy's own top, below the target's parent).
struct FolderRecord {
  size_t parent;
  std::string name;
};

// The copy of a folder tree. Iterative, so depth costs heap rather than stack, and at most
// MAX_OPEN_LEVELS levels are held open. A folder whose mode would keep its owner from
// writing into it (read-only, say) gets that mode only after the whole copy succeeded: until
// then a failed copy can still be removed completely. `holding` are the folder that takes the
// copy and those above it: a source folder among them, or among the copies still being
// filled, would have the copy walk into its own output without end. Every item made goes into
// `made`, the record its clean-up goes by.
class TreeCopy {
 public:
  TreeCopy(int dst_parent, TransferKind kind, const std::set<FileId>& holding,
           MadeItems<FileId>& made, const CopyStepHook& before_step)
      : m_dst_parent(dst_parent), m_kind(kind), m_holding(holding), m_made(made),
        m_before_step(before_step) {}

  std::expected<void, FsError> run(int src_parent, const char* src_name, const char* dst_name,
                                   const struct stat& st) {
    if (auto entered = may_enter(st); !entered) return entered;
    auto src = open_checked_folder(src_parent, src_name, st.st_dev, st.st_ino);
    if (!src) return os_error(src.error());
    if (auto pushed = push(std::move(*src), st, m_dst_parent, dst_name); !pushed) return pushed;
    while (!m_stack.empty()) {
      if (auto step = this->step(); !step) return step;
    }
    return apply_deferred_modes();
  }

 private:
  // EINVAL, as the system refuses to move a folder into itself, when the source folder `st`
  // holds the copy's destination or is one of the copies under way.
  std::expected<void, FsError> may_enter(const struct stat& st) const {
    const FileId id = file_id_of(st);
    if (m_holding.contains(id) || m_copies.contains(id)) return os_error(EINVAL);
    return {};
  }

  // Lists the source folder, then makes and opens its copy, as the deepest level. Listed first,
  // a folder never shows the copy's own output.
  std::expected<void, FsError> push(Fd src, const struct stat& src_st, int dst_parent,
                                    const std::string& name) {
    auto names = read_names(src.get());
    if (!names) return os_error(names.error());
    if (::mkdirat(dst_parent, name.c_str(), 0700) != 0) return os_error(errno);
    // Recorded before it is opened: a copy that cannot open it (no descriptor left) still has
    // its clean-up remove it.
    struct stat dst_st;
    if (::fstatat(dst_parent, name.c_str(), &dst_st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
    if (S_ISDIR(dst_st.st_mode)) m_made.add(file_id_of(dst_st));
    auto dst = open_checked_folder(dst_parent, name.c_str(), dst_st.st_dev, dst_st.st_ino);
    if (!dst) return os_error(dst.error());
    m_copies.insert(file_id_of(dst_st));
    m_stack.push_back({std::move(src), std::move(*dst), src_st, dst_st.st_dev, dst_st.st_ino, name,
                       std::move(*names), 0, NO_RECORD});
    if (m_stack.size() > MAX_OPEN_LEVELS) {
      CopyFrame& closed = m_stack[m_stack.size() - MAX_OPEN_LEVELS - 1];
      closed.src.reset();
      closed.dst.reset();
    }
    return {};
  }

  // Copies the deepest folder's next entry, or finishes that folder when none is left.
  std::expected<void, FsError> step() {
    CopyFrame& frame = m_stack.back();
    if (frame.next == frame.names.size()) return finish();
    std::string name = frame.names[frame.next++];
    if (m_before_step) {
      if (auto go_on = m_before_step(item_path(name)); !go_on) return go_on;
    }
    auto status = status_at(frame.src.get(), name.c_str());
    if (!status) return os_error(status.error());
    if (status->mount_point) return std::unexpected(mount_point_error());
    const struct stat& st = status->st;
    if (!S_ISDIR(st.st_mode)) {
      return copy_non_folder(frame.src.get(), name.c_str(), frame.dst.get(), name.c_str(), st,
                             m_kind, m_made);
    }
    if (auto entered = may_enter(st); !entered) return entered;
    auto src = open_checked_folder(frame.src.get(), name.c_str(), st.st_dev, st.st_ino);
    if (!src) return os_error(src.error());
    return push(std::move(*src), st, frame.dst.get(), name);
  }

  // The entry `name` of the deepest folder, relative to the folder copied.
  std::filesystem::path item_path(const std::string& name) const {
    std::filesystem::path path;
    for (size_t i = 1; i < m_stack.size(); ++i) path /= m_stack[i].name;
    return path / name;
  }

  // Gives the deepest folder its owner, its times and its mode (or defers the mode), then
  // steps back up.
  std::expected<void, FsError> finish() {
    CopyFrame& frame = m_stack.back();
    mode_t mode = settle_owner(frame.dst.get(), frame.src_st, m_kind);
    if ((mode & S_IRWXU) == S_IRWXU) {
      ::fchmod(frame.dst.get(), mode);
    } else {
      m_deferred.push_back({record_of(m_stack.size() - 1), mode});
    }
    copy_times(frame.dst.get(), frame.src_st);
    if (m_stack.size() >= 2) {
      CopyFrame& parent = m_stack[m_stack.size() - 2];
      if (!parent.src.valid()) {
        auto src = open_checked_folder(frame.src.get(), "..", parent.src_st.st_dev,
                                       parent.src_st.st_ino);
        if (!src) return os_error(src.error());
        auto dst = open_checked_folder(frame.dst.get(), "..", parent.dst_dev, parent.dst_ino);
        if (!dst) return os_error(dst.error());
        parent.src = std::move(*src);
        parent.dst = std::move(*dst);
      }
    }
    m_copies.erase(FileId{frame.dst_dev, frame.dst_ino});
    m_stack.pop_back();
    return {};
  }

  // The record of the level `index` of the stack, made (with those above it) when missing.
  size_t record_of(size_t index) {
    size_t first = index;
    while (first > 0 && m_stack[first - 1].record == NO_RECORD) --first;
    for (size_t i = first; i <= index; ++i) {
      if (m_stack[i].record != NO_RECORD) continue;
      size_t parent = i == 0 ? NO_RECORD : m_stack[i - 1].record;
      m_records.push_back({parent, m_stack[i].name});
      m_stack[i].record = m_records.size() - 1;
    }
    return m_stack[index].record;
  }

  // Applies the deferred modes, inner folders before the folders holding them, each folder
  // reached again from the target's parent without following a link.
  std::expected<void, FsError> apply_deferred_modes() {
    for (const auto& [record, mode] : m_deferred) {
      std::vector<const std::string*> chain;
      for (size_t r = record; r != NO_RECORD; r = m_records[r].parent) {
        chain.push_back(&m_records[r].name);
      }
      Fd folder;
      int at = m_dst_parent;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        folder.reset(::openat(at, (*it)->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) return os_error(errno);
        at = folder.get();
      }
      if (::fchmod(folder.get(), mode) != 0) return os_error(errno);
    }
    return {};
  }

  int m_dst_parent;
  TransferKind m_kind;
  const std::set<FileId>& m_holding;
  MadeItems<FileId>& m_made;
  const CopyStepHook& m_before_step;
  std::set<FileId> m_copies;  // the copies on the stack: folders still being filled
  std::vector<CopyFrame> m_stack;
  std::vector<FolderRecord> m_records;
  std::vector<std::pair<size_t, mode_t>> m_deferred;
};

}  // namespace

std::expected<void, FsError> rename_no_replace_at(int from_dir, const char* from, int to_dir,
                                                  const char* to) {
  // A mount point stays where it is mounted; whatever else fails is left to the rename.
  if (auto status = status_at(from_dir, from); status && status->mount_point) {
    return std::unexpected(mount_point_error());
  }
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  // EINVAL also means "a folder into itself"; the checked rename then fails the same way.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return rename_checked(from_dir, from, to_dir, to);
  return os_error(err);
}

std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to,
                                               const std::filesystem::path& root) {
  auto folder = open_item_folder(from, root);
  if (!folder) return std::unexpected(folder.error());
  // The new name is taken as written, in the folder it names: a rename within the item's own
  // folder stays in the folder just reached.
  auto from_parts = split_parent(from.native());
  auto to_parts = split_parent(to.native());
  if (!to_parts) return os_error(EINVAL);
  if (from_parts && from_parts->first == to_parts->first) {
    return rename_no_replace_at(folder->fd.get(), folder->name.c_str(), folder->fd.get(),
                                to_parts->second.c_str());
  }
  return rename_no_replace_at(folder->fd.get(), folder->name.c_str(), AT_FDCWD, to.c_str());
}

std::expected<bool, FsError> lies_within(const std::filesystem::path& dest,
                                         const std::filesystem::path& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  Fd at(::open(dest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) return os_error(errno);
  auto holding = folders_holding(at.get());
  if (!holding) return os_error(holding.error());
  return holding->contains(file_id_of(st));
}

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target, TransferKind kind,
                                       const CopyStepHook& before_step,
                                       const std::filesystem::path& source_root) {
  std::filesystem::path dst_parent = target.parent_path();
  if (!source.has_filename() || !target.has_filename()) return os_error(EINVAL);
  auto src_folder = open_item_folder(source, source_root);
  if (!src_folder) return std::unexpected(src_folder.error());
  Fd src_dir = std::move(src_folder->fd);
  Fd dst_dir(::open(dst_parent.empty() ? "." : dst_parent.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dst_dir.get() < 0) return os_error(errno);
  std::string src_name = std::move(src_folder->name);
  std::string dst_name = target.filename().native();
  auto status = status_at(src_dir.get(), src_name.c_str());
  if (!status) return os_error(status.error());
  const struct stat& st = status->st;
  struct stat existing;
  if (::fstatat(dst_dir.get(), dst_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return os_error(EEXIST);
  }
  if (status->mount_point) return std::unexpected(mount_point_error());
  MadeItems<FileId> made;
  std::expected<void, FsError> copied;
  if (S_ISDIR(st.st_mode)) {
    auto holding = folders_holding(dst_dir.get());
    if (!holding) return os_error(holding.error());
    copied = TreeCopy(dst_dir.get(), kind, *holding, made, before_step)
                 .run(src_dir.get(), src_name.c_str(), dst_name.c_str(), st);
  } else {
    copied = copy_non_folder(src_dir.get(), src_name.c_str(), dst_dir.get(), dst_name.c_str(), st,
                             kind, made);
  }
  if (copied || made.empty()) return copied;
  // Through the folder opened at the start, which holds the copy even if it was renamed since.
  made.seal();
  CopyLeftovers left(target);
  remove_made_items(dst_dir.get(), dst_name, made, left);
  return std::unexpected(left.told_with(copied.error()));
}

}  // namespace platform
