// Windows sources of the machine identity: the Cryptography key's MachineGuid, the serial of
// drive C: and the COMPUTERNAME and USERNAME environment variables.
#include <windows.h>

#include <string_view>

#include "platform/identity.h"
#include "platform/windows/win32_text.h"

namespace platform {

using win32::utf8_from_wide;

namespace {

// False when a surrogate has no partner.
bool is_valid_utf16(std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// The environment variable's value; nothing when it is unset or not valid Unicode.
std::optional<std::string> unicode_variable(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  if (length >= size) return std::nullopt;  // changed in between
  value.resize(length);
  if (!is_valid_utf16(value)) return std::nullopt;
  return utf8_from_wide(value);
}

}  // namespace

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
  // The identifier is made from drive C:'s serial, not from that of the drive Windows is on,
  // so that every copy of the program on the machine sends the same one.
  DWORD serial = 0;
  if (!::GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(serial);
}

// The names as the environment gives them, not the system's own answers, for the same reason.
std::optional<std::string> computer_name() { return unicode_variable(L"COMPUTERNAME"); }

std::optional<std::string> user_name() { return unicode_variable(L"USERNAME"); }

}  // namespace platform
