// The way from the folder the user chose down to a selected item.
#include "platform/item_way.h"

#include <fmt/format.h>

#include <cerrno>

#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

// The names of `path` without a trailing empty one (a trailing separator).
std::vector<std::filesystem::path> names_of(const std::filesystem::path& path) {
  // Iterating "/a/b/" gives "/", "a", "b" and a last empty name; dropping the empty ones makes
  // "/a/b/" and "/a/b" split alike.
  std::vector<std::filesystem::path> names(path.begin(), path.end());
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

}  // namespace

std::optional<ItemWay> item_way(const std::filesystem::path& root, const std::filesystem::path& item) {
  if (root.empty()) return std::nullopt;
  auto root_names = names_of(root);
  auto item_names = names_of(item);
  // The item needs at least one name more than `root`, so `item` equal to `root` (or above it)
  // gives nothing.
  if (item_names.size() <= root_names.size()) return std::nullopt;
  for (size_t i = 0; i < root_names.size(); ++i) {
    // Names are compared as written, byte for byte, with no case folding or resolving. "/Home/u"
    // is not "/home/u".
    if (root_names[i].native() != item_names[i].native()) return std::nullopt;
  }
  ItemWay way;
  for (size_t i = root_names.size(); i < item_names.size(); ++i) {
    const std::filesystem::path& name = item_names[i];
    // Example: root "/home/u" and item "/home/u/docs/x.txt" give folders ["docs"] and name
    // "x.txt".
    if (name.empty() || name == "." || name == ".." || name.has_root_path()) return std::nullopt;
    // The last name is the item itself, never one of its folders.
    if (i + 1 < item_names.size()) way.folders.push_back(name);
  }
  way.name = item_names.back();
  return way;
}

FsError way_changed_error(const std::filesystem::path& folder, bool mount) {
  FsError error = mount ? mount_point_error() : FsError{ELOOP};
  error.note = fmt::format(
      "{} is no longer the folder that was shown ({} stands there now); nothing was done to the item",
      isolate_path_names(display_path(folder)), mount ? "another file system" : "a link");
  return error;
}

}  // namespace platform
