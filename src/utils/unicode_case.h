// Unicode lower-casing of UTF-8 text, as snapshot keys and file names need it.
#pragma once

#include <string>
#include <string_view>

// The full Unicode lower case of UTF-8 text: each code point's mapping, with the two
// context-free exceptions of the standard (U+0130 becomes "i" with a combining dot; a capital
// sigma ending a word becomes the final sigma). Bytes that are not valid UTF-8 are copied
// unchanged. Lower-casing may change the byte length. Any thread.
std::string unicode_lower(std::string_view text);
