// Linux implementation of the no-replace rename and the link-safe tree copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/linux/folder_chain.h"
#include "platform/linux/item_folder.h"
#include "platform/linux/item_stamp.h"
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

// What a move's copy read of one source item, to tell at the removal whether it is still that
// item, unchanged: its stamp and kind and, but for a folder (whose times change with every
// entry added or removed, and whose new entries are judged themselves), its size and its
// modification and change times.
struct ReadItem {
  ItemStamp stamp;
  mode_t type = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
  nlink_t links = 0;
};

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source items a move's copy read, the first its top; the removal takes only these.
class ReadItems : public KnownItems {
 public:
  void add(const EntryStatus& status) {
    const struct stat& st = status.st;
    m_items.push_back({stamp_of(status), st.st_mode & S_IFMT, st.st_size, st.st_mtim, st.st_ctim, st.st_nlink});
    if (m_items.size() == 1) m_top = m_items.front();
  }
  void seal() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const ReadItem& a, const ReadItem& b) { return a.stamp.key() < b.stamp.key(); });
  }

  bool known(int, const std::string&, const EntryStatus& status, bool top) const override {
    if (top) return unchanged(m_top, status);
    auto first = std::lower_bound(m_items.begin(), m_items.end(), file_id_of(status.st),
                                  [](const ReadItem& a, const FileId& id) { return a.stamp.key() < id; });
    for (auto it = first; it != m_items.end() && it->stamp.key() == file_id_of(status.st); ++it) {
      if (unchanged(*it, status)) return true;
    }
    return false;
  }

 private:
  static bool unchanged(const ReadItem& read, const EntryStatus& status) {
    const struct stat& st = status.st;
    if (!read.stamp.same_item(stamp_of(status)) || (st.st_mode & S_IFMT) != read.type) return false;
    if (S_ISDIR(st.st_mode)) return true;
    // A file with other names changes its change time as the move removes them, one by one;
    // its size and modification time still tell a write.
    bool same_change = same_time(st.st_ctim, read.changed) || read.links > 1;
    return st.st_size == read.size && same_time(st.st_mtim, read.modified) && same_change;
  }

  ReadItem m_top;
  std::vector<ReadItem> m_items;
};

// The record a copy keeps: what it made (for its clean-up) and, for a move, what it read.
struct CopyRecord {
  MadeItems<ItemStamp> made;
  ReadItems* read = nullptr;
};

