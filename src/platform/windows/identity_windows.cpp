// Windows sources of the machine identity: the Cryptography key's MachineGuid, the serial of
// the volume holding Windows, the computer name and the account name.
#include <windows.h>

#include "platform/identity.h"
#include "platform/windows/win32_text.h"

namespace platform {

using win32::utf8_from_wide;

std::string machine_guid() {
  // A 256-byte buffer: a longer value counts as unreadable.
  wchar_t buffer[128] = {};
  DWORD bytes = sizeof buffer;
  LSTATUS rc = ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                              L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                              buffer, &bytes);
  if (rc != ERROR_SUCCESS) return {};
  std::wstring_view text(buffer, bytes / sizeof(wchar_t));
  // RegGetValueW counts the terminating zero it guarantees.
  if (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
  return utf8_from_wide(text);
}

std::optional<uint32_t> system_volume_serial() {
  wchar_t windows[MAX_PATH] = {};
  UINT n = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (n < 3 || n >= MAX_PATH || windows[1] != L':') return std::nullopt;
  wchar_t root[] = {windows[0], L':', L'\\', L'\0'};
  DWORD serial = 0;
  if (!::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(serial);
}

std::optional<std::string> computer_name() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(buffer, &size)) return std::nullopt;
  return utf8_from_wide(std::wstring_view(buffer, size));
}

std::optional<std::string> user_name() {
  wchar_t buffer[256 + 1] = {};
  DWORD size = 256 + 1;
  if (!::GetUserNameW(buffer, &size) || size == 0) return std::nullopt;
  // The count includes the terminating zero.
  return utf8_from_wide(std::wstring_view(buffer, size - 1));
}

}  // namespace platform
