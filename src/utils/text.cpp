// Small text helpers.
#include "utils/text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "utils/paths.h"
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

// The direction controls among the characters that draw as nothing.
constexpr char32_t DIRECTION_CONTROLS[][2] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069},
};

bool is_direction_control(char32_t cp) {
  return std::ranges::any_of(DIRECTION_CONTROLS, [&](const auto& r) { return cp >= r[0] && cp <= r[1]; });
}

void append_visible_form(std::string& out, char32_t cp) {
  append_unit_form(out, TextUnit{TextUnit::Kind::Character, cp, 0});
}

// Where each shown unit ends, in the stored text and in the shown text: what lets an edited
// input keep the stored bytes of the units the user left alone.
struct ShownPiece {
  size_t stored_end = 0;
  size_t shown_end = 0;
};
using ShownPieces = std::vector<ShownPiece>;

void record_piece(ShownPieces* pieces, size_t stored_end, const std::string& out) {
  if (pieces != nullptr) pieces->push_back({stored_end, out.size()});
}

// The first bytes every white space character but U+0020 takes in UTF-8.
constexpr std::string_view WHITE_SPACE_LEADS = "\xC2\xE1\xE2\xE3";

// Whether showing may change `text`: every character that draws as nothing starts with a byte
// `unicode::may_start_invisible` names, and white space at an end of a name is a space or starts
// with one of WHITE_SPACE_LEADS. Most names (CJK ideographs and accented letters included) hold
// none of these, nor a byte that is no UTF-8, and are not copied.
bool may_show_differently(std::string_view text, bool path) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (unicode::may_start_invisible(b) || WHITE_SPACE_LEADS.find(text[i]) != std::string_view::npos) return true;
    bool at_end = i == 0 || i + 1 == text.size() ||
                  (path && (is_path_separator(text[i - 1]) || is_path_separator(text[i + 1])));
    if (b == ' ' && at_end) return true;
  }
  return !is_valid_utf8(text);
}

// Appends `name` (at `base` in the stored text) as shown, each unit a piece.
void show_name_into(std::string_view name, size_t base, std::string& out, ShownPieces* pieces) {
  if (pieces == nullptr && !may_show_differently(name, false)) {
    out += name;
    return;
  }
  std::vector<TextUnit> units;
  std::vector<char32_t> cps;
  units.reserve(name.size());
  cps.reserve(name.size());
  bool any_hidden = false;
  for (size_t i = 0; i < name.size();) {
    TextUnit u = text_unit_at(name, i);
    bool character = u.kind == TextUnit::Kind::Character;
    units.push_back(u);
    cps.push_back(character ? u.value : unicode::NOT_A_CHARACTER);
    any_hidden = any_hidden || (character && unicode::draws_as_nothing(u.value));
    i += u.length;
  }
  std::vector<bool> shown = any_hidden ? unicode::invisible_without_a_job(cps) : std::vector<bool>(cps.size());
  // White space at either end is shown: runs of it up to the first and from the last character
  // that is not white space.
  auto space = [&](size_t k) { return cps[k] != unicode::NOT_A_CHARACTER && is_white_space(cps[k]); };
  size_t lead_end = 0;
  while (lead_end < cps.size() && space(lead_end)) ++lead_end;
  size_t trail_begin = cps.size();
  while (trail_begin > lead_end && space(trail_begin - 1)) --trail_begin;
  size_t at = 0;
  for (size_t k = 0; k < units.size(); ++k) {
    const TextUnit& u = units[k];
    if (u.kind != TextUnit::Kind::Character) {
      append_unit_form(out, u);
    } else if (shown[k] || k < lead_end || k >= trail_begin) {
      append_visible_form(out, u.value);
    } else {
      out.append(name.substr(at, u.length));
    }
    at += u.length;
    record_piece(pieces, base + at, out);
  }
}

// Appends `path` as shown, each name by `show_name_into`, each separator a piece of its own.
void show_path_into(std::string_view path, std::string& out, ShownPieces* pieces) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_path_separator(path[end])) ++end;
    show_name_into(path.substr(start, end - start), start, out, pieces);
    if (end == path.size()) break;
    out += path[end];
    record_piece(pieces, end + 1, out);
    start = end + 1;
  }
}

// Whether "<0xHH>" turns back into its byte: only where names are bytes. A Windows name is
// UTF-16, which has no such byte; the text stays as typed there.
constexpr bool BYTE_FORMS_READ_BACK =
#ifdef _WIN32
    false;
#else
    true;
#endif

