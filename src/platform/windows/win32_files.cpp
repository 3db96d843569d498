// Handle-relative opens of the Windows layer.
#include <windows.h>
#include <winternl.h>

#include <vector>

#include "platform/windows/win32_files.h"
#include "platform/child_path.h"
#include "platform/item_way.h"
#include "utils/windows_paths.h"

namespace platform::win32 {

std::expected<HANDLE, uint32_t> open_relative(HANDLE parent, std::wstring_view name,
                                              ACCESS_MASK access, bool folder_only, ULONG share) {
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
  NTSTATUS status = ::NtCreateFile(&out, access | SYNCHRONIZE, &attrs, &io, nullptr, 0, share,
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
      return err == ERROR_NO_MORE_FILES ? 0 : static_cast<uint32_t>(err);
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

bool under_wine() {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

namespace {

std::wstring final_path_in_form(HANDLE h, DWORD volume_form) {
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

}  // namespace

namespace {

// Under Wine, the DOS form of the path of the item open as `h` from the name the system keeps
// for the handle ("\??\C:\a" gives "\\?\C:\a"), as Wine's GetFinalPathNameByHandleW makes
// it, but for paths of any length: that call gives up past MAX_PATH characters. Empty when the
// name cannot be had.
std::wstring wine_dos_path_of(HANDLE h) {
  std::vector<unsigned char> buffer(sizeof(OBJECT_NAME_INFORMATION) + 1024 * sizeof(wchar_t));
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG needed = 0;
    NTSTATUS status = ::NtQueryObject(h, ObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                      &needed);
    if (status >= 0) {
      const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
      std::wstring_view name(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
      constexpr std::wstring_view NT_DOS = L"\\??\\";
      if (!name.starts_with(NT_DOS)) return {};
      return L"\\\\?\\" + std::wstring(name.substr(NT_DOS.size()));
    }
    if (needed <= buffer.size()) needed = static_cast<ULONG>(buffer.size() * 2);
    buffer.resize(needed);
  }
  return {};
}

}  // namespace

std::wstring final_path_of(HANDLE h, DWORD volume_form) {
  if (volume_form == VOLUME_NAME_NT && under_wine()) volume_form = VOLUME_NAME_DOS;
  if (volume_form == VOLUME_NAME_DOS && under_wine()) {
    std::wstring path = final_path_in_form(h, VOLUME_NAME_DOS);
    return path.empty() ? wine_dos_path_of(h) : path;
  }
  std::wstring path = final_path_in_form(h, volume_form);
  if (path.empty() && volume_form == VOLUME_NAME_NT) path = final_path_in_form(h, VOLUME_NAME_DOS);
  return path;
}

namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
  // Letter case is no difference on Windows.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// A final path that names a volume's root folder itself: "\Device\HarddiskVolume1\" (NT form)
// or "\\?\C:\" (DOS form).
bool is_volume_root(std::wstring_view final_path) {
  constexpr std::wstring_view DEVICE = L"\\Device\\";
  constexpr std::wstring_view DOS = L"\\\\?\\";
  if (final_path.starts_with(DOS)) {
    std::wstring_view drive = final_path.substr(DOS.size());
    return drive.size() == 3 && drive[1] == L':' && drive[2] == L'\\';
  }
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

// Whether the item open as `child`, the entry `name` of the open folder `parent`, is a folder
// that the listing of `parent` gives by that exact name as a plain folder (no reparse point).
bool is_plain_folder_entry(HANDLE child, HANDLE parent, std::wstring_view name) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(child, FileAttributeTagInfo, &tag, sizeof tag) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  auto listed = listed_item(parent, name);
  return listed && listed->name == name && (listed->attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(listed->attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::optional<std::wstring> final_path_in_place(HANDLE child, std::wstring_view parent_final,
                                                std::wstring_view name, HANDLE parent) {
  std::wstring own = final_path_of(child);
  std::wstring expected(parent_final);
  if (!expected.empty() && expected.back() != L'\\') expected.push_back(L'\\');
  expected.append(name);
  if (own.empty()) {
    // Where the open led cannot be told, it may be anywhere: it is taken as a link. Wine tells
    // no path at all past its host's path limit; there a folder its folder lists, in this very
    // letter case, as a plain folder is its entry: Wine's listing marks every host link to a
    // folder. A file there gives no such sign, and stays a link.
    if (parent == nullptr || !under_wine() || !is_plain_folder_entry(child, parent, name)) return std::nullopt;
    return parent_final.empty() ? own : expected;
  }
  if (parent_final.empty()) return own;
  // Equal ignoring case, the lengths are equal: the last name is compared as it ends both.
  if (same_name(own, expected) && (!under_wine() || std::wstring_view(own).ends_with(name))) return own;
  // Wine names a folder by the drive whose root it is, wherever it was reached from: a prefix's
  // drive_c opened below Z: is "C:\". Such a folder is in place when its folder lists it as a
  // real folder; a link to it is listed as the reparse point it is.
  if (parent != nullptr && is_volume_root(own) && listed_without_reparse_point(parent, name)) return own;
  return std::nullopt;
}

std::optional<ListedItem> listed_item(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(long_path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  // dwReserved0 carries the tag of a reparse point.
  DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
  return ListedItem{data.cFileName, data.dwFileAttributes, tag};
}

namespace {

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                                               PIO_STATUS_BLOCK io, PVOID info, ULONG length,
                                               FILE_INFORMATION_CLASS info_class, BOOLEAN single_entry,
                                               PUNICODE_STRING file_name, BOOLEAN restart_scan);

// FILE_INFORMATION_CLASS's FileFullDirectoryInformation, whose records are FILE_FULL_DIR_INFO.
constexpr auto FULL_DIRECTORY_INFORMATION = static_cast<FILE_INFORMATION_CLASS>(2);

}  // namespace

std::optional<ListedItem> listed_item(HANDLE dir, std::wstring_view name) {
  if (name.empty() || name.find_first_of(L"\\/*?<>\"") != std::wstring_view::npos) return std::nullopt;
  // A handle of its own: a listing's name filter holds for the handle's whole life.
  HANDLE own = ::ReOpenFile(dir, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS);
  if (own == INVALID_HANDLE_VALUE) return std::nullopt;
  UNICODE_STRING mask;
  mask.Buffer = const_cast<PWSTR>(name.data());
  mask.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  mask.MaximumLength = mask.Length;
  // FILE_FULL_DIR_INFO records are DWORD aligned; one name of at most 32,767 characters.
  std::vector<DWORD> buffer((sizeof(FILE_FULL_DIR_INFO) + 65536 * sizeof(wchar_t)) / sizeof(DWORD) + 1);
  IO_STATUS_BLOCK io{};
  NTSTATUS status = NtQueryDirectoryFile(own, nullptr, nullptr, nullptr, &io, buffer.data(),
                                         static_cast<ULONG>(buffer.size() * sizeof(DWORD)),
                                         FULL_DIRECTORY_INFORMATION, TRUE, &mask, TRUE);
  ::CloseHandle(own);
  if (status < 0) return std::nullopt;
  const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data());
  if (!same_name(record_name(*info), name)) return std::nullopt;
  DWORD tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
  return ListedItem{std::wstring(record_name(*info)), info->FileAttributes, tag};
}

std::optional<std::wstring> final_path_in_place(HANDLE item, const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  std::filesystem::path parent = path.parent_path();
  if (name.empty() || parent.empty() || parent == path) {
    std::wstring own = final_path_of(item);
    if (own.empty()) return std::nullopt;
    return own;
  }
  // The name as stored: the user may have given it in any letter case.
  std::wstring stored = name.native();
  if (auto listed = listed_item(path)) {
    if (is_wine_link_mark(listed->attributes, listed->reparse_tag)) return std::nullopt;
    stored = std::move(listed->name);
  }
  HANDLE folder = ::CreateFileW(long_path(parent).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return final_path_in_place(item, std::wstring_view{}, stored);
  auto in_place = final_path_in_place(item, final_path_of(folder), stored, folder);
  ::CloseHandle(folder);
  return in_place;
}

std::expected<HeldWay, FsError> hold_item_way(const std::filesystem::path& item,
                                              const std::filesystem::path& root) {
  HeldWay held;
  if (root.empty()) return held;
  auto way = item_way(root, item);
  if (!way) return std::unexpected(FsError{EINVAL});
  // Held without FILE_SHARE_DELETE: no one may rename or remove these folders meanwhile.
  constexpr DWORD HOLD_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD HOLD_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
  HANDLE top = ::CreateFileW(long_path(root).c_str(), HOLD_ACCESS, HOLD_SHARE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (top == INVALID_HANDLE_VALUE) return last_error();
  held.m_handles.push_back(top);
  held.m_final = final_path_of(top);
  std::filesystem::path reached = root;
  for (const std::filesystem::path& name : way->folders) {
    reached = child_path(reached, name);
    auto next = open_relative(held.folder(), name.native(), HOLD_ACCESS, true, HOLD_SHARE);
    if (!next) {
      if (auto found = item_attributes(reached); found && is_link_like(found->attributes, found->reparse_tag)) {
        return std::unexpected(way_changed_error(reached, is_volume_mount_point(reached)));
      }
      return std::unexpected(fs_error(next.error()));
    }
    HANDLE parent = held.folder();
    held.m_handles.push_back(*next);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(*next, FileAttributeTagInfo, &tag, sizeof tag)) return last_error();
    if (is_link_like(tag.FileAttributes, tag.ReparseTag)) {
      return std::unexpected(way_changed_error(reached, tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT &&
                                                            is_volume_mount_point(reached)));
    }
    auto in_place = final_path_in_place(*next, held.m_final, name.native(), parent);
    if (!in_place) return std::unexpected(way_changed_error(reached, false));
    held.m_final = std::move(*in_place);
  }
  return held;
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
