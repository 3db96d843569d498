// Unicode case mapping, which needs the platform's character tables.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The full Unicode lower-case mapping of UTF-8 text, word-final capital sigma included.
// Invalid UTF-8 is converted lossily first. Any thread.
std::string to_lower(std::string_view utf8);

}  // namespace platform
