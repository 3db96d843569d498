// Small text helpers.
#include "utils/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>

#include "utils/unicode_properties.h"
#include "utils/utf8.h"

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string percent_encode_path(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

namespace {

struct Range {
  char32_t first, last;
};

template <size_t N>
constexpr bool in(const Range (&table)[N], char32_t cp) {
  for (const Range& r : table) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

// The direction controls among the characters that draw as nothing.
constexpr Range DIRECTION_CONTROLS[] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069},
};

using unicode::NOT_A_CHARACTER;  // a byte that is not UTF-8

// The code point that starts `text` and its length in bytes; a byte that does not start a valid
// sequence is NOT_A_CHARACTER of length 1.
std::pair<char32_t, size_t> leading_code_point(std::string_view text) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || text.size() < n) return {NOT_A_CHARACTER, 1};
  char32_t cp = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {NOT_A_CHARACTER, 1};
    cp = (cp << 6) | (b(i) & 0x3Fu);
  }
  bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {NOT_A_CHARACTER, 1};
  return {cp, n};
}

std::string visible_form(char32_t cp) { return fmt::format("<U+{:04X}>", static_cast<uint32_t>(cp)); }

// `text` with the characters `pick` chooses in their visible form. `pick` takes the code points of
// the text (NOT_A_CHARACTER for each byte that is not UTF-8) and answers for each whether it is
// shown.
template <class Pick>
std::string show_characters(std::string_view text, Pick pick) {
  std::vector<char32_t> points;
  std::vector<size_t> lengths;
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = leading_code_point(text.substr(i));
    points.push_back(cp);
    lengths.push_back(n);
    i += n;
  }
  const std::vector<bool> shown = pick(std::span<const char32_t>(points));
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    if (shown[k]) out += visible_form(points[k]);
    else out.append(text.substr(at, lengths[k]));
    at += lengths[k];
  }
  return out;
}

// The character whose visible form starts `text` and the form's length, or 0.
std::pair<char32_t, size_t> leading_visible_form(std::string_view text) {
  if (!text.starts_with("<U+")) return {0, 0};
  size_t close = text.find('>', 3);
  if (close == std::string_view::npos || close > 8) return {0, 0};
  char32_t cp = 0;
  for (char c : text.substr(3, close - 3)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return {0, 0};
    cp = cp * 16 + static_cast<char32_t>(digit);
  }
  // Only the one form `visible_form` writes for a character it shows; no name holds U+0000.
  if (cp == 0 || !unicode::draws_as_nothing(cp) || visible_form(cp) != text.substr(0, close + 1)) return {0, 0};
  return {cp, close + 1};
}

// Whether `text` holds a byte that starts a hidden character. Most names (CJK ideographs and
// accented letters included) hold none and are taken as they are, without being copied.
bool may_hold_hidden_character(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return unicode::may_start_invisible(static_cast<unsigned char>(c)); });
}

}  // namespace

bool holds_hidden_character(std::string_view text) {
  return may_hold_hidden_character(text) && show_hidden_characters(text) != text;
}

std::string show_hidden_characters(std::string_view text) {
  if (!may_hold_hidden_character(text) && is_valid_utf8(text)) return std::string(text);
  return show_characters(text, unicode::invisible_without_a_job);
}

std::string visible_direction_controls_in_line(std::string_view line) {
  return show_characters(line, [](std::span<const char32_t> points) {
    std::vector<bool> shown(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
      shown[k] = in(DIRECTION_CONTROLS, points[k]) && points[k] != 0x2068 && points[k] != 0x2069;
    }
    return shown;
  });
}

std::string restore_hidden_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = leading_visible_form(text.substr(i));
    if (cp == 0) {
      out.push_back(text[i++]);
      continue;
    }
    append_utf8(out, cp);
    i += n;
  }
  return out;
}

std::string name_from_visible_input(std::string_view typed, std::string_view stored) {
  if (typed == show_hidden_characters(stored)) return std::string(stored);
  // A stored name that spells a visible form out as plain text makes the forms ambiguous.
  if (restore_hidden_characters(stored) != stored) return std::string(typed);
  return restore_hidden_characters(typed);
}

std::string isolate_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + BIDI_ISOLATE_START.size() + BIDI_ISOLATE_END.size());
  out += BIDI_ISOLATE_START;
  out += show_hidden_characters(name);
  out += BIDI_ISOLATE_END;
  return out;
}

std::string isolate_path_names(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out += isolate_name(path.substr(start, end - start));
    if (end == path.size()) break;
    out += path[end];
    start = end + 1;
  }
  return out;
}
