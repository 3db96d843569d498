// The rules Windows sets for a single item name, checked before a new name reaches the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace win {

// Why Windows cannot take a name as the name of an item.
enum class NameFault : uint8_t {
  // One of < > : " / \ | ? * or a control character (U+0000 to U+001F): a separator, a drive
  // or stream colon, a wildcard, or a character the file systems refuse.
  ReservedCharacter,
  // A final dot or space, which Windows drops, so the item would be named otherwise.
  TrailingDotOrSpace,
  // CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ or CONOUT$ (in any case, with or
  // without an extension, blanks before the extension ignored as Windows ignores them): the
  // name opens a device instead of an item.
  DeviceName,
  // More than MAX_NAME_UNITS UTF-16 code units, more than a file system holds in one name.
  TooLong,
};

// The longest name Windows' file systems hold, in UTF-16 code units.
inline constexpr size_t MAX_NAME_UNITS = 255;

// The first rule that the UTF-8 name `name` breaks, in the order above; nothing for a name
// Windows takes. The empty name, "." and ".." are refused elsewhere ("." and ".." end in a
// dot). Pure; any thread, every system.
std::optional<NameFault> name_fault(std::string_view name);

}  // namespace win
