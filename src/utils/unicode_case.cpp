// Unicode lower-casing of UTF-8 text.
#include "utils/unicode_case.h"

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "utils/utf8.h"

namespace {

constexpr uint32_t INVALID = 0xFFFFFFFF;

struct CodePoint {
  uint32_t cp;  // INVALID for a byte that starts no valid sequence
  size_t start;
  size_t length;
};

CodePoint decode_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = b(i);
  if (b0 < 0x80) return {b0, i, 1};
  size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {INVALID, i, 1};
  uint32_t cp = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {INVALID, i, 1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {INVALID, i, 1};
  return {cp, i, len};
}

bool is_cased(uint32_t cp) {
  return cp != INVALID &&
         (platform::lower_code_point(cp) != cp || platform::upper_code_point(cp) != cp);
}

// Marks and apostrophes that do not break a word for the final-sigma rule.
bool is_case_ignorable(uint32_t cp) {
  return cp == '\'' || cp == 0x2019 || cp == 0xAD || (cp >= 0x300 && cp <= 0x36F);
}

// A capital sigma is final when a cased letter comes before it and none after it, marks and
// apostrophes skipped on both sides.
bool is_final_sigma(const std::vector<CodePoint>& cps, size_t at) {
  bool before = false;
  for (size_t k = at; k-- > 0;) {
    if (is_case_ignorable(cps[k].cp)) continue;
    before = is_cased(cps[k].cp);
    break;
  }
  if (!before) return false;
  for (size_t k = at + 1; k < cps.size(); ++k) {
    if (is_case_ignorable(cps[k].cp)) continue;
    return !is_cased(cps[k].cp);
  }
  return true;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  if (ascii) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }
  std::vector<CodePoint> cps;
  for (size_t i = 0; i < text.size();) {
    cps.push_back(decode_at(text, i));
    i += cps.back().length;
  }
  for (size_t k = 0; k < cps.size(); ++k) {
    const CodePoint& c = cps[k];
    if (c.cp == INVALID) {
      out.append(text.substr(c.start, c.length));
    } else if (c.cp == 0x130) {
      out += "i\xCC\x87";
    } else if (c.cp == 0x3A3) {
      append_utf8(out, is_final_sigma(cps, k) ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, static_cast<char32_t>(platform::lower_code_point(c.cp)));
    }
  }
  return out;
}
