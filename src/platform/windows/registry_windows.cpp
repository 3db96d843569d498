// HKEY_CURRENT_USER values (the autostart Run value).
#include <windows.h>

#include "platform/windows/registry.h"
#include "platform/windows/win32_text.h"

namespace platform::win32 {

std::expected<void, uint32_t> write_user_string(std::string_view key, std::string_view name,
                                                std::span<const uint8_t> reg_sz) {
  HKEY handle = nullptr;
  // Opened, never created: a Run key that is missing stays missing.
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, wide_from_utf8(key).c_str(), 0, KEY_SET_VALUE, &handle);
  if (rc != ERROR_SUCCESS) return std::unexpected(static_cast<uint32_t>(rc));
  rc = ::RegSetValueExW(handle, wide_from_utf8(name).c_str(), 0, REG_SZ, reg_sz.data(),
                        static_cast<DWORD>(reg_sz.size()));
  ::RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return std::unexpected(static_cast<uint32_t>(rc));
  return {};
}

std::expected<void, uint32_t> delete_user_value(std::string_view key, std::string_view name) {
  LSTATUS rc = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wide_from_utf8(key).c_str(),
                                    wide_from_utf8(name).c_str());
  // A missing key or value counts as done, so deleting twice, or deleting before any write,
  // returns success.
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return {};
  return std::unexpected(static_cast<uint32_t>(rc));
}

std::optional<std::vector<uint8_t>> read_user_value(std::string_view key, std::string_view name) {
  std::wstring wkey = wide_from_utf8(key);
  std::wstring wname = wide_from_utf8(name);
  DWORD bytes = 0;
  // With no buffer, this call only reports the value's size in bytes. RRF_RT_ANY accepts any value
  // type, and RRF_NOEXPAND keeps REG_EXPAND_SZ text as stored.
  if (::RegGetValueW(HKEY_CURRENT_USER, wkey.c_str(), wname.c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<uint8_t> data(bytes);
  // If the value grew since the size was asked, this call fails and the result is nothing.
  if (::RegGetValueW(HKEY_CURRENT_USER, wkey.c_str(), wname.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                     nullptr, data.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call may report fewer bytes than the first, so the vector is trimmed to what was
  // actually read.
  data.resize(bytes);
  return data;
}

}  // namespace platform::win32
