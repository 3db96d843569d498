// The text of a failure as this system shows it, for tests that compare whole messages.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

// `on_linux` ("File exists (os error 17)") on Linux; on Windows the system's own message and
// Win32 code for the errno value `err`, which the Windows layer's tests check on their own.
inline std::string os_error_shown(int err, std::string_view on_linux) {
#ifdef _WIN32
  (void)on_linux;
  return platform::FsError{err}.message();
#else
  (void)err;
  return std::string(on_linux);
#endif
}

// A file written into a folder that does not exist: Linux answers ENOENT, Windows "path not
// found" (ERROR_PATH_NOT_FOUND, 3), since it is the folder that is missing.
inline std::string missing_folder_error_shown() {
#ifdef _WIN32
  return platform::os_error_text(3) + " (os error 3)";
#else
  return "No such file or directory (os error 2)";
#endif
}
