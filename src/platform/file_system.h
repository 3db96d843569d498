// File-system services that look at and remove the user's files without ever following a link:
// listing with owners and kinds, status queries, safe tree removal and emptying the recycle bin.
#pragma once

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct UiTexts;

namespace platform {

// What a link that a step refused or left in place leads to, as far as the layer could tell.
enum class LinkKind : uint8_t {
  None,      // no link, or nothing known of one
  ToFile,
  ToFolder,  // a junction too
  Dangling,  // its target no longer exists
};

// A link a removal left in place, by its own path.
struct LeftLink {
  std::filesystem::path path;
  LinkKind kind = LinkKind::None;
};

// An operating-system error: its number and the system's description of it.
struct FsError {
  int code = 0;               // errno on every system: what callers tell apart (EEXIST, EXDEV)
  bool mount_point = false;   // a refusal to enter or touch a mount point (code EBUSY)
  // Windows: the failed call's own error, which the user is shown: a Win32 error code, or an
  // HRESULT that stands for none. 0 when the layer found the failure itself; the Win32 code
  // nearest to `code` is shown then. Unused on Linux.
  uint32_t system_code = 0;
  // Windows: `system_code` is one of the shell's own results of SHFileOperationW (its DE_*
  // values, 0x402, 0x10000), which no system message table explains.
  bool shell_result = false;
  // What else the user must know of this failure, told after the error itself: what a failed
  // copy left where (see `copy_tree`). Empty for most errors.
  std::string note{};
  // The item a copy failed on, relative to the item copied (empty: the item copied itself).
  std::filesystem::path item{};
  // Windows: a recycle that the shell carried out as a permanent delete (the item is gone, the
  // Recycle Bin never had it): told as such, never as a recycle.
  bool deleted_permanently = false;
  // The item itself is a link the step refused (code ELOOP): what it leads to. The message then
  // says it is a link rather than giving the system's words for ELOOP.
  LinkKind link = LinkKind::None;
  // The links a removal left in place inside the folder it emptied (the folders holding them
  // stay too): the first few, and how many there were in all. The message names them.
  std::vector<LeftLink> links_left{};
  uint64_t links_left_count = 0;

