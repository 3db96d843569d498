// Paths as this platform shows and compares them.
#include "utils/paths.h"

#include <algorithm>
#include <vector>

#include "utils/path_text.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

// For example "/usr" and "lib" give "/usr/lib", while the root "/" and "lib" give "/lib".
void append_path_component(std::string& text, std::string_view name) {
  if (!text.empty() && !is_path_separator(text.back())) text.push_back(PATH_SEPARATOR);
  text.append(name);
}

#ifdef _WIN32

std::vector<std::string_view> path_components(std::string_view p) { return win::path_components(p); }

std::string display_path(const std::filesystem::path& path) { return win::display_path(utf8_from_path(path)); }

std::string normalize_root_path(std::string_view text) { return win::normalize_root_path(text); }

std::string normalize_typed_path(std::string text) { return win::normalize_typed_path(text); }

bool is_root_component(std::string_view part) { return win::is_root_component(part); }

#else

std::vector<std::string_view> path_components(std::string_view p) {
  std::vector<std::string_view> out;
  // A leading slash becomes the one root component; further slashes are skipped below, so "//a"
  // gives "/" and "a".
  if (!p.empty() && p[0] == '/') out.push_back("/");
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t start = i;
    while (i < p.size() && p[i] != '/') ++i;
    // Only trailing slashes leave an empty name here, so the walk ends.
    if (i == start) break;
    auto part = p.substr(start, i - start);
    // A "." is kept only as the first component: "./a/./b" gives ".", "a", "b", while "/." gives
    // only "/"; ".." is always kept.
    if (part != "." || out.empty()) out.push_back(part);
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return bytes_as_text(path.native()); }

std::string normalize_root_path(std::string_view text) {
  return std::string(trim_unicode_space(text));
}

std::string normalize_typed_path(std::string text) { return text; }

bool is_root_component(std::string_view part) { return part == "/"; }

#endif

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_texts_equal(utf8_from_path(a), utf8_from_path(b));
}

bool path_texts_equal(std::string_view a, std::string_view b) {
  // Equal texts need no split; otherwise "/a//b/" and "/a/b" still match, both giving "/", "a",
  // "b".
  return a == b || path_components(a) == path_components(b);
}

bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const auto& inner_text = utf8_from_path(inner);
  const auto& outer_text = utf8_from_path(outer);
  // The components are views into the two strings above, which the const references keep alive to
  // the end of the function.
  auto in = path_components(inner_text);
  auto out = path_components(outer_text);
  // A component prefix, not a text prefix: "/ab" is not within "/a", and "/a" is within "/".
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

std::string path_name(const std::filesystem::path& path) {
  const auto& text = utf8_from_path(path);
  auto parts = path_components(text);
  // With no components, or a root, "." or ".." last, there is no name to take, so the display text
  // of the whole path is returned.
  if (parts.empty() || is_root_component(parts.back()) || parts.back() == ".." || parts.back() == ".") {
    return display_path(path);
  }
  return bytes_as_text(parts.back());
}
