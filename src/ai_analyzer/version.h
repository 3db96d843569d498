// The built-in version and the comparison with the newest published one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view APP_VERSION = "1.0.8";

// Major, minor and patch of a version text: leading "v"s dropped, split at the first two
// dots, each part an unsigned 32-bit decimal (optional "+"), anything else 0.
std::array<uint32_t, 3> parse_version(std::string_view text);

// True when `text` names a later version than APP_VERSION.
bool is_newer_version(std::string_view text);
