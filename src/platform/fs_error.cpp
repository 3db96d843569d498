// The text of a file-system error, the same on every system.
#include <string_view>

#include "platform/file_system.h"

namespace platform {
namespace {

constexpr std::string_view MOUNT_POINT_TEXT =
    "A mount point is at or inside this item; mounted folders are never entered, deleted, "
    "copied or moved";

}  // namespace

std::string FsError::message() const {
  std::string text = mount_point ? std::string(MOUNT_POINT_TEXT) : os_error_text(code);
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace platform
