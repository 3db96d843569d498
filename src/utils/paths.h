// Paths as this platform shows and compares them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The path as text for the user: the file system's bytes converted lossily to UTF-8.
std::string display_path(const std::filesystem::path& path);

// A typed or stored folder text made into the root path a scan starts from: trimmed of
// Unicode white space at both ends.
std::string normalize_root_path(std::string_view text);

// The components of a path text: "/" first for an absolute path, then each name; repeated
// and trailing "/" and "." components after the first are dropped. Views into `path`.
std::vector<std::string_view> path_components(std::string_view path);

// Component-wise equality: repeated and trailing "/" and "." components after the first do
// not count; bytes and case matter.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `inner` is `outer` or lies below it, compared component-wise like `paths_equal`
// (no link is resolved).
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The last component as text, or the whole path when it has none (the root "/").
std::string path_name(const std::filesystem::path& path);