// The unit whose visible form starts `text` and the form's length; a length of 0 when `text`
// starts with no form that reads back.
std::pair<TextUnit, size_t> leading_visible_form(std::string_view text) {
  constexpr std::pair<TextUnit, size_t> NONE{TextUnit{}, 0};
  bool byte = text.starts_with("<0x");
  if (!byte && !text.starts_with("<U+")) return NONE;
  size_t close = text.find('>', 3);
  if (close == std::string_view::npos || close > 9) return NONE;
  char32_t v = 0;
  for (char c : text.substr(3, close - 3)) {
    int digit = upper_hex_digit(c);
    if (digit < 0) return NONE;
    v = v * 16 + static_cast<char32_t>(digit);
  }
  TextUnit unit{TextUnit::Kind::Character, v, 0};
  if (byte) {
    if (!BYTE_FORMS_READ_BACK || v < 0x80 || v > 0xFF) return NONE;
    unit.kind = TextUnit::Kind::Byte;
  } else if (v >= 0xD800 && v <= 0xDFFF) {
    unit.kind = TextUnit::Kind::Surrogate;
  } else if (v == 0 || v > 0x10FFFF || !(unicode::draws_as_nothing(v) || is_white_space(v))) {
    return NONE;  // no name holds U+0000, and other characters are never shown in a form
  }
  // Only the one form the showing writes.
  std::string form;
  append_unit_form(form, unit);
  if (form != text.substr(0, close + 1)) return NONE;
  return {unit, close + 1};
}

// `text` without the white space it begins with.
std::string_view without_leading_space(std::string_view text) {
  while (!text.empty()) {
    TextUnit u = text_unit_at(text, 0);
    if (u.kind != TextUnit::Kind::Character || !is_white_space(u.value)) break;
    text.remove_prefix(u.length);
  }
  return text;
}

// `text` without the white space it ends with.
std::string_view without_trailing_space(std::string_view text) {
  if (without_leading_space(text).empty()) return text.substr(0, 0);
  std::string_view trimmed = trim_unicode_space(text);
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// The input read back as described at `name_from_visible_input`; `show` appends a stored text
// as shown, recording its pieces.
template <class Show>
std::string from_visible_input(std::string_view typed, std::string_view stored, Show show) {
  std::string shown;
  ShownPieces pieces;
  show(stored, shown, &pieces);
  // Boundary k lies before piece k; boundary n (the number of pieces) at the end.
  size_t n = pieces.size();
  auto shown_at = [&](size_t k) { return k == 0 ? 0 : pieces[k - 1].shown_end; };
  auto stored_at = [&](size_t k) { return k == 0 ? 0 : pieces[k - 1].stored_end; };
  // The pieces left alone at the start: those whole inside what both texts begin with.
  size_t same_start = static_cast<size_t>(std::ranges::mismatch(shown, typed).in1 - shown.begin());
  size_t head = 0;
  while (head < n && pieces[head].shown_end <= same_start) ++head;
  // And at the end: those whole inside what both end with, not reaching back into the start.
  size_t room = std::min(shown.size(), typed.size()) - shown_at(head);
  size_t same_end = 0;
  while (same_end < room && shown[shown.size() - 1 - same_end] == typed[typed.size() - 1 - same_end]) ++same_end;
  size_t tail = head;
  while (shown.size() - shown_at(tail) > same_end) ++tail;
  std::string_view middle = typed.substr(shown_at(head), typed.size() - (shown.size() - shown_at(tail)) - shown_at(head));
  // White space the user typed where the whole text begins or ends is no part of it.
  if (head == 0) middle = without_leading_space(middle);
  if (tail == n) middle = without_trailing_space(middle);
  std::string out(stored.substr(0, stored_at(head)));
  out += restore_hidden_characters(middle);
  out.append(stored.substr(stored_at(tail)));
  return out;
}

}  // namespace

bool holds_hidden_character(std::string_view name) {
  return may_show_differently(name, false) && show_hidden_characters(name) != name;
}

bool path_holds_hidden_character(std::string_view path) {
  return may_show_differently(path, true) && show_path_characters(path) != path;
}

std::string show_hidden_characters(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  show_name_into(name, 0, out, nullptr);
  return out;
}

std::string show_path_characters(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  show_path_into(path, out, nullptr);
  return out;
}

std::string visible_direction_controls_in_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    TextUnit u = text_unit_at(line, i);
    bool shown = u.kind == TextUnit::Kind::Character && is_direction_control(u.value) && u.value != 0x2068 &&
                 u.value != 0x2069;
    if (shown) append_visible_form(out, u.value);
    else out.append(line.substr(i, u.length));
    i += u.length;
  }
  return out;
}

std::string restore_hidden_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto [unit, n] = leading_visible_form(text.substr(i));
    if (n == 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (unit.kind == TextUnit::Kind::Byte) out.push_back(static_cast<char>(unit.value));
    else append_utf8(out, unit.value);  // a surrogate takes the three bytes WTF-8 gives it
    i += n;
  }
  return out;
}

std::string name_from_visible_input(std::string_view typed, std::string_view stored) {
  return from_visible_input(typed, stored, [](std::string_view text, std::string& out, ShownPieces* pieces) {
    show_name_into(text, 0, out, pieces);
  });
}

std::string path_from_visible_input(std::string_view typed, std::string_view stored) {
  return from_visible_input(typed, stored, show_path_into);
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
