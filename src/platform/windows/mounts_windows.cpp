// Which volume holds a path, on Windows: the volume path of the item's folder and the
// volume's file system.
#include <windows.h>

#include <map>
#include <system_error>

#include "platform/mount_lookup.h"
#include "platform/mounts.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"

namespace platform {

struct MountLookup::State {
  // By the folder asked about, and by the volume path: the items of a batch share a few of each.
  std::map<std::wstring, std::optional<std::wstring>> volume_of_folder;
  std::map<std::wstring, std::optional<MountInfo>> volumes;

  std::optional<std::wstring> volume_path(const std::filesystem::path& where) {
    auto it = volume_of_folder.find(where.native());
    if (it != volume_of_folder.end()) return it->second;
    // A deep folder is asked about in the long form; the answer, a volume's root or a folder a
    // volume is mounted on, then comes in that form too and is kept without its "\\?\".
    wchar_t volume[MAX_PATH + 1] = {};
    std::optional<std::wstring> found;
    if (::GetVolumePathNameW(win32::long_path(where).c_str(), volume, MAX_PATH + 1)) {
      std::wstring mount_point(volume);
      if (mount_point.starts_with(L"\\\\?\\UNC\\")) {
        mount_point.replace(0, 8, L"\\\\");
      } else if (mount_point.starts_with(L"\\\\?\\") && mount_point.size() > 5 && mount_point[5] == L':') {
        mount_point.erase(0, 4);
      }
      found = std::move(mount_point);
    }
    volume_of_folder.emplace(where.native(), found);
    return found;
  }

  std::optional<MountInfo> volume_info(const std::wstring& volume) {
    auto it = volumes.find(volume);
    if (it != volumes.end()) return it->second;
    wchar_t fs_name[MAX_PATH + 1] = {};
    DWORD flags = 0;
    std::optional<MountInfo> info;
    if (::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &flags, fs_name, MAX_PATH + 1)) {
      info = MountInfo{std::filesystem::path(volume), win32::utf8_from_wide(fs_name),
                       (flags & FILE_READ_ONLY_VOLUME) != 0};
    }
    volumes.emplace(volume, info);
    return info;
  }
};

MountLookup::MountLookup() : m_state(std::make_unique<State>()) {}
MountLookup::~MountLookup() = default;

std::optional<MountInfo> MountLookup::mount_of(const std::filesystem::path& path) {
  // The item's folder is resolved, the item itself is not: a link lies where the link is.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  std::filesystem::path where = absolute.has_filename() ? absolute.parent_path() : absolute;
  auto volume = m_state->volume_path(where);
  if (!volume) return std::nullopt;
  return m_state->volume_info(*volume);
}

std::optional<MountInfo> mount_of(const std::filesystem::path& path) { return MountLookup().mount_of(path); }

}  // namespace platform
