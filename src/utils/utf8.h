// UTF-8 checks and lossy conversion of file-system bytes into text that can be shown.
#pragma once

#include <string>
#include <string_view>

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF, no surrogate) to `out`.
void append_utf8(std::string& out, char32_t cp);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);
