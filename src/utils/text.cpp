// Small text helpers.
#include "utils/text.h"

#include <fmt/format.h>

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

// The code point of the direction control whose UTF-8 form starts `text`, or 0.
char32_t leading_direction_control(std::string_view text) {
  if (text.size() < 2) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (b(0) == 0xD8 && b(1) == 0x9C) return 0x061C;
  if (text.size() < 3 || b(0) != 0xE2) return 0;
  char32_t cp = 0x2000 + ((b(1) & 0x3Fu) << 6) + (b(2) & 0x3Fu);
  if (b(1) < 0x80 || b(1) > 0x81 || b(2) < 0x80 || b(2) > 0xBF) return 0;
  bool control = cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
  return control ? cp : 0;
}

size_t utf8_length(char32_t cp) { return cp < 0x800 ? 2 : 3; }

std::string visible_form(char32_t cp) { return fmt::format("<U+{:04X}>", static_cast<uint32_t>(cp)); }

// The controls in `text` made visible, but for those `keep` accepts.
template <class Keep>
std::string visible_controls_except(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = leading_direction_control(text.substr(i));
    if (cp == 0 || keep(cp)) {
      size_t n = cp == 0 ? 1 : utf8_length(cp);
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    out += visible_form(cp);
    i += utf8_length(cp);
  }
  return out;
}

// The control whose visible form starts `text`, or 0.
char32_t leading_visible_form(std::string_view text) {
  constexpr size_t LENGTH = 8;  // "<U+202E>"
  if (text.size() < LENGTH || !text.starts_with("<U+") || text[LENGTH - 1] != '>') return 0;
  std::string utf8;
  char32_t cp = 0;
  for (char c : text.substr(3, 4)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    cp = cp * 16 + static_cast<char32_t>(digit);
  }
  append_utf8(utf8, cp);
  return leading_direction_control(utf8) == cp ? cp : 0;
}

}  // namespace

bool holds_direction_control(std::string_view text) {
  // Every control's UTF-8 form starts with 0xD8 or 0xE2, bytes that most names never hold.
  constexpr std::string_view LEADS = "\xD8\xE2";
  for (size_t i = text.find_first_of(LEADS); i != std::string_view::npos; i = text.find_first_of(LEADS, i + 1)) {
    if (leading_direction_control(text.substr(i)) != 0) return true;
  }
  return false;
}

std::string visible_direction_controls(std::string_view text) {
  return visible_controls_except(text, [](char32_t) { return false; });
}

std::string visible_direction_controls_in_line(std::string_view line) {
  return visible_controls_except(line, [](char32_t cp) { return cp == 0x2068 || cp == 0x2069; });
}

std::string restore_direction_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = leading_visible_form(text.substr(i));
    if (cp == 0) {
      out.push_back(text[i++]);
      continue;
    }
    append_utf8(out, cp);
    i += 8;
  }
  return out;
}

std::string name_from_visible_input(std::string_view typed, std::string_view stored) {
  if (typed == visible_direction_controls(stored)) return std::string(stored);
  // A stored name that spells a visible form out as plain text makes the forms ambiguous.
  if (restore_direction_controls(stored) != stored) return std::string(typed);
  return restore_direction_controls(typed);
}

std::string isolate_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + BIDI_ISOLATE_START.size() + BIDI_ISOLATE_END.size());
  out += BIDI_ISOLATE_START;
  out += visible_direction_controls(name);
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
