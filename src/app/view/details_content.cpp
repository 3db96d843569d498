// What the details pane shows for the clicked item.
#include "app/view/details_content.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/view/analysis_text.h"
#include "utils/paths.h"
#include "utils/utf8.h"

DetailsTarget details_target(const std::optional<std::string>& details_path, const DirNodePtr& tree) {
  DetailsTarget t;
  if (!details_path || !tree) return t;
  std::filesystem::path path = path_from_utf8(*details_path);
  if (paths_equal(tree->path(), path)) {
    t.folder = tree.get();
    return t;
  }
  for (const DirNodePtr& child : tree->children) {
    if (paths_equal(child->path(), path)) {
      t.folder = child.get();
      return t;
    }
  }
  t.file = find_file_entry(*tree, path);
  return t;
}

std::vector<LargestEntry> largest_entries(const DirNode& folder) {
  std::vector<LargestEntry> all;
  all.reserve(folder.children.size() + folder.files.size());
  auto add = [&](std::string_view name, uint64_t size, bool is_dir, std::filesystem::path path) {
    if (size == 0) return;
    LargestEntry& e = all.emplace_back();
    e.item.name = name;
    e.item.size = size;
    e.item.is_dir = is_dir;
    e.path = std::move(path);
  };
  for (const DirNodePtr& child : folder.children) add(child->name(), child->total_size, true, child->path());
  for (const FileRef f : folder.files) add(f.name, f.size, false, f.path());
  std::stable_sort(all.begin(), all.end(),
                   [](const LargestEntry& a, const LargestEntry& b) { return a.item.size > b.item.size; });
  if (all.size() > 3) all.resize(3);
  return all;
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
