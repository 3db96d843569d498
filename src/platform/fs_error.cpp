// The text of a file-system error, the same on every system.
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_system.h"

namespace platform {
namespace {

constexpr std::string_view MOUNT_POINT_TEXT =
    "A mount point is at or inside this item; mounted folders are never entered, deleted, "
    "copied or moved";

// What the shell's own results of SHFileOperationW mean, in the shell's documented words.
std::string_view shell_result_text(uint32_t code) {
  switch (code) {
    case 0x71: return "The source and the destination are the same file";
    case 0x72: return "Several sources were given for one destination file";
    case 0x73: return "A rename was asked for into another folder";
    case 0x74: return "The source is a root folder, which cannot be moved or renamed";
    case 0x75: return "The operation was cancelled";
    case 0x76: return "The destination lies inside the source folder";
    case 0x78: return "Access to the source was denied";
    case 0x79: return "The source or destination path is or would be too long";
    case 0x7A: return "The operation has several destinations";
    case 0x7C: return "The source or destination path is not valid";
    case 0x7D: return "The source and the destination are in the same folder";
    case 0x7E: return "The destination is an existing file";
    case 0x80: return "The destination is an existing folder";
    case 0x81: return "The file name is too long";
    case 0x82: return "The destination is a read-only CD-ROM, possibly unformatted";
    case 0x83: return "The destination is a read-only DVD, possibly unformatted";
    case 0x84: return "The destination is a writable CD, possibly unformatted";
    case 0x85: return "The file is too large for the destination medium or file system";
    case 0x86: return "The source is a read-only CD-ROM, possibly unformatted";
    case 0x87: return "The source is a read-only DVD, possibly unformatted";
    case 0x88: return "The source is a writable CD, possibly unformatted";
    case 0xB7: return "A path grew longer than the system allows during the operation";
    case 0x402: return "An unknown error occurred, most likely a source or destination path that is not valid";
    case 0x10000: return "An unspecified error occurred at the destination";
    case 0x10074: return "The destination is a root folder, which cannot be renamed";
    default: return "The shell could not carry out the operation";
  }
}

}  // namespace

bool is_shell_operation_result(uint32_t code) {
  return (code >= 0x71 && code <= 0x88) || code == 0xB7 || code == 0x402 || code == 0x10000 ||
         code == 0x10074;
}

std::string error_code_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category()) return FsError{ec.value()}.message();
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

std::string FsError::message() const {
  if (shell_result) return fmt::format("{} (os error 0x{:X})", shell_result_text(system_code), system_code);
  uint32_t number = os_code();
  std::string text = mount_point ? std::string(MOUNT_POINT_TEXT) : os_error_text(number);
  // An HRESULT reads as the system writes it, in hexadecimal.
  if (number >= 0x80000000u) return fmt::format("{} (os error 0x{:08X})", text, number);
  return fmt::format("{} (os error {})", text, number);
}

}  // namespace platform
