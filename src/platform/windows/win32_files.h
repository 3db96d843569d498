// File-system facts shared by the Windows layer's listings, status queries and transfers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/win32_text.h"

namespace platform::win32 {

// A Win32 error as the layer's file-system error, keeping the code the user is shown.
inline FsError fs_error(uint32_t error) { return FsError{errno_from_win32(error), false, error}; }

// A result of the shell's SHFileOperationW other than 0 as the layer's file-system error: one of
// the shell's own results keeps its code and the shell's meaning of it (DE_OPCANCELLED is the
// user's cancel), any other result is a Win32 error code.
inline FsError shell_operation_error(uint32_t result) {
  constexpr uint32_t DE_OPCANCELLED = 0x75;
  if (result == DE_OPCANCELLED) return fs_error(ERROR_CANCELLED);
  if (is_shell_operation_result(result)) return FsError{EIO, false, result, true};
  return fs_error(result);
}

// The thread's last Win32 error as the layer's file-system error.
inline std::unexpected<FsError> last_error() { return std::unexpected(fs_error(::GetLastError())); }

// Whether this program runs under Wine (its ntdll exports wine_get_version). Asked once. Any
// thread.
bool under_wine();

// The mark Wine's listing gives a host link to a folder: the reparse-point attribute with no
// tag (0, which no reparse point of a real Windows has). Opened, such a link shows neither.
inline bool is_wine_link_mark(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && reparse_tag == 0;
}

// A reparse point that stands for another named item (a symbolic link, a junction or a volume
// mounted on a folder, or Wine's mark of a host link) rather than data stored elsewhere (cloud
// placeholders, deduplicated or compressed files), which are ordinary files and folders to a
// walk.
inline bool is_link_like(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

// What the folder listing says of an item itself: its attributes and, for a reparse point,
// its tag (0 otherwise).
struct ItemAttributes {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
};

// What a link refused or left leads to, from the attributes of what its open reached (under
// Wine the target) or of the link itself (on Windows a link to a folder carries the folder
// attribute).
inline LinkKind link_kind_of(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? LinkKind::ToFolder : LinkKind::ToFile;
}

// The refusal of a link that leads where `attributes` says.
inline FsError link_error(DWORD attributes) {
  FsError error{ELOOP};
  error.link = link_kind_of(attributes);
  return error;
}

// Whether the Win32 error says nothing is at a path (or on the way to it).
inline bool is_not_found(uint32_t error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME;
}

// Whether the folder holding `path` lists its name: an item that cannot be opened for want of
// anything there but is listed is a link whose target is gone (under Wine a host link, which
// every open follows). Any thread.
bool listed_in_folder(const std::filesystem::path& path);

// The error of an open of `path` that failed with `error`: the refusal of a dangling link when
// nothing was found but the name is listed (see `listed_in_folder`); else the error itself.
FsError open_error(const std::filesystem::path& path, uint32_t error);

// The attributes of `path` itself, a final link or junction not followed. Any thread.
std::expected<ItemAttributes, FsError> item_attributes(const std::filesystem::path& path);

// The form of `path` that a Win32 call taking a full path is handed: past the length that
// needs it, the extended-length form (`win::extended_length_form`), a relative path made
// absolute against the current folder first; otherwise the path as it is. Any thread.
std::wstring long_path(const std::filesystem::path& path);

// A volume mounted on the folder `path` (the Windows mount point, unlike a junction).
inline bool is_volume_mount_point(const std::filesystem::path& path) {
  std::wstring dir = long_path(path);
  if (dir.empty() || (dir.back() != L'\\' && dir.back() != L'/')) dir += L'\\';
  wchar_t volume[64];
  return ::GetVolumeNameForVolumeMountPointW(dir.c_str(), volume, 64) != 0;
}

// The path the system gives the item open as `h` (GetFinalPathNameByHandleW, normalized), in
// the form `volume_form` says (VOLUME_NAME_NT, VOLUME_NAME_DOS, ...): where the open really
// led, whatever links were on the way. Wine has no NT form for an item on a device that no
// drive's volume is on (outside every drive, or another file system below one), nor past
// MAX_PATH characters: under Wine VOLUME_NAME_NT gives the DOS form ("\\?\C:\..." or
// "\\?\unix\...") for every item, so that the paths of one walk are compared in one form;
// on Windows the DOS form only where the NT form cannot be had. Empty when the system cannot
// tell. Any thread.
std::wstring final_path_of(HANDLE h, DWORD volume_form = VOLUME_NAME_NT);

// Every walk of this layer asks this of each item it opens by name inside a folder it holds
// (the folder's own final path `parent_final`) before it enters, removes or copies it: is the
// open item the entry `name` of that folder, or did the open lead elsewhere? Under Wine a Unix
// link shows as a plain folder or file, without a reparse tag, and every open of it reaches
// its target; the path the system gives the handle is then the target's. On a real Windows an
// item opened as itself (FILE_OPEN_REPARSE_POINT) always is its entry, so this agrees with the
// reparse attribute there. The child's own final path when it is the entry (empty when the
// system cannot tell the folder's path, as nothing better is known then); nothing when it leads
// elsewhere, or when the system cannot tell the child's own path: the caller treats it as the
// link it is. `name` is the name as the folder stores it (from its listing): under Wine, whose
// names are the host's, a link to an item whose name differs only in letter case ("Data" to
// "data") is no more its entry than any other link, so there the name must match exactly; on
// Windows letter case is no difference. Under Wine a folder that is the root of a drive has
// that drive's path wherever it is reached from (a prefix's drive_c below Z: is "C:\"); given
// the open folder `parent`, its listing then tells such a folder from a link to it. One call to
// the system but in those cases. Any thread.
std::optional<std::wstring> final_path_in_place(HANDLE child, std::wstring_view parent_final,
                                                std::wstring_view name, HANDLE parent = nullptr);

// What the listing of its folder says of the item `path`: its name as stored, its attributes
// and, for a reparse point, its tag. Nothing when the listing does not find it. Any thread.
struct ListedItem {
  std::wstring name;
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
};
std::optional<ListedItem> listed_item(const std::filesystem::path& path);
// The same for the entry `name` (in any letter case) of the open folder `dir`, asked of that
// folder itself rather than by a path that might lead elsewhere meanwhile.
std::optional<ListedItem> listed_item(HANDLE dir, std::wstring_view name);

// `final_path_in_place` for an item opened by its whole `path` (a name the user gave, in any
// letter case): the folder above it is opened to learn its final path, and its listing gives
// the name as stored; an item the listing marks as a Wine host link leads elsewhere. For the
// first item of a walk, which has no open parent.
std::optional<std::wstring> final_path_in_place(HANDLE item, const std::filesystem::path& path);

// What `items_leading_elsewhere` found: the first few items' paths, depth first, and how many
// there are in all.
struct ItemsLeadingElsewhere {
  std::vector<std::filesystem::path> shown;
  uint64_t count = 0;
};

// The files and folders below the folder `dir` whose open leads elsewhere than their entry
// (`final_path_in_place`) or that the listing marks as Wine's host link: under Wine the host's
// links, to files or folders alike, which every Win32 call that deletes follows. `dir` itself
// is taken wherever its path leads. A link or junction that the system knows as one is taken
// as itself by every call: it is neither counted nor entered. What cannot be opened is passed
// over. At most `shown` paths are kept. Any thread.
ItemsLeadingElsewhere items_leading_elsewhere(const std::filesystem::path& dir, size_t shown);

// 100-ns intervals between 1601-01-01 (FILETIME) and 1970-01-01.
inline constexpr int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;
inline constexpr int64_t TICKS_PER_SECOND = 10000000LL;

// Unix seconds of a FILETIME's tick count (negative before 1970).
inline int64_t unix_seconds_of_ticks(int64_t ticks) {
  int64_t since = ticks - UNIX_EPOCH_TICKS;
  // Rounds towards minus infinity, like a Unix time.
  return since >= 0 ? since / TICKS_PER_SECOND : -((-since + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND);
}

inline int64_t ticks_of(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Opens the single name `name` inside the open folder `parent` (Win32 has no openat; this is
// NtCreateFile's handle-relative open). A reparse point is opened as itself, never followed.
// With `folder_only` anything but a folder fails. The Win32 error on failure.
// `share` is what others may do with the item while it is open.
std::expected<HANDLE, uint32_t> open_relative(HANDLE parent, std::wstring_view name,
                                              ACCESS_MASK access, bool folder_only,
                                              ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);

// The folders on the way from the folder the user chose down to a selected item's own folder
// (see "Reaching a selected item" in platform/file_system.h), each opened as itself, checked to
// be a plain folder that is its entry, and held open without sharing delete access, so that
// none of them can be renamed or replaced while the action on the item runs by its path.
// Move-only; the handles close when it goes.
class HeldWay {
 public:
  HeldWay() = default;
  HeldWay(const HeldWay&) = delete;
  HeldWay& operator=(const HeldWay&) = delete;
  HeldWay(HeldWay&& other) noexcept : m_handles(std::move(other.m_handles)), m_final(std::move(other.m_final)) {
    other.m_handles.clear();
  }
  HeldWay& operator=(HeldWay&&) = delete;
  ~HeldWay() {
    for (HANDLE h : m_handles) ::CloseHandle(h);
  }
  // The item's own folder, open; null when nothing is held (no root was given).
  HANDLE folder() const { return m_handles.empty() ? nullptr : m_handles.back(); }
  // The system's path of that folder.
  const std::wstring& folder_final_path() const { return m_final; }

 private:
  friend std::expected<HeldWay, FsError> hold_item_way(const std::filesystem::path& item,
                                                       const std::filesystem::path& root);
  std::vector<HANDLE> m_handles;
  std::wstring m_final;
};

// Holds the way to `item` from `root`: the root opened as the user gave it, then each folder
// below it by name (`open_relative`). A link, junction or mounted volume on the way, or a folder
// whose open led elsewhere (`final_path_in_place`: a host link under Wine), refuses the item
// with `way_changed_error` naming it; an item not below `root` with EINVAL. With `root` empty,
// nothing is held. Any thread.
std::expected<HeldWay, FsError> hold_item_way(const std::filesystem::path& item, const std::filesystem::path& root);

// Calls `visit` with every record of the open folder `dir` ("." and ".." included; the record's
// EaSize carries a reparse point's tag). 0, or the Win32 error that kept the listing from
// starting or broke it off: the records before it were visited, the rest are lost.
uint32_t for_each_record(HANDLE dir, const std::function<void(const FILE_FULL_DIR_INFO&)>& visit);

// The name of a listed record.
inline std::wstring_view record_name(const FILE_FULL_DIR_INFO& info) {
  return std::wstring_view(info.FileName, info.FileNameLength / sizeof(wchar_t));
}

}  // namespace platform::win32
