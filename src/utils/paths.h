// Paths as this platform shows and compares them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/path_text.h"

// The separator this platform puts between the names of a path text it builds.
#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// The longest path text (in the program's text, up to four bytes a character) that any system
// this runs on opens whole: Windows' extended-length limit of 32,767 characters, above Linux's
// PATH_MAX. A longer path is reached only folder by folder.
inline constexpr size_t LONGEST_OPENABLE_PATH_BYTES = 4 * 32'767;

// The longest path text the system this runs on opens whole: on Linux PATH_MAX (4,096 bytes)
// less its closing zero, on Windows the limit above. A longer path is refused by its name
// (ENAMETOOLONG), so that a path object made of it to ask would cost a part per folder for
// nothing.
#ifdef _WIN32
inline constexpr size_t LONGEST_PATH_OPENED_HERE_BYTES = LONGEST_OPENABLE_PATH_BYTES;
#else
inline constexpr size_t LONGEST_PATH_OPENED_HERE_BYTES = 4'095;
#endif

// Whether `c` separates names in a path text: "/" here, "/" and "\" on Windows.
constexpr bool is_path_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Appends `name` to the path text `text` with one separator between them (none after a text
// that is empty or already ends in a separator, such as a root).
void append_path_component(std::string& text, std::string_view name);

// The path as text for the user: the file system's bytes as `bytes_as_text` gives them, so that
// no two paths read the same. On Windows also without the "\\?\" prefix and with "/" turned
// into "\". The text shows and keys a path; what reaches the item is the path's own bytes.
std::string display_path(const std::filesystem::path& path);

// A typed or stored folder text made into the root path a scan starts from: trimmed of
// Unicode white space at both ends; on Windows a bare drive ("d:") gains its backslash.
std::string normalize_root_path(std::string_view text);

// A folder text the user typed or chose (path bar, favourite, crumb), as the program keeps it
// for the current folder and the tree cache's keys: on Windows in display form with an upper
// case drive letter, a drive without its backslash taken from its root ("c:" gives "C:\",
// "C:foo" gives "C:\foo"); elsewhere unchanged.
std::string normalize_typed_path(std::string text);

// The components of a path text: "/" first for an absolute path, then each name; repeated
// and trailing "/" and "." components after the first are dropped. Views into `path` (the
// root components on Windows are described at `win::path_components`).
std::vector<std::string_view> path_components(std::string_view path);

// Whether a component of `path_components` is the root ("/"; on Windows also a drive or a
// lead-in such as "\\") rather than a name.
bool is_root_component(std::string_view component);

// Component-wise equality: repeated and trailing "/" and "." components after the first do
// not count; bytes and case matter.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
// The same on the program's texts of two paths, without making path objects of them.
bool path_texts_equal(std::string_view a, std::string_view b);

// True when `inner` is `outer` or lies below it, compared component-wise like `paths_equal`
// (no link is resolved).
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The last component as text, or the whole path when it has none (the root "/", "C:\").
std::string path_name(const std::filesystem::path& path);
