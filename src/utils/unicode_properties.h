// What Unicode's own data says of the characters of a text: which draw as nothing, which of those
// do a job where they stand, and which are letters. The tables are generated at build time from
// the Unicode Character Database (src/tools/unicode_tables.py).
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace unicode {

// Stands for a byte that is not part of valid UTF-8 in a list of code points: a character of
// no property, which joins nothing.
inline constexpr char32_t NOT_A_CHARACTER = 0xFFFFFFFF;

// The version of the Unicode Character Database the tables were made from.
std::string_view database_version();

// Whether `cp` draws as nothing or breaks the line: the controls, the line and paragraph
// separators, every default-ignorable character (joiners, variation selectors, tags, direction
// controls, U+200B, U+FEFF, …) and U+FFF9 to U+FFFC.
bool draws_as_nothing(char32_t cp);

// Whether the UTF-8 form of a character that draws as nothing may start with `byte`: a text
// without such a byte holds none of them.
bool may_start_invisible(unsigned char byte);

// For each code point of `text`, whether it draws as nothing and has no job where it stands, so
// that a reader must be shown it. Such a character has a job only in a sequence Unicode defines:
// - inside an RGI emoji sequence: the joiners of a ZWJ sequence, the selector of a keycap, the
//   tags of a flag tag sequence (U+1F3F4, tags, U+E007F);
// - U+FE0E or U+FE0F after a character that has that emoji variation sequence, and a selector
//   that makes a standardized variant with the character before it;
// - U+200C or U+200D right after a virama;
// - U+200C between two letters that would otherwise join, and U+200D beside a letter that would
//   otherwise not join (joining types, Arabic and the other cursive scripts).
// A selector after a CJK ideograph (an ideographic variation selector, or the standardized
// variant of a compatibility ideograph) has none: it draws as the bare ideograph.
std::vector<bool> invisible_without_a_job(std::span<const char32_t> text);

// The Alphabetic property.
bool is_alphabetic(char32_t cp);

// Whether `cp` belongs to the grapheme of the character before it, so that no text may be cut
// just before it: a mark that extends its base (Grapheme_Extend, the joiners and selectors
// included), a spacing mark, an emoji modifier.
bool stays_with_previous(char32_t cp);

}  // namespace unicode
