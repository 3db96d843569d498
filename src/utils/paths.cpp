// Paths as this platform shows and compares them.
#include "utils/paths.h"

#include <vector>

#include "utils/utf8.h"

namespace {

struct Components {
  bool absolute = false;
  std::vector<std::string_view> parts;
};

Components split(std::string_view p) {
  Components out;
  out.absolute = !p.empty() && p[0] == '/';
  bool first = true;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t start = i;
    while (i < p.size() && p[i] != '/') ++i;
    if (i == start) break;
    auto part = p.substr(start, i - start);
    if (part != "." || (first && !out.absolute)) out.parts.push_back(part);
    first = false;
  }
  return out;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string normalize_root_path(std::string_view text) {
  return std::string(trim_unicode_space(text));
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  Components ca = split(a.native()), cb = split(b.native());
  return ca.absolute == cb.absolute && ca.parts == cb.parts;
}

std::string path_name(const std::filesystem::path& path) {
  Components c = split(path.native());
  if (c.parts.empty() || c.parts.back() == ".." || c.parts.back() == ".") {
    return lossy_utf8(path.native());
  }
  return lossy_utf8(c.parts.back());
}
