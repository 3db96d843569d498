// Linux implementation of the link-safe file-system services: fd-relative listing and removal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/entry_status.h"
#include "platform/linux/fd.h"
#include "platform/linux/item_folder.h"
#include "platform/linux/made_removal.h"
#include "platform/file_system.h"
#include "platform/platform.h"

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

// `open_checked_folder` with the identity of `expected`, the error as an FsError.
std::expected<Fd, FsError> open_checked(int parent_fd, const char* name,
                                        const struct stat& expected) {
  auto fd = open_checked_folder(parent_fd, name, expected.st_dev, expected.st_ino);
  if (!fd) return os_error(fd.error());
  return std::move(*fd);
}

// One folder being emptied: its descriptor (closed while it lies deeper than the open
// window), its identity, its name in the folder above, the entries still to remove, when the
// walk made it writable the mode it had, and whether something in it stays.
struct Frame {
  Fd fd;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  std::vector<std::string> names;
  size_t next = 0;
  std::optional<mode_t> lent_mode;
  bool kept = false;
};

// Reopens the folder of `frame`, whose descriptor was closed, as ".." of its open child
// `child_fd`; anything but the very folder that was left (moved away meanwhile) is ESTALE.
std::optional<FsError> reopen_from_child(Frame& frame, int child_fd) {
  auto fd = open_checked_folder(child_fd, "..", frame.dev, frame.ino);
  if (!fd) return FsError{fd.error()};
  frame.fd = std::move(*fd);
  return std::nullopt;
}

// Opens a frame for the folder `fd`, reading its entries at once so that no listing stays
// open while the walk goes deeper. A folder that cannot be listed counts as keeping something.
Frame make_frame(Fd fd, const struct stat& st, std::string name, std::optional<FsError>& error) {
  Frame frame{std::move(fd), st.st_dev, st.st_ino, std::move(name), {}, 0, std::nullopt, false};
  auto names = read_names(frame.fd.get());
  if (names) {
    frame.names = std::move(*names);
  } else {
    frame.kept = true;
    if (!error) error = FsError{names.error()};
  }
  return frame;
}

// A read-only folder of the user's own (an unpacked archive, a package cache) would stop the
// removal of its entries half-way: it gets its owner's write bit, through the descriptor that
// was opened and checked, never by path. Folders of other users are left as they are and
// their entries fail as the system says.
void lend_write_bit(Frame& frame) {
  if (frame.names.empty()) return;
  struct stat st;
  if (::fstat(frame.fd.get(), &st) != 0) return;
  if ((st.st_mode & S_IWUSR) != 0 || st.st_uid != ::geteuid()) return;
  const mode_t mode = st.st_mode & 07777;
  if (::fchmod(frame.fd.get(), mode | S_IWUSR) == 0) frame.lent_mode = mode;
}

// Gives a folder whose entries are all handled its own mode back (its removal needs only the
// folder above to be writable), so that one which stays is left as it was found.
void return_write_bit(Frame& frame) {
  if (frame.lent_mode && frame.fd.valid()) (void)::fchmod(frame.fd.get(), *frame.lent_mode);
  frame.lent_mode.reset();
}

// A removal limited to known items: every other entry stays, with the folders that hold it, and
// `left` hears of it by its path below its `target()`, the path the items were known at.
struct MadeOnly {
  const KnownItems& known;
  CopyLeftovers& left;
  bool top_kept = false;  // set by the walk: something below the top stays
};

// The path of the entry `name` of the deepest folder of `stack`, below `top`.
std::filesystem::path path_below(const std::filesystem::path& top, const std::vector<Frame>& stack,
                                 const std::string& name) {
  std::filesystem::path path = top;
  for (size_t i = 1; i < stack.size(); ++i) path /= stack[i].name;
  return path / name;
}

// Whether the entry `name` of `parent_fd` is still the folder `dev`/`ino`: a removal of made
// items checks again at the moment it acts, since the folder's name may have been given to
// another folder while its entries went.
bool still_the_folder(int parent_fd, const std::string& name, dev_t dev, ino_t ino) {
  auto now = status_at(parent_fd, name.c_str());
  return now && !now->mount_point && now->st.st_dev == dev && now->st.st_ino == ino;
}

