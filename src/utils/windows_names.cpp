// The rules Windows sets for a single item name.
#include "utils/windows_names.h"

#include <array>

namespace win {
namespace {

constexpr std::string_view RESERVED_CHARACTERS = "<>:\"/\\|?*";

bool is_reserved_character(unsigned char c) {
  return c < 0x20 || RESERVED_CHARACTERS.find(static_cast<char>(c)) != std::string_view::npos;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ascii_nocase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// The digits a COM or LPT device takes: 1 to 9, and the superscripts ¹ ² ³, which Windows
// reads as the same devices.
bool is_port_number(std::string_view digit) {
  static constexpr std::array<std::string_view, 3> SUPERSCRIPTS = {"\u00B9", "\u00B2", "\u00B3"};
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  for (std::string_view s : SUPERSCRIPTS) {
    if (digit == s) return true;
  }
  return false;
}

bool is_device_name(std::string_view name) {
  // The device is named by what comes before the first dot, blanks at its end not counting.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ascii_nocase(base, device)) return true;
  }
  if (base.size() < 4) return false;
  std::string_view prefix = base.substr(0, 3);
  if (!equals_ascii_nocase(prefix, "COM") && !equals_ascii_nocase(prefix, "LPT")) return false;
  return is_port_number(base.substr(3));
}

// The length of the UTF-8 name in UTF-16 code units, counted by the bytes that start a
// character: one of four bytes (beyond U+FFFF) takes two units, every other one.
size_t utf16_units(std::string_view name) {
  size_t units = 0;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::optional<NameFault> name_fault(std::string_view name) {
  for (char c : name) {
    if (is_reserved_character(static_cast<unsigned char>(c))) return NameFault::ReservedCharacter;
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return NameFault::TrailingDotOrSpace;
  if (is_device_name(name)) return NameFault::DeviceName;
  if (utf16_units(name) > MAX_NAME_UNITS) return NameFault::TooLong;
  return std::nullopt;
}

}  // namespace win
