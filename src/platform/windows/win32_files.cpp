// Handle-relative opens of the Windows layer.
#include <windows.h>
#include <winternl.h>

#include <vector>

#include "platform/windows/win32_files.h"
#include "utils/windows_paths.h"

namespace platform::win32 {

std::expected<HANDLE, uint32_t> open_relative(HANDLE parent, std::wstring_view name,
                                              ACCESS_MASK access, bool folder_only) {
  if (name.empty() || name == L"." || name == L".." ||
      name.find_first_of(L"\\/") != std::wstring_view::npos) {
    return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
  }
  UNICODE_STRING uname;
  uname.Buffer = const_cast<PWSTR>(name.data());
  uname.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  uname.MaximumLength = uname.Length;
  OBJECT_ATTRIBUTES attrs;
  InitializeObjectAttributes(&attrs, &uname, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE out = nullptr;
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_REPARSE_POINT;
  if (folder_only) options |= FILE_DIRECTORY_FILE;
  NTSTATUS status = ::NtCreateFile(&out, access | SYNCHRONIZE, &attrs, &io, nullptr, 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_OPEN, options, nullptr, 0);
  if (status < 0) return std::unexpected(static_cast<uint32_t>(::RtlNtStatusToDosError(status)));
  return out;
}

uint32_t for_each_record(HANDLE dir, const std::function<void(const FILE_FULL_DIR_INFO&)>& visit) {
  // FILE_FULL_DIR_INFO records are DWORD aligned.
  std::vector<DWORD> buffer(16 * 1024);
  FILE_INFO_BY_HANDLE_CLASS cls = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(dir, cls, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
      DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) return 0;
      return cls == FileFullDirectoryRestartInfo ? static_cast<uint32_t>(err) : 0;
    }
    cls = FileFullDirectoryInfo;
    auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (size_t pos = 0;;) {
      auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + pos);
      visit(*info);
      if (info->NextEntryOffset == 0) break;
      pos += info->NextEntryOffset;
    }
  }
}

std::wstring long_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.size() < win::EXTENDED_LENGTH_FROM) return given;
  std::wstring full = given;
  if (path.is_relative() || !path.has_root_directory()) {
    // "a\b", "\a" and "C:a" lean on current folders only the system knows.
    DWORD n = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
      full.resize(n);
      n = ::GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
      full.resize(n);
    }
    if (n == 0) full = given;
  }
  return win::extended_length_form(full);
}

std::wstring final_path_of(HANDLE h, DWORD volume_form) {
  std::wstring buffer(512, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          FILE_NAME_NORMALIZED | volume_form);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
}

namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
  // Letter case is no difference on Windows.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// A final path (NT form) that names a volume's root folder itself: "\Device\HarddiskVolume1\".
bool is_volume_root(std::wstring_view final_path) {
  constexpr std::wstring_view DEVICE = L"\\Device\\";
  if (!final_path.starts_with(DEVICE) || final_path.back() != L'\\') return false;
  return final_path.find(L'\\', DEVICE.size()) == final_path.size() - 1;
}

// Whether the listing of the open folder `parent` has the entry `name` without the reparse-point
// attribute. Under Wine a host link to a folder is listed with it (with no tag), though the link
// once opened shows a plain folder; a real folder never is. The listing goes through a handle of
// its own, as the caller may be in the middle of listing `parent`.
bool listed_without_reparse_point(HANDLE parent, std::wstring_view name) {
  HANDLE dir = ::ReOpenFile(parent, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS);
  if (dir == INVALID_HANDLE_VALUE) return false;
  std::optional<DWORD> attributes;
  (void)for_each_record(dir, [&](const FILE_FULL_DIR_INFO& info) {
    if (!attributes && same_name(record_name(info), name)) attributes = info.FileAttributes;
  });
  ::CloseHandle(dir);
  return attributes && !(*attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::optional<std::wstring> final_path_in_place(HANDLE child, std::wstring_view parent_final,
                                                std::wstring_view name, HANDLE parent) {
  std::wstring own = final_path_of(child);
  if (own.empty() || parent_final.empty()) return own;
  std::wstring expected(parent_final);
  if (expected.back() != L'\\') expected.push_back(L'\\');
  expected.append(name);
  if (same_name(own, expected)) return own;
  // Wine names a folder by the drive whose root it is, wherever it was reached from: a prefix's
  // drive_c opened below Z: is "C:\". Such a folder is in place when its folder lists it as a
  // real folder; a link to it is listed as the reparse point it is.
  if (parent != nullptr && is_volume_root(own) && listed_without_reparse_point(parent, name)) return own;
  return std::nullopt;
}

std::optional<std::wstring> final_path_in_place(HANDLE item, const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  std::filesystem::path parent = path.parent_path();
  if (name.empty() || parent.empty() || parent == path) return final_path_of(item);
  HANDLE folder = ::CreateFileW(long_path(parent).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return final_path_in_place(item, std::wstring_view{}, name.native());
  auto in_place = final_path_in_place(item, final_path_of(folder), name.native(), folder);
  ::CloseHandle(folder);
  return in_place;
}

bool listed_in_folder(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  std::filesystem::path parent = path.parent_path();
  if (name.empty() || parent.empty() || parent == path) return false;
  HANDLE dir = ::CreateFileW(long_path(parent).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  bool listed = false;
  (void)for_each_record(dir, [&](const FILE_FULL_DIR_INFO& info) {
    listed = listed || same_name(record_name(info), name.native());
  });
  ::CloseHandle(dir);
  return listed;
}

FsError open_error(const std::filesystem::path& path, uint32_t error) {
  if (!is_not_found(error) || !listed_in_folder(path)) return fs_error(error);
  FsError dangling{ELOOP};
  dangling.link = LinkKind::Dangling;
  return dangling;
}

std::expected<ItemAttributes, FsError> item_attributes(const std::filesystem::path& path) {
  ItemAttributes item;
  const std::wstring full = long_path(path);
  item.attributes = ::GetFileAttributesW(full.c_str());
  if (item.attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if (item.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The tag comes with the listing's record of the item.
    WIN32_FIND_DATAW data;
    HANDLE probe = ::FindFirstFileExW(full.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, 0);
    if (probe == INVALID_HANDLE_VALUE) return last_error();
    ::FindClose(probe);
    item.reparse_tag = data.dwReserved0;
  }
  return item;
}

}  // namespace platform::win32