// Removes everything below the open folder `top`, never entering a mount point (a btrfs
// subvolume is an ordinary folder); with `only`, just the entries the copy made. Iterative, so
// a deep tree costs heap, not stack, and at most MAX_OPEN_LEVELS folders are open at a time.
// Returns the first error met; the walk carries on past entries it cannot remove, and a folder
// with something left in it is not tried.
std::optional<FsError> remove_contents(Fd top, MadeOnly* only = nullptr) {
  std::optional<FsError> first_error;
  auto note = [&](FsError error) {
    if (!first_error) first_error = error;
  };
  struct stat top_st;
  if (::fstat(top.get(), &top_st) != 0) return FsError{errno};

  std::vector<Frame> stack;
  // Something in the deepest folder stays: told to `only` as not known when `foreign`, else as
  // an item that could not be removed.
  auto keep = [&](const std::string& name, bool foreign) {
    stack.back().kept = true;
    if (!only) return;
    auto path_of = [&] { return path_below(only->left.target(), stack, name); };
    if (foreign) {
      only->left.keep(path_of);
    } else {
      only->left.stuck(path_of);
    }
  };
  stack.push_back(make_frame(std::move(top), top_st, std::string(), first_error));
  lend_write_bit(stack.back());
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.names.size()) {
      return_write_bit(frame);
      if (stack.size() == 1) break;
      Frame& parent = stack[stack.size() - 2];
      if (!parent.fd.valid()) {
        if (auto err = reopen_from_child(parent, frame.fd.get())) {
          note(*err);
          break;  // the folders above can no longer be reached safely
        }
      }
      Frame done = std::move(frame);
      stack.pop_back();
      if (done.kept) {
        stack.back().kept = true;
      } else if (only && !still_the_folder(stack.back().fd.get(), done.name, done.dev, done.ino)) {
        keep(done.name, true);
      } else if (::unlinkat(stack.back().fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0) {
        note({errno});
        keep(done.name, false);
      }
      continue;
    }
    const std::string& name = frame.names[frame.next++];
    auto status = status_at(frame.fd.get(), name.c_str());
    if (!status) {
      if (status.error() != ENOENT) {
        note({status.error()});
        keep(name, false);
      }
      continue;
    }
    if (only && (status->mount_point || !only->known.known(frame.fd.get(), name, *status, false))) {
      keep(name, true);
      continue;
    }
    if (status->mount_point) {
      note(mount_point_error());  // what is mounted here lies outside the selection
      keep(name, false);
      continue;
    }
    if (!S_ISDIR(status->st.st_mode)) {
      if (::unlinkat(frame.fd.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        note({errno});
        keep(name, false);
      }
      continue;
    }
    auto child = open_checked(frame.fd.get(), name.c_str(), status->st);
    if (!child) {
      note(child.error());
      keep(name, false);
      continue;
    }
    std::string child_name = name;  // `frame` may move when the stack grows
    stack.push_back(make_frame(std::move(*child), status->st, std::move(child_name), first_error));
    lend_write_bit(stack.back());
    if (stack.size() > MAX_OPEN_LEVELS) stack[stack.size() - MAX_OPEN_LEVELS - 1].fd.reset();
  }
  // A walk cut short leaves the folders it still holds as it found them.
  for (Frame& left : stack) return_write_bit(left);
  if (only) only->top_kept = stack.empty() || stack.front().kept || first_error.has_value();
  return first_error;
}

// Removes the entry `name` of the open folder `parent_fd` as `remove_tree` describes.
std::expected<void, FsError> remove_entry_at(int parent_fd, const char* name, RemoveMode mode) {
  auto status = status_at(parent_fd, name);
  if (!status) return os_error(status.error());
  const struct stat& st = status->st;
  if (status->mount_point) return std::unexpected(mount_point_error());
  if (!S_ISDIR(st.st_mode)) {
    if (mode == RemoveMode::FolderOnly) {
      if (!S_ISLNK(st.st_mode)) return os_error(ENOTDIR);
      // Refused as the link it is, told by what it leads to.
      FsError link{ELOOP};
      struct stat target {};
      link.link = ::fstatat(parent_fd, name, &target, 0) != 0 ? LinkKind::Dangling
                  : S_ISDIR(target.st_mode)                  ? LinkKind::ToFolder
                                                             : LinkKind::ToFile;
      return std::unexpected(link);
    }
    if (::unlinkat(parent_fd, name, 0) != 0) return os_error(errno);
    return {};
  }
  if (mode == RemoveMode::NonFolderOnly) return os_error(EISDIR);
  auto dir = open_checked(parent_fd, name, st);
  if (!dir) return std::unexpected(dir.error());
  if (auto err = remove_contents(std::move(*dir))) return std::unexpected(*err);
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return os_error(errno);
  return {};
}

// Opens the folder `sub` of the open Trash folder `trash_fd` as itself: never a link or a
// mount point. An invalid Fd when there is no such entry.
std::expected<Fd, FsError> open_trash_folder(int trash_fd, const char* sub) {
  auto status = status_at(trash_fd, sub);
  if (!status) {
    if (status.error() == ENOENT) return Fd();
    return os_error(status.error());
  }
  if (status->mount_point) return std::unexpected(mount_point_error());
  if (!S_ISDIR(status->st.st_mode)) return os_error(ENOTDIR);
  return open_checked(trash_fd, sub, status->st);
}

