// File categories by extension.
#include "stats/file_category.h"

#include <algorithm>

#include "utils/paths.h"
#include "utils/utf8.h"

// Other's index 7 lies past the seven rows of CATEGORY_EXTENSIONS, so Other, like any out-of-range
// value, gets an empty span.
std::span<const std::string_view> category_extension_list(FileCategory category) {
  auto id = static_cast<size_t>(category);
  if (id >= CATEGORY_EXTENSIONS.size()) return {};
  return CATEGORY_EXTENSIONS[id];
}

std::optional<std::string> file_extension_key(std::string_view name) {
  // Only the last component counts; trailing separators belong to no name.
  while (!name.empty() && is_path_separator(name.back())) name.remove_suffix(1);
  auto separator = std::find_if(name.rbegin(), name.rend(), is_path_separator);
  // rend() minus the reverse iterator at the last separator counts the bytes up to and including
  // it: for "a/b.txt" that is 2, leaving "b.txt"; with no separator it is 0 and the name stays
  // whole.
  name.remove_prefix(static_cast<size_t>(name.rend() - separator));
  if (name.empty() || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  // A dot at position 0 only starts a hidden name, as in ".bashrc", so it gives no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty()) return std::nullopt;
  std::string key(ext);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return bytes_as_text(key);
}

FileCategory category_of_extension(const std::optional<std::string>& key) {
  if (!key) return FileCategory::Other;
  for (size_t id = 0; id < CATEGORY_EXTENSIONS.size(); ++id) {
    for (std::string_view ext : CATEGORY_EXTENSIONS[id]) {
      if (ext == *key) return static_cast<FileCategory>(id);
    }
  }
  return FileCategory::Other;
}
