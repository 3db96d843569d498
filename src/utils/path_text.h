// Paths to and from the program's text, the same way on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A path from the program's text. On Windows the text is UTF-8 and becomes UTF-16 (invalid
// bytes turn into U+FFFD); path(std::string) would read it in the ANSI code page instead. On
// Linux the bytes are taken as they are, so a name that is not valid UTF-8 still leads to
// its item.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as the program's text: UTF-8 on Windows (an unpaired surrogate becomes U+FFFD);
// on Linux the file system's own bytes, unchanged, which need not be valid UTF-8 (only what
// is shown goes through `display_path`).
std::string utf8_from_path(const std::filesystem::path& path);
