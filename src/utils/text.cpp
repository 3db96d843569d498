// Small text helpers.
#include "utils/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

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

// Characters that draw as nothing or break the line.
constexpr Range HIDDEN[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The direction controls among them.
constexpr Range DIRECTION_CONTROLS[] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069},
};

// Scripts whose letters a zero-width joiner or non-joiner joins or parts: Arabic, Syriac, N'Ko,
// the Indic scripts, Myanmar, Khmer, Mongolian.
constexpr Range JOINING_SCRIPTS[] = {
    {0x0600, 0x074F}, {0x0750, 0x07FF}, {0x0860, 0x08FF}, {0x0900, 0x0DFF}, {0x1000, 0x109F},
    {0x1780, 0x18AF}, {0xA8E0, 0xA8FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFC},
};

// Emoji and the symbols that take the emoji presentation selector.
constexpr Range EMOJI[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x21AA}, {0x231A, 0x23FF}, {0x24C2, 0x24C2}, {0x25AA, 0x27BF},
    {0x2934, 0x2935}, {0x2B05, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3299},
    {0x1F000, 0x1FAFF},
};

// CJK ideographs, which take ideographic variation selectors.
constexpr Range IDEOGRAPHS[] = {
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x3FFFF},
};

constexpr Range VARIATION_SELECTORS[] = {{0xFE00, 0xFE0F}, {0xE0100, 0xE01EF}};
constexpr Range EMOJI_TAGS[] = {{0xE0020, 0xE007F}};

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;
constexpr char32_t NOT_A_CHARACTER = 0xFFFFFFFF;  // a byte that is not UTF-8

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

// A character as drawn before the one in question: its code point, and whether it stays as it
// is (a hidden one that was shown gives no context to what follows it).
struct Previous {
  char32_t cp = NOT_A_CHARACTER;
  bool kept = false;
  bool in_emoji = false;  // inside an emoji sequence: after an emoji and its selectors or tags
};

// Whether hidden `cp` stays as it is between `prev` and the code point `next` drawn after it.
bool does_its_job(char32_t cp, const Previous& prev, char32_t next) {
  if (!prev.kept) return false;
  bool next_drawn = next != NOT_A_CHARACTER && !in(HIDDEN, next);
  if (cp == ZWNJ || cp == ZWJ) {
    if (next_drawn && in(JOINING_SCRIPTS, prev.cp) && in(JOINING_SCRIPTS, next)) return true;
    return cp == ZWJ && next_drawn && prev.in_emoji && in(EMOJI, next);
  }
  if (in(VARIATION_SELECTORS, cp)) return in(EMOJI, prev.cp) || in(IDEOGRAPHS, prev.cp);
  if (in(EMOJI_TAGS, cp)) return in(EMOJI, prev.cp) || (in(EMOJI_TAGS, prev.cp) && prev.cp != 0xE007F);
  return false;
}

// `text` with each character `show` picks for it in its visible form. `show` takes the code
// point, the character before it and the code point after it.
template <class Show>
std::string show_characters(std::string_view text, Show show) {
  std::string out;
  out.reserve(text.size());
  Previous prev;
  auto [cp, n] = text.empty() ? std::pair{NOT_A_CHARACTER, size_t{0}} : leading_code_point(text);
  for (size_t i = 0; i < text.size();) {
    auto [next, next_n] = i + n < text.size() ? leading_code_point(text.substr(i + n)) : std::pair{NOT_A_CHARACTER, size_t{0}};
    bool shown = show(cp, prev, next);
    if (shown) out += visible_form(cp);
    else out.append(text.substr(i, n));
    bool emoji_part = in(EMOJI, cp) || (prev.in_emoji && (in(VARIATION_SELECTORS, cp) || in(EMOJI_TAGS, cp)));
    prev = {cp, !shown, !shown && emoji_part};
    i += n;
    cp = next;
    n = next_n;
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
  if (cp == 0 || !in(HIDDEN, cp) || visible_form(cp) != text.substr(0, close + 1)) return {0, 0};
  return {cp, close + 1};
}

}  // namespace

bool holds_hidden_character(std::string_view text) {
  // Every hidden character is an ASCII control or starts with one of these bytes, which most
  // names (CJK ideographs and accented letters included) never hold: those are not copied.
  constexpr std::string_view LEADS = "\xC2\xCD\xD8\xE1\xE2\xE3\xEF\xF0\xF3";
  bool may_hold = std::ranges::any_of(text, [&](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || LEADS.find(c) != std::string_view::npos;
  });
  return may_hold && show_hidden_characters(text) != text;
}

std::string show_hidden_characters(std::string_view text) {
  return show_characters(text, [](char32_t cp, const Previous& prev, char32_t next) {
    return in(HIDDEN, cp) && !does_its_job(cp, prev, next);
  });
}

std::string visible_direction_controls_in_line(std::string_view line) {
  return show_characters(line, [](char32_t cp, const Previous&, char32_t) {
    return in(DIRECTION_CONTROLS, cp) && cp != 0x2068 && cp != 0x2069;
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