constexpr std::string_view TRASH_INFO_SUFFIX = ".trashinfo";

// Removes the trashed items in files/ and their records in info/. A record goes only once its
// item is gone: an item that cannot be removed completely keeps its record, so it stays a
// whole entry that a file manager can still show and restore. Records without an item and
// entries of info/ that are no records go as well. An item without a record goes unless a
// record for it appeared meanwhile (trashing writes the record first, then moves the item
// in). Returns the first error; the walk carries on past what it cannot remove.
std::optional<FsError> empty_trash_entries(int trash_fd) {
  std::optional<FsError> first_error;
  auto note = [&](const FsError& error) {
    if (!first_error && error.code != ENOENT) first_error = error;
  };
  auto files = open_trash_folder(trash_fd, "files");
  auto info = open_trash_folder(trash_fd, "info");
  if (!files) note(files.error());
  if (!info) note(info.error());
  // Without a readable files/ nothing can tell which records still have items: all stay.
  if (info && info->valid() && files) {
    auto records = read_names(info->get());
    if (!records) note(FsError{records.error()});
    for (const std::string& record : records.value_or(std::vector<std::string>{})) {
      std::string_view name(record);
      if (name.size() > TRASH_INFO_SUFFIX.size() && name.ends_with(TRASH_INFO_SUFFIX) &&
          files->valid()) {
        std::string item(name.substr(0, name.size() - TRASH_INFO_SUFFIX.size()));
        if (auto removed = remove_entry_at(files->get(), item.c_str(), RemoveMode::Any);
            !removed && removed.error().code != ENOENT) {
          note(removed.error());
          continue;
        }
      }
      if (auto removed = remove_entry_at(info->get(), record.c_str(), RemoveMode::Any); !removed) {
        note(removed.error());
      }
    }
  }
  // Without a readable info/ any item might still have its record: all stay.
  if (files && files->valid() && info) {
    auto items = read_names(files->get());
    if (!items) note(FsError{items.error()});
    for (const std::string& item : items.value_or(std::vector<std::string>{})) {
      struct stat record_st;
      std::string record = item + std::string(TRASH_INFO_SUFFIX);
      if (info->valid() &&
          ::fstatat(info->get(), record.c_str(), &record_st, AT_SYMLINK_NOFOLLOW) == 0) {
        continue;  // an entry that stays whole, or one trashed while the bin was emptied
      }
      if (auto removed = remove_entry_at(files->get(), item.c_str(), RemoveMode::Any); !removed) {
        note(removed.error());
      }
    }
  }
  return first_error;
}

}  // namespace

std::string os_error_text(uint32_t os_code) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in `buf`.
  const char* text = ::strerror_r(static_cast<int>(os_code), buf, sizeof buf);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

uint32_t FsError::os_code() const { return static_cast<uint32_t>(code); }

uint32_t FsError::hresult() const { return hresult_from_errno(code); }

std::expected<void, FsError> list_entries(const std::filesystem::path& dir,
                                          const FsVisitor& visit, ListOwners owners) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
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
    auto status = status_at(stream.fd(), d->d_name);
    if (!status) continue;
    const struct stat& st = status->st;
    entry.name = d->d_name;
    entry.kind = kind_of(st);
    if (entry.kind == FsKind::Folder && status->mount_point) entry.kind = FsKind::MountPoint;
    entry.size = size_of(st);
    entry.modified = modified_of(st);
    // The owner comes with the status here; it is still reported only when asked, as on
    // Windows, where it costs an open.
    if (owners == ListOwners::Read) entry.owner = st.st_uid;
    visit(entry);
  }
  return {};
}

TreeMeasure measure_tree(const std::filesystem::path& dir) {
  TreeMeasure measure;
  Fd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat top_st;
  if (!top.valid() || ::fstat(top.get(), &top_st) != 0) return measure;
  std::optional<FsError> unread;  // a folder that cannot be read counts nothing, as a listing
  std::vector<Frame> stack;
  stack.push_back(make_frame(std::move(top), top_st, std::string(), unread));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.names.size()) {
      if (stack.size() == 1) break;
      Frame& parent = stack[stack.size() - 2];
      // The folders above can no longer be reached safely: what is measured so far stands.
      if (!parent.fd.valid() && reopen_from_child(parent, frame.fd.get())) break;
      stack.pop_back();
      continue;
    }
    const std::string& name = frame.names[frame.next++];
    auto status = status_at(frame.fd.get(), name.c_str());
    if (!status) continue;
    const struct stat& st = status->st;
    if (auto modified = modified_of(st)) measure.newest = std::max(measure.newest.value_or(*modified), *modified);
    if (!S_ISDIR(st.st_mode) || status->mount_point) {
      measure.size += size_of(st);
      continue;
    }
    auto child = open_checked(frame.fd.get(), name.c_str(), st);
    if (!child) continue;
    stack.push_back(make_frame(std::move(*child), st, std::string(), unread));
    if (stack.size() > MAX_OPEN_LEVELS) stack[stack.size() - MAX_OPEN_LEVELS - 1].fd.reset();
  }
  return measure;
}

