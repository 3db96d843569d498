// Paths as this platform shows and compares them.
#include "utils/paths.h"

#include <algorithm>
#include <vector>

#include "utils/utf8.h"

std::vector<std::string_view> path_components(std::string_view p) {
  std::vector<std::string_view> out;
  if (!p.empty() && p[0] == '/') out.push_back("/");
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t start = i;
    while (i < p.size() && p[i] != '/') ++i;
    if (i == start) break;
    auto part = p.substr(start, i - start);
    if (part != "." || out.empty()) out.push_back(part);
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string normalize_root_path(std::string_view text) {
  return std::string(trim_unicode_space(text));
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a.native()) == path_components(b.native());
}

bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto in = path_components(inner.native());
  auto out = path_components(outer.native());
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

std::string path_name(const std::filesystem::path& path) {
  auto parts = path_components(path.native());
  if (parts.empty() || parts.back() == "/" || parts.back() == ".." || parts.back() == ".") {
    return lossy_utf8(path.native());
  }
  return lossy_utf8(parts.back());
}
