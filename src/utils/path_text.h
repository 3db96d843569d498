// Paths to and from the program's text, the same way on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A path from the program's text. On Windows the text is WTF-8 (UTF-8 that also carries an
// unpaired surrogate) and becomes UTF-16 (bytes that are part of no character turn into
// U+FFFD); path(std::string) would read it in the ANSI code page instead. On Linux the bytes
// are taken as they are. Either way a name that is not valid UTF-8 still leads to its item.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as the program's text: WTF-8 on Windows (an unpaired surrogate keeps its own three
// bytes); on Linux the file system's own bytes, unchanged. Neither need be valid UTF-8: only
// what is shown goes through `display_path` or `show_hidden_characters`.
std::string utf8_from_path(const std::filesystem::path& path);
