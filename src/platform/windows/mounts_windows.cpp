// Which volume holds a path, on Windows: the volume path of the item's folder and the
// volume's file system.
#include <windows.h>

#include <system_error>

#include "platform/mounts.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"

namespace platform {

std::optional<MountInfo> mount_of(const std::filesystem::path& path) {
  // The item's folder is resolved, the item itself is not: a link lies where the link is.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  std::filesystem::path where = absolute.has_filename() ? absolute.parent_path() : absolute;
  // A deep folder is asked about in the long form; the answer, a volume's root or a folder a
  // volume is mounted on, then comes in that form too and is kept without its "\\?\".
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(win32::long_path(where).c_str(), volume, MAX_PATH + 1)) return std::nullopt;
  wchar_t fs_name[MAX_PATH + 1] = {};
  DWORD flags = 0;
  if (!::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, fs_name,
                               MAX_PATH + 1)) {
    return std::nullopt;
  }
  std::wstring mount_point(volume);
  if (mount_point.starts_with(L"\\\\?\\UNC\\")) {
    mount_point.replace(0, 8, L"\\\\");
  } else if (mount_point.starts_with(L"\\\\?\\") && mount_point.size() > 5 && mount_point[5] == L':') {
    mount_point.erase(0, 4);
  }
  return MountInfo{std::filesystem::path(mount_point), win32::utf8_from_wide(fs_name),
                   (flags & FILE_READ_ONLY_VOLUME) != 0};
}

}  // namespace platform
