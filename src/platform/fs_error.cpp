// The text of a file-system error, the same on every system.
#include <string_view>

#include <fmt/format.h>

#include "platform/file_system.h"

namespace platform {
namespace {

constexpr std::string_view MOUNT_POINT_TEXT =
    "A mount point is at or inside this item; mounted folders are never entered, deleted, "
    "copied or moved";

}  // namespace

std::string FsError::message() const {
  uint32_t number = os_code();
  std::string text = mount_point ? std::string(MOUNT_POINT_TEXT) : os_error_text(number);
  // An HRESULT reads as the system writes it, in hexadecimal.
  if (number >= 0x80000000u) return fmt::format("{} (os error 0x{:08X})", text, number);
  return fmt::format("{} (os error {})", text, number);
}

}  // namespace platform