std::expected<FsStatus, FsError> stat_path(const std::filesystem::path& path, bool follow_links) {
  struct stat st;
  int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return os_error(errno);
  bool mounted = !follow_links && !S_ISLNK(st.st_mode) &&
                 path_is_mount_point(path.native()).value_or(false);
  return FsStatus{kind_of(st), size_of(st), modified_of(st), st.st_uid,
                  static_cast<uint64_t>(st.st_dev), mounted};
}

std::expected<void, FsError> remove_tree(const std::filesystem::path& path, RemoveMode mode,
                                         const std::filesystem::path& root) {
  auto folder = open_item_folder(path, root);
  if (!folder) return std::unexpected(folder.error());
  return remove_entry_at(folder->fd.get(), folder->name.c_str(), mode);
}

bool MadeByCopy::known(int dir_fd, const std::string& name, const EntryStatus& status, bool top) const {
  ItemStamp now = stamp_of(status);
  auto made = [&] { return top ? m_made.is_top(now) : m_made.contains(now); };
  if (!made()) return false;
  now.generation = generation_at(dir_fd, name, status);
  return !now.generation || made();
}

bool remove_known_contents(Fd dir, const KnownItems& known, CopyLeftovers& left) {
  MadeOnly only{known, left};
  if (auto err = remove_contents(std::move(dir), &only)) left.removal_failed(*err);
  return !only.top_kept;
}

void remove_known_items(int parent_fd, const std::string& name, const KnownItems& known, CopyLeftovers& left) {
  auto status = status_at(parent_fd, name.c_str());
  if (!status) {
    left.target_unreachable(FsError{status.error()});
    return;
  }
  const struct stat& st = status->st;
  if (status->mount_point || !known.known(parent_fd, name, *status, true)) {
    left.target_not_the_copy();
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) left.removal_failed({errno});
    return;
  }
  auto dir = open_checked(parent_fd, name.c_str(), st);
  if (!dir) {
    left.target_unreachable(dir.error());
    return;
  }
  if (!remove_known_contents(std::move(*dir), known, left)) return;
  // Asked again: its name may have been given to another folder while its entries went.
  auto now = status_at(parent_fd, name.c_str());
  if (!now || now->mount_point || !known.known(parent_fd, name, *now, true)) {
    left.target_not_the_copy();
    return;
  }
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) left.removal_failed({errno});
}

std::expected<void, FsError> empty_recycle_bin(const std::filesystem::path& bin) {
  // The bin itself is checked like everything below it: a folder mounted in its place (a bind
  // mount included) or a link is never emptied, and the folder opened is the one checked.
  auto parts = split_parent(bin.native());
  if (!parts) return os_error(EINVAL);
  Fd parent(::open(parts->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return os_error(errno);
  auto bin_status = status_at(parent.get(), parts->second.c_str());
  if (!bin_status) return os_error(bin_status.error());
  if (bin_status->mount_point) return std::unexpected(mount_point_error());
  if (!S_ISDIR(bin_status->st.st_mode)) {
    return os_error(S_ISLNK(bin_status->st.st_mode) ? ELOOP : ENOTDIR);
  }
  auto opened = open_checked(parent.get(), parts->second.c_str(), bin_status->st);
  if (!opened) return std::unexpected(opened.error());
  Fd trash = std::move(*opened);
  std::optional<FsError> first_error = empty_trash_entries(trash.get());
  auto expunged = open_trash_folder(trash.get(), "expunged");
  if (!expunged) {
    if (!first_error) first_error = expunged.error();
  } else if (expunged->valid()) {
    if (auto err = remove_contents(std::move(*expunged)); err && !first_error) first_error = err;
  }
  if (::unlinkat(trash.get(), "directorysizes", 0) != 0 && errno != ENOENT && !first_error) {
    first_error = FsError{errno};
  }
  if (first_error) return std::unexpected(*first_error);
  return {};
}

uint32_t current_user_id() { return static_cast<uint32_t>(::geteuid()); }

std::expected<void, FsError> create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(FsError{ec.value()});
  return {};
}

}  // namespace platform