  // "{description} (os error {number})", the text shown in error lists, with the number the
  // system itself uses (`os_code`); a mount-point refusal says so in plain words instead of
  // "Device or resource busy", and a shell result in the shell's meaning of its code
  // ("{description} (os error 0x{code})"). A note follows as a sentence of its own.
  std::string message() const;
  // The same with the program's own words (a link, the links left) from `texts`, the user's
  // language; the system's words stay its own.
  std::string message_in(const UiTexts& texts) const;
  // The number of the error in the system's own terms: errno on Linux; on Windows the Win32
  // code or the HRESULT.
  uint32_t os_code() const;
  // The error as an HRESULT: on Windows the call's own; on Linux mapped from errno.
  uint32_t hresult() const;
};

// Whether `code`, a result of the shell's SHFileOperationW, is one of the shell's own results
// rather than a Win32 error code. The shell documents its DE_* values (from 0x71 to 0x88 but
// 0x77, 0x7B and 0x7F, and 0xB7) and 0x402, 0x10000 and 0x10074; they overlap Win32 codes of
// other meanings. Every other code is Windows' own (0x7B is ERROR_INVALID_NAME).
bool is_shell_operation_result(uint32_t code);

// The text of an error that a C++ library call reported, as `FsError::message` writes it: an
// errno value ("std::generic_category") in the system's own words, on Windows as the nearest
// Win32 error; any other code with its own category's words and number.
std::string error_code_text(const std::error_code& ec);

// The refusal of an item that is, or holds, a mount point.
inline FsError mount_point_error() { return FsError{EBUSY, true}; }

// The system's description of an error number (an `FsError::os_code`), without the number:
// strerror on Linux, the system's message table (in the user's language) on Windows.
std::string os_error_text(uint32_t os_code);

enum class FsKind : uint8_t {
  File,        // a regular file
  Folder,      // a real folder with nothing mounted on it (a btrfs subvolume included)
  Link,        // a symbolic link, whatever it points at
  MountPoint,  // a folder where something is mounted (a bind mount included): never entered
  Other,       // fifo, socket, device
};

// One entry of a folder listing. `name` holds the file system's own bytes and is valid only
// during the callback.
struct FsEntry {
  std::string_view name;
  FsKind kind = FsKind::Other;
  uint64_t size = 0;                // bytes of a regular file; 0 for every other kind
  std::optional<int64_t> modified;  // Unix seconds of the last write (negative before 1970)
  std::optional<uint32_t> owner;    // user id; set only by a listing that asked for owners
};

using FsVisitor = std::function<void(const FsEntry&)>;

// Whether a listing reads each entry's owner. On Windows an owner costs one more open of every
// entry (which an antivirus filter sees too), so only a caller that judges entries by their
// owner asks; a walk over a whole drive must not.
enum class ListOwners : uint8_t { Skip, Read };

// Lists `dir` ("." and ".." left out) in the file system's order, describing each entry
// without following links. `dir` itself must be a real folder: when its last component is a
// link, nothing is listed and the error is ELOOP/ENOTDIR. (Under Wine a host link there, which
// every Windows call takes for the folder it leads to, as a prefix's Documents, is listed as
// the user named it; its entries are checked as any.) Entries that vanish while listed are
// left out. Owners are reported only with ListOwners::Read. Any thread.
std::expected<void, FsError> list_entries(const std::filesystem::path& dir,
                                          const FsVisitor& visit,
                                          ListOwners owners = ListOwners::Skip);

// What a folder holds below it: the bytes of its regular files (wrapping, like the sum they
// stand for) and the newest last-write time of any entry below it.
struct TreeMeasure {
  uint64_t size = 0;
  std::optional<int64_t> newest;  // none when nothing below it has a time
};

// Measures the tree below `dir`, which must be a real folder as for `list_entries`. Only real
// folders are entered: a link, a mount point or any other entry counts as itself (bytes only
// for a regular file), and a folder that cannot be listed counts nothing. Any depth and any
// path length: on Linux the walk goes relative to open folders and holds only a bounded
// number of them open. Any thread.
TreeMeasure measure_tree(const std::filesystem::path& dir);

// What a status query found.
struct FsStatus {
  FsKind kind = FsKind::Other;  // File, Folder, Link (only without following) or Other
  uint64_t size = 0;            // bytes of a regular file; 0 for every other kind
  std::optional<int64_t> modified;
  uint32_t owner = 0;
  uint64_t device = 0;
  bool mount_point = false;     // without following: something is mounted on `path` itself
};

// The status of `path`, following a final link when `follow_links` is true. A folder with
// something mounted on it keeps the kind Folder and sets `mount_point` (asked only when not
// following). Any thread.
std::expected<FsStatus, FsError> stat_path(const std::filesystem::path& path, bool follow_links);

// Makes the folder `path` and every folder missing above it, as
// std::filesystem::create_directories does, at any path length; a folder already there is no
// failure, anything else of that name is (EEXIST). Any thread.
std::expected<void, FsError> create_folders(const std::filesystem::path& path);

// What `remove_tree` accepts at `path` itself.
enum class RemoveMode : uint8_t {
  Any,            // a folder (with its tree) or any other entry
  FolderOnly,     // fails with ENOTDIR/ELOOP unless `path` is a real folder, not a link to one
  NonFolderOnly,  // fails with EISDIR when `path` is a folder
};

// Reaching a selected item: the actions on an item the user picked from a view (remove it,
// recycle it, rename it, copy it) take `root`, the folder the user chose that holds it (the
// root of the scan it was picked from, or the folder a candidate was found in). `root` itself
// is reached as the user gave it, links included; every folder below it down to the item's
// own is opened without following a link or entering another mount, so that a folder put in
// place of a shown one (a link to another folder, a mount) refuses the item with an error
// naming that folder (ELOOP, or `mount_point_error()` for a mount; see `way_changed_error` in
// platform/item_way.h), and nothing is done. An item that does not lie below `root` is refused
// with EINVAL. With `root` empty, the folders above the item are resolved as usual: for an
// item the user named whole.

// Removes `path` and, when it is a folder, everything below it. The folders above `path` are
// reached from `root` as above; `path` itself and everything below it are handled relative to open
// folder descriptors and never followed: a link is removed as a link, a folder is opened with
// O_NOFOLLOW and checked with fstat to be the very folder that was listed, and a mount point
// (another file system or a bind mount) is neither entered nor removed: `path` being one is
// refused with `mount_point_error()`, one below it is left in place and reported the same way.
// Read-only files go too, and so do the entries of a read-only folder that this user owns:
// such a folder gets its owner's write bit through its open descriptor just before its
// entries go (and its mode back if it stays); another user's folder is left as it is and its
// entries fail. Only a bounded number of folders is held open, whatever the depth.
// The walk goes on past an entry it cannot remove and reports the first error; `path` is
// then left in place, partly emptied. Refuses "/", "." and ".." (EINVAL). Any thread.
std::expected<void, FsError> remove_tree(const std::filesystem::path& path,
                                         RemoveMode mode = RemoveMode::Any,
                                         const std::filesystem::path& root = {});

// Empties the recycle bin whose folder is `bin`. On Linux `bin` is a freedesktop Trash
// folder, opened as itself and refused when it is a link (ELOOP), not a folder (ENOTDIR) or a
// mount point (`mount_point_error()`); everything inside its files/, info/ and expunged/
// folders and its directorysizes file is then removed relative to that open folder, as by
// `remove_tree`; the folders themselves stay. A trashed item's record in info/ goes only after
// the item itself is gone: an item that cannot be removed completely keeps its record and
// stays a whole, restorable entry (the error is still returned). The Windows layer empties every drive's recycle
// bin, as the shell's "Empty Recycle Bin" does, after refusing a `bin` (when given) that is
// now a link, a junction, a mounted volume or no folder. Under Wine, whose shell follows the
// host's links as it empties its bin (the host's Trash), it also refuses (ELOOP, the links
// named in the note) while an item of the bin is or holds such a link. Any thread.
std::expected<void, FsError> empty_recycle_bin(const std::filesystem::path& bin);

// The user id of this process, the owner that temporary files must have to be offered.
uint32_t current_user_id();

// The bytes of the regular file at `path`, read no further than the size the open file had.
// A final link is never followed (ELOOP); a fifo, socket or device is opened without waiting
// and refused (EINVAL); a file larger than `max_bytes` is refused before any read (EFBIG).
// Any thread.
std::expected<std::vector<uint8_t>, FsError> read_regular_file(const std::filesystem::path& path,
                                                                uint64_t max_bytes);

// The first bytes of the regular file at `path`, at most `max_bytes` of them, with the same
// refusals as `read_regular_file` but none for a larger file. For readers of a file's header.
// Any thread.
std::expected<std::vector<uint8_t>, FsError> read_regular_file_head(const std::filesystem::path& path,
                                                                     uint64_t max_bytes);

// Reads the next bytes of an open file into `into`: how many (fewer only at its end, 0 there).
using ReadNext = std::function<std::expected<size_t, FsError>(std::span<uint8_t> into)>;

// Opens the regular file at path with the refusals of `read_regular_file` (a larger file than
// `max_bytes` too, before any read) and hands `use` the size the open file had and a reader of
// its bytes in order, which never reads past that size. For readers that stop where the content
// says it ends: only what they ask for is read. The reader is valid during `use` only. Any thread.
std::expected<void, FsError> read_regular_file_with(const std::filesystem::path& path, uint64_t max_bytes,
                                                    const std::function<void(uint64_t size, const ReadNext& next)>& use);

// Whether something is mounted on the entry `name` of the open folder `dir_fd` (a final link
// not followed): another file system, or a bind mount of a folder of the same one. Decided
// from the mount itself, never from a changed device number alone, which a btrfs subvolume
// also shows. Every walk asks this before entering a folder. Any thread.
std::expected<bool, FsError> is_mount_point_at(int dir_fd, const char* name);

}  // namespace platform
