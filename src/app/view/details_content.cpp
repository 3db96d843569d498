// What the details pane shows for the clicked item.
#include "app/view/details_content.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/view/analysis_text.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

// The last name of a node's own text: its raw name, or for a node made for a whole path, that
// path's last component. Read in place: the walk down a deep path asks it of every folder.
std::string_view last_name(const DirNode& node) {
  std::string_view raw = node.raw_name();
  if (std::none_of(raw.begin(), raw.end(), is_path_separator)) return raw;
  std::vector<std::string_view> parts = path_components(raw);
  return parts.empty() ? std::string_view() : parts.back();
}

// The child of `node` whose last name is `name`, or null.
const DirNode* child_named(const DirNode& node, std::string_view name) {
  for (const DirNodePtr& child : node.children) {
    if (last_name(*child) == name) return child.get();
  }
  return nullptr;
}

bool same_components(const std::vector<std::string_view>& a, std::string_view text) { return a == path_components(text); }

// The fewest bytes the components of the path text `text` hold between them, read without
// splitting it: every byte but its separators, less the "." names that the split drops.
size_t least_component_bytes(std::string_view text) {
  size_t bytes = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = start;
    while (end < text.size() && !is_path_separator(text[end])) ++end;
    if (text.substr(start, end - start) != ".") bytes += end - start;
    start = end + 1;
  }
  return bytes;
}

}  // namespace

DetailsTarget details_target(const std::optional<std::string>& details_path, const DirNodePtr& tree) {
  DetailsTarget t;
  if (!details_path || !tree) return t;
  // Compared name by name on the texts, and the file found by walking down its names: a path
  // 100,000 folders deep is read once, never split into a path object per folder, and no other
  // part of the tree is searched.
  std::string root_text = place_text(tree->place());
  // The shown folder itself by the same text, as a folder opened from its row gives it; and a
  // root whose names alone outweigh the whole path is neither it nor above it. Neither needs
  // the names of a deep root split out.
  if (*details_path == root_text) {
    t.folder = tree.get();
    return t;
  }
  if (least_component_bytes(root_text) > details_path->size()) return t;
  std::vector<std::string_view> wanted = path_components(*details_path);
  std::vector<std::string_view> root = path_components(root_text);
  if (wanted.size() <= root.size() || !std::equal(root.begin(), root.end(), wanted.begin())) {
    if (wanted == root) t.folder = tree.get();
    return t;
  }
  if (wanted.size() == root.size() + 1) {
    const DirNode* child = child_named(*tree, wanted.back());
    if (child != nullptr && same_components(wanted, place_text(child->place()))) {
      t.folder = child;
      return t;
    }
  }
  const DirNode* folder = tree.get();
  // Whether every folder passed sits in its parent's place, so that its path is the root's
  // followed by the names walked: then it needs no second look at its whole text.
  bool placed_by_walk = true;
  for (size_t i = root.size(); folder != nullptr && i + 1 < wanted.size(); ++i) {
    const DirNode* child = child_named(*folder, wanted[i]);
    if (child != nullptr && child->place().parent() != &folder->place()) placed_by_walk = false;
    folder = child;
  }
  if (folder == nullptr) return t;
  for (const FileRef f : folder->files) {
    if (f.raw_name != wanted.back()) continue;
    std::string text;
    if (!placed_by_walk) {
      text = place_text(folder->place());
      append_path_component(text, f.raw_name);
    }
    if (placed_by_walk || same_components(wanted, text)) {
      t.file = f;
      return t;
    }
  }
  return t;
}

std::filesystem::path last_part(std::string_view path_text) {
  size_t end = path_text.size();
  while (end > 1 && is_path_separator(path_text[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_path_separator(path_text[start - 1])) --start;
  if (start == end) return path_from_utf8(path_text);
  return path_from_utf8(path_text.substr(start, end - start));
}

std::vector<LargestEntry> largest_entries(const DirNode& folder) {
  // A position numbers the subfolders first, then the files, each in enumeration order: of
  // entries of one size the earlier position is shown first. The few largest are kept while the
  // entries are read once, so that a folder of 200,000 files costs a read of its sizes, not a
  // sort of them with a name copied for each.
  struct Pick {
    uint64_t size;
    size_t position;
  };
  std::array<Pick, LARGEST_ENTRIES> top{};
  size_t kept = 0;
  auto consider = [&](uint64_t size, size_t position) {
    if (size == 0) return;
    // Positions come in rising order, so an entry no larger than the last kept one stays out.
    if (kept == top.size() && size <= top.back().size) return;
    size_t at = kept < top.size() ? kept++ : top.size() - 1;
    for (; at > 0 && top[at - 1].size < size; --at) top[at] = top[at - 1];
    top[at] = {size, position};
  };
  const size_t dirs = folder.children.size();
  for (size_t i = 0; i < dirs; ++i) consider(folder.children[i]->total_size, i);
  for (size_t i = 0; i < folder.files.size(); ++i) consider(folder.files[i].size, dirs + i);

  std::vector<LargestEntry> out(kept);
  for (size_t k = 0; k < kept; ++k) {
    LargestEntry& e = out[k];
    e.item.size = top[k].size;
    if (top[k].position < dirs) {
      e.folder = folder.children[top[k].position];
      e.item.name = e.folder->name();
      e.item.is_dir = true;
    } else {
      e.item.name = folder.files[top[k].position - dirs].name;
    }
  }
  return out;
}

bool has_entries(const DirNode& folder) { return !folder.children.empty() || !folder.files.empty(); }

std::string ratio_text(uint64_t size, uint64_t root_total) {
  double total = root_total == 0 ? 1.0 : static_cast<double>(root_total);
  return fmt::format("{:.1f}%", static_cast<double>(size) / total * 100.0);
}

std::string extension_text(const std::filesystem::path& path) {
  std::filesystem::path ext = path.extension();
  if (ext.empty()) return "-";
  return display_path(ext);
}

std::string shown_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  // "a/b/" names b, as a folder path with a trailing separator should.
  if (name.empty() && path.has_relative_path()) name = path.parent_path().filename();
  if (name.empty() || name == "." || name == "..") return display_path(path);
  return display_path(name);
}

std::string shorten_name(std::string_view name) {
  if (utf8_char_count(name) <= 20) return std::string(name);
  return std::string(utf8_prefix(name, 17)) + "...";
}
