// Moving and copying without replacing, on Windows: MoveFileExW without the replace flag and
// CopyFileExW with COPY_FILE_FAIL_IF_EXISTS.
#include <windows.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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

// What is known of an item from an open handle: its identity and its attributes.
struct OpenedItem {
  FileIdentity id;
  DWORD attributes = 0;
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
  FileIdentity id{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return OpenedItem{id, info.dwFileAttributes};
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

// The names in `dir`, "." and ".." left out, read at once so that no search stays open while
// the copy goes deeper.
std::expected<std::vector<std::wstring>, FsError> names_in(const std::filesystem::path& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(win32::long_path(dir / L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return last_error();
  }
  do {
    std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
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

// One folder being copied: the source and the path the system gives it, its copy, the copy's
// identity, and the source's names still to copy.
struct CopyFrame {
  std::filesystem::path source;
  std::wstring source_final;
  std::filesystem::path target;
  FileIdentity copy;
  std::vector<std::wstring> names;
  size_t next = 0;
};

// The identity of the item open as `h`.
std::optional<FileIdentity> identity_of_open(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The copy of a folder tree over a stack of its own, so that depth costs heap, not call stack.
// `holding` are the folder that takes the copy and those above it: a source folder among them,
// or among the copies still being filled, would have the copy walk into its own output
// without end. Every item made goes into `made`, the record its clean-up goes by.
class TreeCopy {
 public:
  TreeCopy(const std::set<FileIdentity>& holding, MadeItems<FileIdentity>& made, const CopyStepHook& before_step)
      : m_holding(holding), m_made(made), m_before_step(before_step) {}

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
      const std::wstring& name = frame.names[frame.next++];
      std::filesystem::path from = frame.source / name;
      std::filesystem::path to = frame.target / name;
      if (m_before_step) {
        if (auto go_on = m_before_step(to.lexically_relative(target)); !go_on) return go_on;
      }
      if (auto copied = copy_entry(from, to, frame.source_final); !copied) return copied;
    }
    return {};
  }

 private:
  std::expected<void, FsError> copy_entry(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          const std::wstring& folder_final) {
    DWORD attributes = ::GetFileAttributesW(win32::long_path(source).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (auto copied = copy_file_or_link(source, target); !copied) return copied;
      // Looked at by path at once: the copy gives no handle of what it made.
      if (auto item = look_at(target, false)) m_made.add(item->id);
      return {};
    }
    return enter(source, target, &folder_final);
  }

  // Lists the source folder, then makes its copy, as the deepest level. Listed first, a folder
  // never shows the copy's own output. `folder_final` is the system's path of the source
  // folder holding `source`; null for the copy's first folder, whose folder is looked at.
  std::expected<void, FsError> enter(const std::filesystem::path& source,
                                     const std::filesystem::path& target,
                                     const std::wstring* folder_final) {
    std::optional<std::wstring> source_final;
    auto folder = look_at(source, false, [&](HANDLE h) {
      if (folder_final) source_final = win32::final_path_in_place(h, *folder_final, source.filename().native());
      // Where the paths disagree (or for the first folder), its folder is looked at.
      if (!source_final) source_final = win32::final_path_in_place(h, source);
    });
    if (!folder) return std::unexpected(fs_error(folder.error()));
    // A junction, a folder link or a mounted volume: never entered.
    if (!is_real_folder(folder->attributes)) return std::unexpected(mount_point_error());
    if (!source_final) {
      // A folder whose open led elsewhere (under Wine a host link, which no call copies as a
      // link): never entered either, and named, as nothing else would tell the user which.
      FsError link{ELOOP};
      link.note = fmt::format("{} is a link to a folder elsewhere, which cannot be copied as a link here",
                              isolate_path_names(display_path(source)));
      return std::unexpected(link);
    }
    if (m_holding.contains(folder->id) || m_copies.contains(folder->id)) {
      return std::unexpected(FsError{EINVAL});
    }
    auto names = names_in(source);
    if (!names) return std::unexpected(names.error());
    if (!::CreateDirectoryW(win32::long_path(target).c_str(), nullptr)) return last_error();
    auto copy = look_at(target, false);
    if (!copy) return std::unexpected(fs_error(copy.error()));
    m_made.add(copy->id);
    m_copies.insert(copy->id);
    m_stack.push_back({source, std::move(*source_final), target, copy->id, std::move(*names), 0});
    return {};
  }

  const std::set<FileIdentity>& m_holding;
  MadeItems<FileIdentity>& m_made;
  const CopyStepHook& m_before_step;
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
                                               const std::filesystem::path& to) {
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

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target, TransferKind,
                                       const CopyStepHook& before_step) {
  if (auto free = require_free(target); !free) return free;
  if (win32::is_volume_mount_point(source)) return std::unexpected(mount_point_error());
  DWORD attributes = ::GetFileAttributesW(win32::long_path(source).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // A single file is one call of the system's: there is nothing of the copy's own to clean up after it.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return copy_file_or_link(source, target);
  std::filesystem::path folder = target.parent_path();
  // A folder that cannot be examined takes no copy either: making it reports why.
  const std::set<FileIdentity> holding =
      folders_holding(folder.empty() ? std::filesystem::path(L".") : folder).value_or(std::set<FileIdentity>{});
  MadeItems<FileIdentity> made;
  auto copied = TreeCopy(holding, made, before_step).run(source, target);
  if (copied || made.empty()) return copied;
  made.seal();
  // Each item is judged through its own handle, and removed through it.
  auto is_made = [&made](HANDLE item, bool top) {
    auto id = identity_of_open(item);
    return id && (top ? *id == made.top() : made.contains(*id));
  };
  CopyLeftovers left(target);
  win32::remove_made_items(target, is_made, left);
  return std::unexpected(left.told_with(copied.error()));
}

}  // namespace platform