std::expected<void, FsError> copy_file(int src_parent, const char* src_name, int dst_parent,
                                       const char* dst_name, const struct stat& st,
                                       TransferKind kind, CopyRecord& record) {
  Fd in(::openat(src_parent, src_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return os_error(errno);
  auto read = status_of_fd(in.get());
  if (!read) return os_error(read.error());
  const struct stat& opened = read->st;
  if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return os_error(ESTALE);
  // What is recorded is what the file was before a byte was read: a write during the copy
  // makes it another file than the one read.
  if (record.read != nullptr) record.read->add(*read);
  // O_EXCL: an item that appeared under the target name is never written into.
  Fd out(::openat(dst_parent, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return os_error(errno);
  auto made = stamp_of_open(out.get());
  if (!made) return os_error(made.error());
  record.made.add(*made);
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
                                       const char* dst_name, const EntryStatus& status,
                                       TransferKind kind, CopyRecord& record) {
  const struct stat& st = status.st;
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
  if (record.read != nullptr) record.read->add(status);
  if (::symlinkat(target.c_str(), dst_parent, dst_name) != 0) return os_error(errno);
  // A link has no descriptor to ask: it is looked at by name at once, and only a link counts.
  auto link_status = status_at(dst_parent, dst_name);
  if (!link_status) return os_error(link_status.error());
  if (S_ISLNK(link_status->st.st_mode)) record.made.add(stamp_of(*link_status));
  keep_owner(st, kind, [&](uid_t uid, gid_t gid) { return chown_new_link(dst_parent, dst_name, uid, gid); });
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(dst_parent, dst_name, times, AT_SYMLINK_NOFOLLOW);
  return {};
}

// A file, a link or anything else that is not a folder; fifos, sockets and devices fail.
std::expected<void, FsError> copy_non_folder(int src_parent, const char* src_name, int dst_parent,
                                             const char* dst_name, const EntryStatus& status,
                                             TransferKind kind, CopyRecord& record) {
  if (S_ISREG(status.st.st_mode)) {
    return copy_file(src_parent, src_name, dst_parent, dst_name, status.st, kind, record);
  }
  if (S_ISLNK(status.st.st_mode)) {
    return copy_link(src_parent, src_name, dst_parent, dst_name, status, kind, record);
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
  ItemStamp dst_stamp;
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
// `record`, which its clean-up goes by, and for a move every item read as well.
class TreeCopy {
 public:
  TreeCopy(int dst_parent, TransferKind kind, const std::set<FileId>& holding, CopyRecord& record,
           const CopyStepHook& before_step)
      : m_dst_parent(dst_parent), m_kind(kind), m_holding(holding), m_record(record),
        m_before_step(before_step) {}

  // Copies the source folder open as `src` (found as `status`) to `dst_name`.
  std::expected<void, FsError> run(Fd src, const EntryStatus& status, const char* dst_name) {
    if (auto entered = may_enter(status.st); !entered) return entered;
    if (m_record.read != nullptr) m_record.read->add(status);
    if (auto pushed = push(std::move(src), status.st, m_dst_parent, dst_name); !pushed) return pushed;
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
    // its clean-up remove it. Once open, its record gains the generation.
    auto made = status_at(dst_parent, name.c_str());
    if (!made) return os_error(made.error());
    const struct stat& dst_st = made->st;
    if (!S_ISDIR(dst_st.st_mode)) return os_error(ESTALE);
    ItemStamp stamp = stamp_of(*made);
    auto dst = open_checked_folder(dst_parent, name.c_str(), dst_st.st_dev, dst_st.st_ino);
    if (dst) stamp.generation = generation_of(dst->get());
    m_record.made.add(stamp);
    if (!dst) return os_error(dst.error());
    m_copies.insert(file_id_of(dst_st));
    m_stack.push_back({std::move(src), std::move(*dst), src_st, dst_st.st_dev, dst_st.st_ino, stamp, name,
                       std::move(*names), 0, NO_RECORD});
    if (m_stack.size() > MAX_OPEN_LEVELS) {
      CopyFrame& closed = m_stack[m_stack.size() - MAX_OPEN_LEVELS - 1];
      closed.src.reset();
      closed.dst.reset();
    }
    return {};
  }

  // Copies the deepest folder's next entry, or finishes that folder when none is left. A
  // failure names the item it failed on.
  std::expected<void, FsError> step() {
    CopyFrame& frame = m_stack.back();
    if (frame.next == frame.names.size()) {
      // The folder's path is taken before it leaves the stack, yet only on failure: on a deep
      // tree it costs its depth.
      std::filesystem::path folder;
      auto finished = finish(&folder);
      return on_item(std::move(finished), [&] { return folder; });
    }
    std::string name = frame.names[frame.next++];
    return on_item(copy_entry(name), [&] { return item_path(name); });
  }

  template <class PathOf>
  static std::expected<void, FsError> on_item(std::expected<void, FsError> done, PathOf&& path_of) {
    if (!done && done.error().item.empty()) done.error().item = path_of();
    return done;
  }

  // Copies the entry `name` of the deepest folder.
  std::expected<void, FsError> copy_entry(const std::string& name) {
    CopyFrame& frame = m_stack.back();
    if (m_before_step) {
      if (auto go_on = m_before_step(item_path(name)); !go_on) return go_on;
    }
    auto status = status_at(frame.src.get(), name.c_str());
    if (!status) return os_error(status.error());
    if (status->mount_point) return std::unexpected(mount_point_error());
    const struct stat& st = status->st;
    if (!S_ISDIR(st.st_mode)) {
      return copy_non_folder(frame.src.get(), name.c_str(), frame.dst.get(), name.c_str(), *status,
                             m_kind, m_record);
    }
    if (auto entered = may_enter(st); !entered) return entered;
    auto src = open_checked_folder(frame.src.get(), name.c_str(), st.st_dev, st.st_ino);
    if (!src) return os_error(src.error());
    if (m_record.read != nullptr) m_record.read->add(*status);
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
  std::expected<void, FsError> finish(std::filesystem::path* failed_at) {
    CopyFrame& frame = m_stack.back();
    auto failed = [&](int code) {
      *failed_at = item_path("").parent_path();
      return os_error(code);
    };
    mode_t mode = settle_owner(frame.dst.get(), frame.src_st, m_kind);
    if ((mode & S_IRWXU) == S_IRWXU) {
      ::fchmod(frame.dst.get(), mode);
    } else {
      m_deferred.push_back({record_of(m_stack.size() - 1), mode, frame.dst_stamp});
    }
    copy_times(frame.dst.get(), frame.src_st);
    if (m_stack.size() >= 2) {
      CopyFrame& parent = m_stack[m_stack.size() - 2];
      if (!parent.src.valid()) {
        auto src = open_checked_folder(frame.src.get(), "..", parent.src_st.st_dev,
                                       parent.src_st.st_ino);
        if (!src) return failed(src.error());
        auto dst = open_checked_folder(frame.dst.get(), "..", parent.dst_dev, parent.dst_ino);
        if (!dst) return failed(dst.error());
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
  // reached again from the target's parent without following a link. A folder found there that
  // is not the copy's own (the copy's was moved away and another put in its place) keeps its
  // mode: the copy's own is no longer where it made it, and the other is someone else's.
  std::expected<void, FsError> apply_deferred_modes() {
    for (const DeferredMode& deferred : m_deferred) {
      std::vector<const std::string*> chain;
      for (size_t r = deferred.record; r != NO_RECORD; r = m_records[r].parent) {
        chain.push_back(&m_records[r].name);
      }
      Fd folder;
      int at = m_dst_parent;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        folder.reset(::openat(at, (*it)->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) return os_error(errno);
        at = folder.get();
      }
      auto found = stamp_of_open(folder.get());
      if (!found) return os_error(found.error());
      if (!deferred.folder.same_item(*found)) continue;
      if (::fchmod(folder.get(), deferred.mode) != 0) return os_error(errno);
    }
    return {};
  }

  // A folder whose mode is applied once the copy is complete, and which folder it must be.
  struct DeferredMode {
    size_t record;
    mode_t mode;
    ItemStamp folder;
  };

  int m_dst_parent;
  TransferKind m_kind;
  const std::set<FileId>& m_holding;
  CopyRecord& m_record;
  const CopyStepHook& m_before_step;
  std::set<FileId> m_copies;  // the copies on the stack: folders still being filled
  std::vector<CopyFrame> m_stack;
  std::vector<FolderRecord> m_records;
  std::vector<DeferredMode> m_deferred;
};

// Where a copy goes and what it starts from: the folders holding the source and the target,
// opened once by their paths, the two names in them, and the source's status.
struct CopyEnds {
  Fd src_dir;
  Fd dst_dir;
  std::string src_name;
  std::string dst_name;
  EntryStatus status;
};

// Opens both ends of a copy of `source` to `target`, refusing an existing target and a mount
// point at `source`. The source's folder is reached from `source_root` as `open_item_folder`
// reaches it.
std::expected<CopyEnds, FsError> open_ends(const std::filesystem::path& source, const std::filesystem::path& target,
                                           const std::filesystem::path& source_root) {
  std::filesystem::path dst_parent = target.parent_path();
  if (!source.has_filename() || !target.has_filename()) return os_error(EINVAL);
  auto src_folder = open_item_folder(source, source_root);
  if (!src_folder) return std::unexpected(src_folder.error());
  CopyEnds ends;
  ends.src_dir = std::move(src_folder->fd);
  ends.src_name = std::move(src_folder->name);
  ends.dst_dir.reset(::open(dst_parent.empty() ? "." : dst_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!ends.dst_dir.valid()) return os_error(errno);
  ends.dst_name = target.filename().native();
  auto status = status_at(ends.src_dir.get(), ends.src_name.c_str());
  if (!status) return os_error(status.error());
  ends.status = *status;
  struct stat existing;
  if (::fstatat(ends.dst_dir.get(), ends.dst_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return os_error(EEXIST);
  }
  if (ends.status.mount_point) return std::unexpected(mount_point_error());
  return ends;
}

// Copies between the opened `ends`, recording into `record`; a failed copy removes what it
// made and returns its error with what it left. `source_folder`, for a folder, is handed the
// source folder it read, still open.
std::expected<void, FsError> copy_between(const std::filesystem::path& target, CopyEnds& ends, TransferKind kind,
                                          const CopyStepHook& before_step, CopyRecord& record,
                                          Fd* source_folder = nullptr) {
  const struct stat& st = ends.status.st;
  std::expected<void, FsError> copied;
  if (S_ISDIR(st.st_mode)) {
    auto holding = folders_holding(ends.dst_dir.get());
    if (!holding) return os_error(holding.error());
    auto src = open_checked_folder(ends.src_dir.get(), ends.src_name.c_str(), st.st_dev, st.st_ino);
    if (!src) return os_error(src.error());
    // Opened anew from the folder itself, not duplicated: a duplicate would share the listing's
    // position, at its end once the copy read it.
    if (source_folder != nullptr) source_folder->reset(::openat(src->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    copied = TreeCopy(ends.dst_dir.get(), kind, *holding, record, before_step)
                 .run(std::move(*src), ends.status, ends.dst_name.c_str());
  } else {
    copied = copy_non_folder(ends.src_dir.get(), ends.src_name.c_str(), ends.dst_dir.get(), ends.dst_name.c_str(),
                             ends.status, kind, record);
  }
  if (copied || record.made.empty()) return copied;
  // Through the folder opened at the start, which holds the copy even if it was renamed since.
  record.made.seal();
  CopyLeftovers left(target);
  remove_known_items(ends.dst_dir.get(), ends.dst_name, MadeByCopy(record.made), left);
  return std::unexpected(left.told_with(copied.error()));
}

// Whether the item at `target`'s path, looked up afresh, is still the copy's own top.
bool target_holds_copy(const std::filesystem::path& target, const MadeItems<ItemStamp>& made) {
  std::filesystem::path parent = target.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  const std::string name = target.filename().native();
  auto status = status_at(dir.get(), name.c_str());
  return status && !status->mount_point && MadeByCopy(made).known(dir.get(), name, *status, true);
}

// The name under which the open folder `parent_fd` now holds the source folder `top` (read as
// `read`): `name` when it still does, else the entry it was renamed to; nothing when it left
// the folder. `replaced` tells whether another item now stands at `name`.
std::optional<std::string> source_name_now(int parent_fd, const std::string& name, const KnownItems& read,
                                           bool& replaced) {
  auto status = status_at(parent_fd, name.c_str());
  replaced = status.has_value();
  if (status && !status->mount_point && read.known(parent_fd, name, *status, true)) {
    replaced = false;
    return name;
  }
  auto names = read_names(parent_fd);
  if (!names) return std::nullopt;
  for (const std::string& other : *names) {
    auto found = status_at(parent_fd, other.c_str());
    if (found && !found->mount_point && S_ISDIR(found->st.st_mode) && read.known(parent_fd, other, *found, true)) {
      return other;
    }
  }
  return std::nullopt;
}

// Removes what a complete move copied from the source folder, open as `top`, and then the
// folder itself from `ends.src_dir` under whatever name it now has there.
void remove_moved_folder(const std::filesystem::path& source, CopyEnds& ends, Fd top, const ReadItems& read,
                         MoveOutcome& out) {
  bool replaced = false;
  auto name = source_name_now(ends.src_dir.get(), ends.src_name, read, replaced);
  const std::filesystem::path now = name ? source.parent_path() / *name : source;
  CopyLeftovers left(now);
  bool emptied = remove_known_contents(std::move(top), read, left);
  bool top_stays = !emptied || !name;
  if (emptied && name) {
    auto status = status_at(ends.src_dir.get(), name->c_str());
    if (status && !status->mount_point && read.known(ends.src_dir.get(), *name, *status, true)) {
      if (::unlinkat(ends.src_dir.get(), name->c_str(), AT_REMOVEDIR) != 0) {
        left.removal_failed({errno});
        top_stays = true;
      }
    } else {
      top_stays = true;
    }
  }
  out.removal_failed = left.failure().has_value();
  out.note = moved_source_note(source, now, left, replaced, top_stays && !name);
}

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
  auto ends = open_ends(source, target, source_root);
  if (!ends) return std::unexpected(ends.error());
  CopyRecord record;
  return copy_between(target, *ends, kind, before_step, record);
}

std::expected<MoveOutcome, FsError> move_tree(const std::filesystem::path& source,
                                              const std::filesystem::path& target, const MoveHooks& hooks,
                                              const std::filesystem::path& source_root) {
  auto ends = open_ends(source, target, source_root);
  if (!ends) return std::unexpected(ends.error());
  ReadItems read;
  CopyRecord record;
  record.read = &read;
  Fd top;
  if (auto copied = copy_between(target, *ends, TransferKind::Move, hooks.before_step, record, &top); !copied) {
    return std::unexpected(copied.error());
  }
  record.made.seal();
  read.seal();
  if (hooks.before_removal) hooks.before_removal();
  MoveOutcome out;
  if (!target_holds_copy(target, record.made)) {
    out.copy_not_at_target = true;
    return out;
  }
  if (S_ISDIR(ends->status.st.st_mode)) {
    remove_moved_folder(source, *ends, std::move(top), read, out);
    return out;
  }
  CopyLeftovers left(source);
  remove_known_items(ends->src_dir.get(), ends->src_name, read, left);
  out.removal_failed = left.failure().has_value();
  out.note = moved_source_note(source, source, left, left.not_at_target(), false);
  return out;
}

}  // namespace platform
