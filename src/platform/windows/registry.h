// Values under HKEY_CURRENT_USER, as the Run value of autostart needs them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::win32 {

// Writes `reg_sz` (UTF-16LE with its terminating zero, as the stored byte count includes it)
// as the REG_SZ value `name` of an existing `key`; a missing key is not created. The Win32
// error on failure.
std::expected<void, uint32_t> write_user_string(std::string_view key, std::string_view name,
                                                std::span<const uint8_t> reg_sz);

// Deletes the value `name` of `key`; an absent key or value is no error.
std::expected<void, uint32_t> delete_user_value(std::string_view key, std::string_view name);

// The stored bytes of the value `name` of `key`; nothing when it is absent or unreadable.
std::optional<std::vector<uint8_t>> read_user_value(std::string_view key, std::string_view name);

}  // namespace platform::win32
