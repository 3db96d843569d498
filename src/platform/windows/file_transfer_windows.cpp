// Moving and copying without replacing, on Windows: MoveFileExW without the replace flag and
// CopyFileExW with COPY_FILE_FAIL_IF_EXISTS.
#include <windows.h>

#include <fmt/format.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/child_path.h"
#include "platform/copy_cleanup.h"
#include "platform/file_transfer.h"
#include "platform/windows/made_removal.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

using win32::fs_error;
using win32::last_error;

// Nothing when the lookup of `path` finds no item there, EEXIST when it finds one; any other
// answer (an invalid name, access denied, a missing folder, ...) is the lookup's own error, so
// that a failed lookup is never taken for an existing item.
std::expected<void, FsError> require_free(const std::filesystem::path& path) {
  if (::GetFileAttributesW(win32::long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(FsError{EEXIST});
  }
  DWORD err = ::GetLastError();
  if (err == ERROR_FILE_NOT_FOUND) return {};
  return std::unexpected(fs_error(err));
}

// What tells one file apart from every other: its volume's serial number and its file index.
struct FileIdentity {
  DWORD volume = 0;
  uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// An item as a copy or a move knows it: its identity and, for what a move read, its size and
// last-write time, which a write changes. The identity alone tells an item from a later one: an
// NTFS file index carries a sequence number that grows each time its record is used again. The
// creation time is no help here: Wine derives it from the host's change time, which moves as a
// folder gets entries.
struct ItemRecord {
  FileIdentity id;
  uint64_t size = 0;
  uint64_t written = 0;
  bool folder = false;

  FileIdentity key() const { return id; }
  bool same_item(const ItemRecord& now) const { return id == now.id; }
  // Still the item read, unchanged: a folder by identity alone (its times follow its entries,
  // which are judged themselves), anything else by its size and last-write time as well.
  bool unchanged(const ItemRecord& now) const {
    if (!same_item(now) || folder != now.folder) return false;
    return folder || (size == now.size && written == now.written);
  }
};

uint64_t ticks_of(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

ItemRecord record_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return ItemRecord{{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                    (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                    ticks_of(info.ftLastWriteTime),
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

// What is known of an item from an open handle: its identity, its record and its attributes.
struct OpenedItem {
  FileIdentity id;
  DWORD attributes = 0;
  ItemRecord record;
};

// Opens the item at `path` for its attributes: itself, or with `follow` what a link or
// junction there leads to. `inspect`, when given, is shown the open handle. The handle is
// closed again at once.
std::expected<OpenedItem, uint32_t> look_at(const std::filesystem::path& path, bool follow,
                                            const std::function<void(HANDLE)>& inspect = {}) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileW(win32::long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(static_cast<uint32_t>(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = ::GetFileInformationByHandle(h, &info);
  DWORD error = ok ? 0 : ::GetLastError();
  if (ok && inspect) inspect(h);
  ::CloseHandle(h);
  if (!ok) return std::unexpected(static_cast<uint32_t>(error));
  ItemRecord record = record_of(info);
  return OpenedItem{record.id, info.dwFileAttributes, record};
}

// The identity of the item at `path` itself (a link or junction not followed); nothing when it
// cannot be opened.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  auto item = look_at(path, false);
  if (!item) return std::nullopt;
  return item->id;
}

// The folder `dest` (links and junctions followed) and every folder above it, by identity.
// The folders above are those of the path the system itself gives the open folder, so that
// neither letter case, short names, junctions nor the "\\?\" form of the spelling given
// matter; a folder above that cannot be opened is left out.
std::expected<std::set<FileIdentity>, FsError> folders_holding(const std::filesystem::path& dest) {
  std::wstring text;
  auto self = look_at(dest, true, [&](HANDLE h) { text = win32::final_path_of(h, VOLUME_NAME_DOS); });
  if (!self) return std::unexpected(fs_error(self.error()));
  std::set<FileIdentity> out{self->id};
  if (text.empty()) {
    std::error_code ec;
    text = std::filesystem::absolute(dest, ec).native();
  }
  // "\\?\C:\a\b" gives "\\?\C:\a\" and "\\?\C:\"; the lead-in "\\?\" (or a share's
  // "\\") is no folder.
  const size_t lead_in = text.starts_with(L"\\\\?\\") ? 4 : text.starts_with(L"\\\\") ? 2 : 0;
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  for (;;) {
    size_t cut = text.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut < lead_in) break;
    text.resize(cut);
    if (auto above = look_at(text + L"\\", true)) out.insert(above->id);
  }
  return out;
}

bool is_real_folder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The name the folder stores for the entry that `path` finds (its letter case as stored).
std::optional<std::wstring> stored_name(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(win32::long_path(path).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  return std::wstring(data.cFileName);
}

// Whether `to`, where an item was found, is the item `from` itself in another spelling (letter
// case): the same file in the same folder, the same entry of that folder (not a second hard
// link of the file), and a name other than the one stored (a move onto itself stays refused).
bool is_respelling(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto file = identity_of(from);
  if (!file || file != identity_of(to)) return false;
  auto folder = identity_of(from.parent_path());
  if (!folder || folder != identity_of(to.parent_path())) return false;
  auto name = stored_name(from);
  return name && name == stored_name(to) && *name != to.filename().native();
}

// Gives the item `from` the spelling of `to`, which names the same entry. The system does
// that in one move; where it reports the move done but keeps the old spelling (Wine), the item
// goes through a free temporary name in its folder and back if the second step fails.
std::expected<void, FsError> respell(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(win32::long_path(from).c_str(), win32::long_path(to).c_str(), 0)) return last_error();
  if (stored_name(to) == to.filename().native()) return {};
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temporary =
        from.parent_path() / (L"~rename-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt) + L".tmp");
    if (!::MoveFileExW(win32::long_path(from).c_str(), win32::long_path(temporary).c_str(), 0)) {
      if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) continue;
      return last_error();
    }
    if (::MoveFileExW(win32::long_path(temporary).c_str(), win32::long_path(to).c_str(), 0)) return {};
    auto failed = last_error();
    ::MoveFileExW(win32::long_path(temporary).c_str(), win32::long_path(from).c_str(), 0);
    return failed;
  }
  return std::unexpected(FsError{EEXIST});
}

// An entry of a folder being copied, as its listing gave it.
struct ListedName {
  std::wstring name;
  bool wine_link = false;  // marked as Wine marks a host link (`win32::is_wine_link_mark`)
};

// The names in `dir`, "." and ".." left out, read at once so that no search stays open while
// the copy goes deeper.
std::expected<std::vector<ListedName>, FsError> names_in(const std::filesystem::path& dir) {
  std::vector<ListedName> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(win32::long_path(dir / L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return last_error();
  }
  do {
    std::wstring_view name = data.cFileName;
    // dwReserved0 carries the tag of a reparse point.
    DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    if (name != L"." && name != L"..") {
      names.push_back({std::wstring(name), win32::is_wine_link_mark(data.dwFileAttributes, tag)});
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

// Gives the copied folder `target` the last-write time of `source`.
void copy_folder_time(const std::filesystem::path& source, const std::filesystem::path& target) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::long_path(source).c_str(), GetFileExInfoStandard, &data)) return;
  HANDLE h = ::CreateFileW(win32::long_path(target).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  ::SetFileTime(h, nullptr, nullptr, &data.ftLastWriteTime);
  ::CloseHandle(h);
}

// Copies a file, or a file link as the link itself, never what it points at.
std::expected<void, FsError> copy_file_or_link(const std::filesystem::path& source,
                                       const std::filesystem::path& target) {
  if (!::CopyFileExW(win32::long_path(source).c_str(), win32::long_path(target).c_str(), nullptr,
                     nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
    return last_error();
  }
  return {};
}

// The path of `item`, made by joining listed names to `top` (`child_path`), relative to `top`:
// a name such as "c:" stays a name, which `lexically_relative` would take for a drive.
std::filesystem::path relative_below(const std::filesystem::path& item, const std::filesystem::path& top) {
  std::wstring_view text = item.native();
  std::wstring_view head = top.native();
  if (!text.starts_with(head)) return item.lexically_relative(top);
  text.remove_prefix(head.size());
  while (!text.empty() && (text.front() == L'\\' || text.front() == L'/')) text.remove_prefix(1);
  return std::filesystem::path(text);
}

// One folder being copied: the source and the path the system gives it, its copy, the copy's
// identity, and the source's names still to copy.
struct CopyFrame {
  std::filesystem::path source;
  std::wstring source_final;
  std::filesystem::path target;
  FileIdentity copy;
  std::vector<ListedName> names;
  size_t next = 0;
};

// The refusal of the link `source` (to a folder, or to a file), which no call copies as a link
// here (under Wine a host link, which every call follows): named, as nothing else would tell the
// user which.
FsError link_refusal(const std::filesystem::path& source, bool folder) {
  FsError link{ELOOP};
  link.note = fmt::format("{} is a link to a {} elsewhere, which cannot be copied as a link here",
                          isolate_path_names(display_path(source)), folder ? "folder" : "file");
  return link;
}

// The record of the item open as `h`.
std::optional<ItemRecord> record_of_open(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return record_of(info);
}

// The source items a move's copy read, the first its top, sorted once the copy is done.
class ReadItems {
 public:
  void add(const ItemRecord& record) {
    if (m_items.empty()) m_top = record;
    m_items.push_back(record);
  }
  void seal() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const ItemRecord& a, const ItemRecord& b) { return a.id < b.id; });
  }
  bool known(const ItemRecord& now, bool top) const {
    if (top) return m_top.unchanged(now);
    auto first = std::lower_bound(m_items.begin(), m_items.end(), now.id,
                                  [](const ItemRecord& a, const FileIdentity& id) { return a.id < id; });
    for (auto it = first; it != m_items.end() && it->id == now.id; ++it) {
      if (it->unchanged(now)) return true;
    }
    return false;
  }

 private:
  ItemRecord m_top;
  std::vector<ItemRecord> m_items;
};

// Copies one file or link, noting what it read (for a move, when `read` is given) and what it
// made.
std::expected<void, FsError> copy_one_noted(const std::filesystem::path& source, const std::filesystem::path& target,
                                            MadeItems<ItemRecord>& made, ReadItems* read) {
  // What a move removes later is what the item was before it was read.
  if (read != nullptr) {
    auto item = look_at(source, false);
    if (!item) return std::unexpected(fs_error(item.error()));
    read->add(item->record);
  }
  if (auto copied = copy_file_or_link(source, target); !copied) return copied;
  // Looked at by path at once: the copy gives no handle of what it made.
  if (auto item = look_at(target, false)) made.add(item->record);
  return {};
}

// The copy of a folder tree over a stack of its own, so that depth costs heap, not call stack.
// `holding` are the folder that takes the copy and those above it: a source folder among them,
// or among the copies still being filled, would have the copy walk into its own output
// without end. Every item made goes into `made`, the record its clean-up goes by, and for a
// move every item read into `read`. A failure names the item it failed on.
class TreeCopy {
 public:
  TreeCopy(const std::set<FileIdentity>& holding, MadeItems<ItemRecord>& made, const CopyStepHook& before_step,
           ReadItems* read = nullptr)
      : m_holding(holding), m_made(made), m_before_step(before_step), m_read(read) {}

  std::expected<void, FsError> run(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (auto entered = enter(source, target, nullptr); !entered) return entered;
    while (!m_stack.empty()) {
      CopyFrame& frame = m_stack.back();
      if (frame.next == frame.names.size()) {
        copy_folder_time(frame.source, frame.target);
        m_copies.erase(frame.copy);
        m_stack.pop_back();
        continue;
      }
      const ListedName& listed = frame.names[frame.next++];
      std::filesystem::path from = child_path(frame.source, listed.name);
      std::filesystem::path to = child_path(frame.target, listed.name);
      auto failed_at = [&](std::expected<void, FsError> failed) {
        if (failed.error().item.empty()) failed.error().item = relative_below(to, target);
        return failed;
      };
      if (m_before_step) {
        if (auto go_on = m_before_step(relative_below(to, target)); !go_on) return failed_at(go_on);
      }
      if (listed.wine_link) return failed_at(std::unexpected(link_refusal(from, true)));
      if (auto copied = copy_entry(from, to, listed.name, frame.source_final); !copied) return failed_at(copied);
    }
    return {};
  }

 private:
  std::expected<void, FsError> copy_entry(const std::filesystem::path& source,
                                          const std::filesystem::path& target, std::wstring_view name,
                                          const std::wstring& folder_final) {
    DWORD attributes = ::GetFileAttributesW(win32::long_path(source).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // Under Wine a host link to a file shows as that file: copied, it would be its target's
      // bytes under the link's name.
      if (win32::under_wine()) {
        bool elsewhere = false;
        (void)look_at(source, false, [&](HANDLE h) {
          elsewhere = !win32::final_path_in_place(h, folder_final, name);
        });
        if (elsewhere) return std::unexpected(link_refusal(source, false));
      }
      return copy_one_noted(source, target, m_made, m_read);
    }
    return enter(source, target, &folder_final, name);
  }

  // Lists the source folder, then makes its copy, as the deepest level. Listed first, a folder
  // never shows the copy's own output. `folder_final` is the system's path of the source
  // folder holding `source`, which lists it as `name`; null for the copy's first folder, whose
  // folder is looked at.
  std::expected<void, FsError> enter(const std::filesystem::path& source,
                                     const std::filesystem::path& target,
                                     const std::wstring* folder_final, std::wstring_view name = {}) {
    std::optional<std::wstring> source_final;
    auto folder = look_at(source, false, [&](HANDLE h) {
      if (folder_final) source_final = win32::final_path_in_place(h, *folder_final, name);
      // Where the paths disagree (or for the first folder), its folder is looked at.
      if (!source_final) source_final = win32::final_path_in_place(h, source);
    });
    if (!folder) return std::unexpected(fs_error(folder.error()));
    // A junction, a folder link or a mounted volume: never entered.
    if (!is_real_folder(folder->attributes)) return std::unexpected(mount_point_error());
    // A folder whose open led elsewhere (under Wine a host link, which no call copies as a
    // link): never entered either.
    if (!source_final) return std::unexpected(link_refusal(source, true));
    if (m_holding.contains(folder->id) || m_copies.contains(folder->id)) {
      return std::unexpected(FsError{EINVAL});
    }
    if (m_read != nullptr) m_read->add(folder->record);
    auto names = names_in(source);
    if (!names) return std::unexpected(names.error());
    if (!::CreateDirectoryW(win32::long_path(target).c_str(), nullptr)) return last_error();
    auto copy = look_at(target, false);
    if (!copy) return std::unexpected(fs_error(copy.error()));
    m_made.add(copy->record);
    m_copies.insert(copy->id);
    m_stack.push_back({source, std::move(*source_final), target, copy->id, std::move(*names), 0});
    return {};
  }

  const std::set<FileIdentity>& m_holding;
  MadeItems<ItemRecord>& m_made;
  const CopyStepHook& m_before_step;
  ReadItems* m_read;
  std::set<FileIdentity> m_copies;  // the copies on the stack: folders still being filled
  std::vector<CopyFrame> m_stack;
};


// Nothing when the item at `path` is the entry its name says; ELOOP when opening it leads
// elsewhere (under Wine a Unix link, which every call follows: a move of it would move its
// target); the system's error when it cannot be opened.
std::expected<void, FsError> require_in_place(const std::filesystem::path& path) {
  std::optional<std::wstring> in_place;
  auto item = look_at(path, false, [&](HANDLE h) { in_place = win32::final_path_in_place(h, path); });
  if (!item) return std::unexpected(win32::open_error(path, item.error()));
  if (!in_place) return std::unexpected(win32::link_error(item->attributes));
  return {};
}

}  // namespace

std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to,
                                               const std::filesystem::path& root) {
  // The folders on the way stay held, each checked, until the item has its new name.
  auto way = win32::hold_item_way(from, root);
  if (!way) return std::unexpected(way.error());
  if (win32::is_volume_mount_point(from)) return std::unexpected(mount_point_error());
  if (auto free = require_free(to); !free) {
    // The name found may be the item itself, spelt in other letter case: Windows renames that.
    if (free.error().code == EEXIST && is_respelling(from, to)) {
      if (auto in_place = require_in_place(from); !in_place) return in_place;
      return respell(from, to);
    }
    return free;
  }
  if (auto in_place = require_in_place(from); !in_place) return in_place;
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move, and without
  // MOVEFILE_COPY_ALLOWED another volume fails it with ERROR_NOT_SAME_DEVICE (EXDEV).
  if (!::MoveFileExW(win32::long_path(from).c_str(), win32::long_path(to).c_str(), 0)) return last_error();
  return {};
}

std::expected<bool, FsError> lies_within(const std::filesystem::path& dest,
                                         const std::filesystem::path& folder) {
  auto item = look_at(folder, false);
  if (!item || !is_real_folder(item->attributes)) return false;
  auto holding = folders_holding(dest);
  if (!holding) return std::unexpected(holding.error());
  return holding->contains(item->id);
}

namespace {

// Copies `source` to `target`, recording into `made` (and `read`, for a move); a failed copy
// removes what it made and returns its error with what it left.
std::expected<void, FsError> copy_recorded(const std::filesystem::path& source, const std::filesystem::path& target,
                                           const CopyStepHook& before_step, MadeItems<ItemRecord>& made,
                                           ReadItems* read) {
  if (auto free = require_free(target); !free) return free;
  if (win32::is_volume_mount_point(source)) return std::unexpected(mount_point_error());
  DWORD attributes = ::GetFileAttributesW(win32::long_path(source).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // A single file is one call of the system's: there is nothing of the copy's own to clean up after it.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return copy_one_noted(source, target, made, read);
  std::filesystem::path folder = target.parent_path();
  // A folder that cannot be examined takes no copy either: making it reports why.
  const std::set<FileIdentity> holding =
      folders_holding(folder.empty() ? std::filesystem::path(L".") : folder).value_or(std::set<FileIdentity>{});
  auto copied = TreeCopy(holding, made, before_step, read).run(source, target);
  if (copied || made.empty()) return copied;
  made.seal();
  // Each item is judged through its own handle, and removed through it.
  auto is_made = [&made](HANDLE item, bool top) {
    auto now = record_of_open(item);
    return now && (top ? made.is_top(*now) : made.contains(*now));
  };
  CopyLeftovers left(target);
  win32::remove_made_items(target, is_made, left);
  return std::unexpected(left.told_with(copied.error()));
}

}  // namespace

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target, TransferKind,
                                       const CopyStepHook& before_step,
                                       const std::filesystem::path& source_root) {
  // The folders on the way to the source stay held, each checked, while it is copied.
  auto way = win32::hold_item_way(source, source_root);
  if (!way) return std::unexpected(way.error());
  MadeItems<ItemRecord> made;
  return copy_recorded(source, target, before_step, made, nullptr);
}

// Windows removes the source through each item's own handle, judged by what the copy read of it;
// the source is reached by its path, which the system resolves when the removal begins.
std::expected<MoveOutcome, FsError> move_tree(const std::filesystem::path& source,
                                              const std::filesystem::path& target, const MoveHooks& hooks,
                                              const std::filesystem::path& source_root) {
  auto way = win32::hold_item_way(source, source_root);
  if (!way) return std::unexpected(way.error());
  MadeItems<ItemRecord> made;
  ReadItems read;
  if (auto copied = copy_recorded(source, target, hooks.before_step, made, &read); !copied) {
    return std::unexpected(copied.error());
  }
  made.seal();
  read.seal();
  if (hooks.before_removal) hooks.before_removal();
  MoveOutcome out;
  auto at_target = look_at(target, false);
  if (!at_target || !made.is_top(at_target->record)) {
    out.copy_not_at_target = true;
    return out;
  }
  auto is_read = [&read](HANDLE item, bool top) {
    auto now = record_of_open(item);
    return now && read.known(*now, top);
  };
  CopyLeftovers left(source);
  win32::remove_made_items(source, is_read, left);
  out.removal_failed = left.failure().has_value();
  out.note = moved_source_note(source, source, left, left.not_at_target(), false);
  return out;
}

}  // namespace platform
