// Path rules of the Windows layer, kept as pure functions so they are tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Without a leading "\\?\" (only when the text is longer than 3 bytes), "/" turned into "\".
std::string display_path(std::string_view utf8_path);

// Trimmed; a bare drive letter with colon ("d:") gains its backslash.
std::string normalize_root_path(std::string_view text);

// Component-wise equality: "/" and "\" both separate, repeated and trailing separators and
// "." components after the first do not count, the prefix kind matters, case matters.
bool paths_equal(std::string_view a, std::string_view b);

}  // namespace win
