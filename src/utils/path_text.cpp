// Paths to and from the program's text.
#include "utils/path_text.h"

#ifdef _WIN32
#include "platform/windows/win32_text.h"

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(platform::win32::wide_from_utf8(text));
}

// On Windows native() is the wide UTF-16 form, so it is converted back into WTF-8 bytes.
std::string utf8_from_path(const std::filesystem::path& path) {
  return platform::win32::utf8_from_wide(path.native());
}

#else

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

// On Linux native() is already the byte string, returned as it is.
std::string utf8_from_path(const std::filesystem::path& path) { return path.native(); }

#endif
