// Moving and copying without replacing, on Windows: MoveFileExW without the replace flag and
// CopyFileExW with COPY_FILE_FAIL_IF_EXISTS.
#include <windows.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_transfer.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"

namespace platform {
namespace {

using win32::last_error;

bool exists_any(const std::filesystem::path& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD err = ::GetLastError();
  return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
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
  if (exists_any(to)) return std::unexpected(FsError{EEXIST});
  // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move, and without
  // MOVEFILE_COPY_ALLOWED another volume fails it with ERROR_NOT_SAME_DEVICE (EXDEV).
  if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) return last_error();
  return {};
}

std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target, TransferKind) {
  if (exists_any(target)) return std::unexpected(FsError{EEXIST});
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
