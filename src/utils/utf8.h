// UTF-8 checks, and conversions of file-system bytes into text that can be shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool is_valid_utf8(std::string_view bytes);

// The value of an upper-case hexadecimal digit, or -1: the digits the escapes and visible forms
// written here use.
constexpr int upper_hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The value of a hexadecimal digit of either case, or -1: for escapes written elsewhere.
constexpr int hex_digit(char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 10 : upper_hex_digit(c); }

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF) to `out`; a surrogate takes the
// three bytes WTF-8 gives it.
void append_utf8(std::string& out, char32_t cp);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD. For texts that are only
// read (a system's answer, an error); names and paths go through `bytes_as_text`.
std::string lossy_utf8(std::string_view bytes);

// One piece of file-system bytes read as text: a character; a surrogate code point in the three
// bytes UTF-8 would give it (WTF-8: how a Windows name keeps an unpaired UTF-16 surrogate, which
// no character is); or one byte that is part of no UTF-8 character.
struct TextUnit {
  enum class Kind : uint8_t { Character, Surrogate, Byte };
  Kind kind = Kind::Character;
  char32_t value = 0;  // the code point, the surrogate or the byte
  uint8_t length = 1;  // bytes it takes
};

// The unit that starts at `bytes[at]`; `at` must be inside `bytes`.
TextUnit text_unit_at(std::string_view bytes, size_t at);

// Appends the visible form of a unit that is no character: "<0xFF>" for a byte (two upper-case
// hex digits), "<U+D800>" for a surrogate. Plain ASCII that no single character is shown as,
// so a name with such bytes reads neither as another name's replacement character nor as its
// twin with other bytes.
void append_unit_form(std::string& out, const TextUnit& unit);

// The bytes as UTF-8 text in which every name reads as its own: valid UTF-8 unchanged, every unit
// that is no character in its visible form ("bad\xFF" gives "bad<0xFF>", a WTF-8 surrogate
// "<U+D800>"). The text only shows and keys the name; the bytes stay what reaches the item.
std::string bytes_as_text(std::string_view bytes);

// Whether `cp` is Unicode White_Space.
bool is_white_space(char32_t cp);

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);
