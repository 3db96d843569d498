// Moving and copying without replacing, on Windows: MoveFileExW without the replace flag and
// CopyFileExW with COPY_FILE_FAIL_IF_EXISTS.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_transfer.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"

namespace platform {
namespace {

using win32::fs_error;
using win32::last_error;

// Nothing when the lookup of `path` finds no item there, EEXIST when it finds one; any other
// answer (an invalid name, access denied, a missing folder, ...) is the lookup's own error, so
// that a failed lookup is never taken for an existing item.
std::expected<void, FsError> require_free(const std::filesystem::path& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return std::unexpected(FsError{EEXIST});
  DWORD err = ::GetLastError();
  if (err == ERROR_FILE_NOT_FOUND) return {};
  return std::unexpected(fs_error(err));
}

// What tells one file apart from every other: its volume's serial number and its file index.
struct FileIdentity {
  DWORD volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the item at `path` itself (a link or junction not followed); nothing when it
// cannot be opened.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The name the folder stores for the entry that `path` finds (its letter case as stored).
std::optional<std::wstring> stored_name(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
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
  if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) return last_error();
  if (stored_name(to) == to.filename().native()) return {};
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temporary =
        from.parent_path() / (L"~rename-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt) + L".tmp");
    if (!::MoveFileExW(from.c_str(), temporary.c_str(), 0)) {
      if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) continue;
      return last_error();
    }
    if (::MoveFileExW(temporary.c_str(), to.c_str(), 0)) return {};
    auto failed = last_error();
    ::MoveFileExW(temporary.c_str(), from.c_str(), 0);
    return failed;
  }
  return std::unexpected(FsError{EEXIST});
}

// The names in `dir`, "." and ".." left out, read at once so that no search stays open while
// the copy goes deeper.
std::expected<std::vector<std::wstring>, FsError> names_in(const std::filesystem::path& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &data,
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
  if (!::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data)) return;
  HANDLE h = ::CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  ::SetFileTime(h, nullptr, nullptr, &data.ftLastWriteTime);
  ::CloseHandle(h);
}

// Copies `source` to the new name `target`; `created` turns true once `target` exists as
// this copy's own.
std::expected<void, FsError> copy_item(const std::filesystem::path& source,
                                       const std::filesystem::path& target, bool& created) {
  DWORD attributes = ::GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A junction, a folder link or a mounted volume: never entered.
    return std::unexpected(mount_point_error());
  }
  if (!folder) {
    // A file link is copied as the link itself, never as what it points at.
    if (!::CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr,
                       COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
      return last_error();
    }
    created = true;
    return {};
  }
  if (!::CreateDirectoryW(target.c_str(), nullptr)) return last_error();
  created = true;
  auto names = names_in(source);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    bool child_created = false;
    if (auto copied = copy_item(source / name, target / name, child_created); !copied) {
      return copied;
    }
  }
  copy_folder_time(source, target);
  return {};
}

}  // namespace

std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (win32::is_volume_mount_point(from)) return std::unexpected(mount_point_error());
  if (auto free = require_free(to); !free) {
    // The name found may be the item itself, spelt in other letter case: Windows renames that.
    if (free.error().code == EEXIST && is_respelling(from, to)) return respell(from, to);
    return free;
  }
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move, and without
  // MOVEFILE_COPY_ALLOWED another volume fails it with ERROR_NOT_SAME_DEVICE (EXDEV).
  if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) return last_error();
  return {};
}

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target, TransferKind) {
  if (auto free = require_free(target); !free) return free;
  if (win32::is_volume_mount_point(source)) return std::unexpected(mount_point_error());
  bool created = false;
  auto copied = copy_item(source, target, created);
  if (!copied && created) {
    // Only a target this copy created is removed, never one that appeared meanwhile.
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
  }
  return copied;
}

}  // namespace platform
