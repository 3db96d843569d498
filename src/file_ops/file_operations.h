// The user's file operations: recycle, permanent delete, copy and move paste, rename, open and
// show in the file manager, and the worker bodies that run the long ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_ops/file_op_result.h"
#include "file_ops/file_system_ops.h"
#include "file_ops/open_failure.h"
#include "platform/mount_lookup.h"
#include "settings/language.h"
#include "utils/item_path.h"
#include "utils/channel.h"
#include "utils/windows_names.h"

// Whether a file system of this type offers a recycle bin: not the FAT family, exFAT, optical
// formats, nor anything mounted read-only. On Windows, whose names differ ("FAT32", "exFAT"),
// only NTFS and ReFS volumes do, the name compared in any case.
bool recycle_bin_supported_by(std::string_view fs_type, bool read_only);

// Whether the item may go to the recycle bin. A path whose file system cannot be asked is
// assumed to have one (the move itself then reports what is wrong); so is, on Windows, a path
// that does not begin with a drive letter (a share). Any thread.
bool supports_recycle_bin(const FileSystemOps& ops, const std::filesystem::path& item);

// `supports_recycle_bin` asked of many items. The system's own operations are asked through one
// platform::MountLookup, so a selection costs its folders and mounts rather than a reading of
// the mount table per item; operations that answer `mount_of` their own way (a test's fake) are
// asked item by item. Keeps what it read: one batch, one thread at a time.
class RecycleBinCheck {
 public:
  explicit RecycleBinCheck(const FileSystemOps& ops);
  ~RecycleBinCheck();
  RecycleBinCheck(const RecycleBinCheck&) = delete;
  RecycleBinCheck& operator=(const RecycleBinCheck&) = delete;

  bool supports(const std::filesystem::path& item);
  std::optional<platform::MountInfo> mount_of(const std::filesystem::path& item);

 private:
  const FileSystemOps& m_ops;
  std::unique_ptr<platform::MountLookup> m_lookup;  // only for the system's own operations
};

// Nothing when `name` can be a new name inside the item's folder; otherwise the system's text
// for an invalid argument. Refused: empty, ".", "..", a separator ("/"; on Windows "\" too) or
// a NUL.
std::expected<void, std::string> check_item_name(std::string_view name);

// Why a name is refused on Windows, in the user's words in `language`.
std::string_view name_fault_text(win::NameFault fault, Language language);

// What a rename did.
enum class RenameOutcome : uint8_t {
  Renamed,
  Unchanged,  // the new name is the item's own name, byte for byte: nothing was asked of the disk
};

// Gives `target` the new name `new_name` in its own folder, never replacing an existing item;
// the new name can never lead into another folder or drive. On Windows a name that Windows
// cannot take (`win::name_fault`) is refused in `language` before the system sees it, and a
// name that differs from the item's own only in letter case renames the item. A failure reads
// "{item}: {reason}" with the reason in the system's words ("File exists (os error 17)"); a
// conflict names the existing item, anything else the item renamed.
//
// Here and below, `root` is the folder the user chose that holds the items (the root of the
// scan they were picked from): each item is reached from it without following a link, and one
// whose way leads through a link or a mount now is refused, naming that folder, with nothing
// done to it (see platform/file_system.h). Empty for items the user named whole.
std::expected<RenameOutcome, std::string> rename_item(const FileSystemOps& ops,
                                                      const std::filesystem::path& target,
                                                      std::string_view new_name, Language language,
                                                      const std::filesystem::path& root = {});

// What a move to the recycle bin did: items moved, and one text per failed item, in order.
struct RecycleOutcome {
  size_t moved = 0;
  std::vector<std::string> failures;
};

// Moves each item to the recycle bin, going on past failures. An item whose file system has
// no recycle bin fails with "{path}: " and the language's warning. `handled`, when given, is
// called after each item with the number handled so far. Any thread.
RecycleOutcome recycle_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& items,
                             Language language, const std::filesystem::path& root = {},
                             const std::function<void(size_t)>& handled = {});

// The one answer of a recycle: success names the items moved ("Moved to Recycle Bin {n}
// items"); otherwise the failures joined by "; ", followed by the items moved all the same, if
// any, so that a partial success says both.
FileOpResult recycle_result(const RecycleOutcome& outcome, Language language);

// Permanently deletes each item, going on past failures. Success: "Permanently deleted {n}
// items"; otherwise the failures joined with "; ", each "{path}: {system error}".
FileOpResult delete_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& items,
                          Language language, const std::filesystem::path& root = {});

// Copies (`move` false) or moves each source into the folder `dest` under its own name, going
// on past failures. An existing item is never replaced (the source fails, naming the item), a
// folder is never put into itself or below itself, and a move across file systems deletes its
// source only after a complete copy. Success: "Copied {n} items" / "Moved {n} items".
FileOpResult paste_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& sources,
                         const std::filesystem::path& dest, bool move, Language language,
                         const std::filesystem::path& root = {});

// A path as a "file://" URL, its bytes percent-encoded; relative paths are made absolute. The
// file manager is asked to show items by these; opening goes by the path itself.
std::string file_url(const std::filesystem::path& path);

// True for the addresses the program hands to the desktop: an absolute "https" URL with a
// host, or a "mailto:" address. Anything else (paths, "file:", other schemes, text with
// blanks or control characters) may come from the network and is refused.
bool is_openable_address(std::string_view text);

// Opens the item with its default program; the error says why it did not open. Blocks while
// the opener runs: workers only.
std::expected<void, std::string> shell_open(const FileSystemOps& ops, const std::filesystem::path& item);

// Shows the item in the file manager: a folder is opened, anything else is shown selected in
// its folder (or, when no file manager answers, its folder is opened). Returns at once; the
// work runs on a detached thread, which sends one OpenFailure over `tx` when nothing could be
// shown. UI thread.
void show_in_explorer(FileSystemOpsPtr ops, ItemPath item, Sender<OpenFailure> tx);

// Worker bodies, each run once on a detached thread of its own. The delete and paste workers
// send exactly one result, also when something inside them throws; a failed send is ignored.
void delete_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops,
                   std::vector<std::filesystem::path> items, Language language,
                   std::filesystem::path root = {});
void recycle_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops, std::vector<std::filesystem::path> items,
                    Language language, std::filesystem::path root = {});
void paste_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops,
                  std::vector<std::filesystem::path> sources, std::filesystem::path dest, bool move,
                  Language language, std::filesystem::path root = {});
// The open workers send one OpenFailure when the item or address did not open, and nothing
// when it did.
void open_worker(Sender<OpenFailure> tx, FileSystemOpsPtr ops, std::filesystem::path item);
// Opens an address; refuses (silently) anything `is_openable_address` refuses.
void shell_open_worker(Sender<OpenFailure> tx, FileSystemOpsPtr ops, std::string address);
