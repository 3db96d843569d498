// Which characters of a name draw as nothing or break the line, and which of those still do a
// job where they stand. `show_hidden_characters` (text.h) shows every other one visibly.
#pragma once

#include <span>
#include <string_view>
#include <vector>

// Stands in a code-point sequence for a byte or a surrogate that is no character.
inline constexpr char32_t NOT_A_CHARACTER = 0xFFFFFFFF;

// Whether `cp` draws as nothing or breaks the line: controls, the line and paragraph
// separators, direction controls and the other default-ignorable characters.
bool is_hidden_character(char32_t cp);

// For each code point of a name (NOT_A_CHARACTER for a unit that is no character), whether it
// is a hidden character that stays as it is because it does its job there: a joiner inside a
// sequence it joins, a variation selector that selects, tags that spell a flag. False for every
// other code point.
std::vector<bool> kept_hidden_characters(std::span<const char32_t> text);

// The first bytes that hidden characters take in UTF-8 besides the ASCII controls, and that every
// white space character but U+0020 takes: a text with none of them, no ASCII control and no
// space at an end shows as it is, which spares decoding it.
inline constexpr std::string_view HIDDEN_CHARACTER_LEADS = "\xC2\xCD\xD8\xE1\xE2\xE3\xEF\xF0\xF3";
