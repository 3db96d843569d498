// UTF-8 checks and conversions of bytes into text.
#include "utils/utf8.h"

#include <fmt/format.h>

#include <cstring>
#include <iterator>

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
size_t valid_sequence_length(std::string_view s, size_t i) {
  // Bytes are read as uint8_t so that lead bytes of 0x80 and above compare correctly whatever the
  // signedness of char. `i` must lie inside `s`, which text_unit_at and the loops below guarantee.
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  // ASCII is always a one-byte sequence, so no further byte is read.
  if (b0 < 0x80) return 1;
  size_t len = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  // The lead byte fixes three things: the length, the smallest code point that length may carry
  // (so overlong forms are caught), and the payload bits the code point starts with.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    // A continuation byte (10xxxxxx) or a lead of 0xF8 and above starts no sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is refused rather than read past the end.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives ((0x2 << 6 | 0x2) << 6) | 0x2C =
    // 0x20AC.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is refused as overlong. ED
  // A0 80 decodes to 0xD800 and is refused here, which leaves it to is_encoded_surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Code point of a valid sequence.
uint32_t decode(std::string_view s, size_t i, size_t len) {
  // `len` comes from valid_sequence_length, or is 3 for a surrogate pattern, so every byte read
  // lies inside `s` and the continuation bits need no check.
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i + k])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Only length 4 reaches the default branch.
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Whether the three bytes at `s[i]` are the UTF-8 pattern of a surrogate (ED A0..BF 80..BF).
bool is_encoded_surrogate(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  // The bound is tested first, so short text is never read past its end. (byte(1) & 0xE0) == 0xA0
  // accepts A0 to BF, the second bytes that put an ED sequence in D800 to DFFF.
  return i + 3 <= s.size() && byte(0) == 0xED && (byte(1) & 0xE0) == 0xA0 && (byte(2) & 0xC0) == 0x80;
}

// The bytes with each unit that is no character replaced by what `replace` appends for it.
template <class Replace>
std::string with_units_replaced(std::string_view bytes, Replace replace) {
  // Valid input is copied whole, without the walk unit by unit.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Sixteen bytes of headroom, because a replacement is longer than the byte it stands for.
  out.reserve(bytes.size() + 16);
  for (size_t i = 0; i < bytes.size();) {
    // Every unit is at least one byte long, so the loop always advances and stops exactly at the
    // end.
    TextUnit unit = text_unit_at(bytes, i);
    if (unit.kind == TextUnit::Kind::Character) out.append(bytes.substr(i, unit.length));
    else replace(out, unit);
    i += unit.length;
  }
  return out;
}

}  // namespace

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

TextUnit text_unit_at(std::string_view bytes, size_t at) {
  // Order matters: a well-formed sequence is tried first, then the surrogate pattern that
  // valid_sequence_length refuses, and only then one lone byte. So "bad\xFF" at index 3 gives a
  // Byte unit of value 0xFF and length 1.
  if (size_t len = valid_sequence_length(bytes, at); len != 0) {
    return {TextUnit::Kind::Character, decode(bytes, at, len), static_cast<uint8_t>(len)};
  }
  if (is_encoded_surrogate(bytes, at)) return {TextUnit::Kind::Surrogate, decode(bytes, at, 3), 3};
  return {TextUnit::Kind::Byte, static_cast<uint8_t>(bytes[at]), 1};
}

void append_unit_form(std::string& out, const TextUnit& unit) {
  auto v = static_cast<uint32_t>(unit.value);
  // A byte gets two hex digits and a surrogate at least four, so 0xFF gives "<0xFF>" and 0xD800
  // gives "<U+D800>".
  if (unit.kind == TextUnit::Kind::Byte) fmt::format_to(std::back_inserter(out), "<0x{:02X}>", v);
  else fmt::format_to(std::back_inserter(out), "<U+{:04X}>", v);
}

std::string bytes_as_text(std::string_view bytes) { return with_units_replaced(bytes, append_unit_form); }

bool is_valid_utf8(std::string_view bytes) {
  // Names are mostly ASCII: runs of it are skipped eight bytes at a time.
  size_t i = 0;
  // memcpy reads an unaligned word without breaking aliasing rules. The mask holds the high bit of
  // each of the eight bytes, so any non-ASCII byte stops the skip at the start of its word.
  for (uint64_t word = 0; i + sizeof word <= bytes.size(); i += sizeof word) {
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  // The word the skip stopped in, and any tail shorter than eight bytes, are checked sequence by
  // sequence.
  while (i < bytes.size()) {
    size_t len = valid_sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  return with_units_replaced(bytes, [](std::string& out, const TextUnit& unit) {
    // One replacement character, the three-byte form of U+FFFD, is written for each byte of the
    // unit, so a three-byte surrogate gives three of them.
    for (size_t k = 0; k < unit.length; ++k) out += "\xEF\xBF\xBD";
  });
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = valid_sequence_length(text, begin);
    // The front trim stops at the first invalid sequence as well as at the first character that is
    // not white space.
    if (len == 0 || !is_white_space(decode(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Stepping back over continuation bytes, never past `begin`, finds where the last character
    // starts.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = valid_sequence_length(text, start);
    // The sequence at `start` must end exactly at `end`, so stray continuation bytes or a
    // truncated sequence stop the trim. For "a" followed by U+3000 (E3 80 80), start steps from 3
    // to 1, the length 3 equals 4 − 1, and end becomes 1.
    if (len != end - start || !is_white_space(decode(text, start, len))) break;
    end = start;
  }
  // A view into `text`, valid only as long as the caller's bytes are.
  return text.substr(begin, end - begin);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Below 0x800 the shift leaves at most five bits, so U+00E9 gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Surrogates D800 to DFFF fall into this branch and get their three WTF-8 bytes.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
