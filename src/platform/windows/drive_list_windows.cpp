// The Windows drive list: every drive letter whose volume tells its space.
#include <windows.h>

#include "platform/windows/drive_list.h"
#include "platform/windows/win32_text.h"

namespace platform::win32 {
namespace {

DriveAnswer ask_drive(const std::wstring& root) {
  DriveAnswer answer;
  answer.type = ::GetDriveTypeW(root.c_str());
  if (answer.type == DRIVE_NO_ROOT_DIR) return answer;
  ULARGE_INTEGER available, total, free;
  if (::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) {
    answer.space_known = true;
    answer.total_bytes = total.QuadPart;
    answer.free_bytes = free.QuadPart;
  }
  return answer;
}

}  // namespace

bool is_listed_drive(const DriveAnswer& answer) {
  return answer.type != DRIVE_NO_ROOT_DIR && answer.space_known && answer.total_bytes != 0;
}

std::vector<VolumeInfo> drives_of(uint32_t letters,
                                  const std::function<DriveAnswer(const std::wstring& root)>& ask) {
  std::vector<VolumeInfo> out;
  for (int i = 0; i < 26; ++i) {
    if ((letters & (1u << i)) == 0) continue;
    std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
    DriveAnswer answer = ask(root);
    if (!is_listed_drive(answer)) continue;
    out.push_back({utf8_from_wide(root), answer.total_bytes, answer.free_bytes});
  }
  return out;
}

}  // namespace platform::win32

namespace platform {

std::vector<VolumeInfo> list_volumes() {
  // An empty floppy, card reader or optical drive answers with an error, not with the
  // system's "insert a disk" box.
  DWORD old_mode = 0;
  bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  std::vector<VolumeInfo> out = win32::drives_of(::GetLogicalDrives(), win32::ask_drive);
  if (quiet) ::SetThreadErrorMode(old_mode, nullptr);
  return out;
}

}  // namespace platform
