// File operations in the application state: recycle and permanent delete, paste, the refresh
// after a worker's answer, the path bar's submit and the list scroll restore.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "file_ops/file_operations.h"
#include "platform/item_way.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace {

// The first of `roots` (the widest first) below which every one of `items` lies, else empty
// (the items' own folders are then taken as they are). Any thread: the file operations'
// workers ask it of what they make.
std::filesystem::path root_holding(const std::vector<std::filesystem::path>& roots,
                                   const std::vector<std::filesystem::path>& items) {
  for (const auto& root : roots) {
    bool all_below = std::all_of(items.begin(), items.end(),
                                 [&](const std::filesystem::path& item) { return platform::item_way(root, item).has_value(); });
    if (all_below) return root;
  }
  return {};
}

}  // namespace

std::filesystem::path AppState::scan_root() const {
  if (!scan_tree) return {};
  return place_path(root_place(scan_tree->place()));
}

std::vector<std::filesystem::path> AppState::held_roots() const {
  // A folder also scanned on its own is shown from its own tree, but its path may name another
  // folder now: from the scan above it, that folder is one the way checks for a link. So the
  // widest scan comes first.
  std::vector<std::pair<ptrdiff_t, std::filesystem::path>> found;
  auto add = [&](const DirNodePtr& node) {
    if (!node) return;
    std::filesystem::path root = place_path(root_place(node->place()));
    found.emplace_back(std::distance(root.begin(), root.end()), std::move(root));
  };
  add(scan_tree);
  for (const auto& [key, node] : node_cache) add(node);
  std::ranges::stable_sort(found, {}, [](const auto& entry) { return entry.first; });
  std::vector<std::filesystem::path> roots;
  for (auto& [depth, root] : found) {
    if (std::ranges::find(roots, root) == roots.end()) roots.push_back(std::move(root));
  }
  return roots;
}

std::filesystem::path AppState::items_root(const std::vector<std::filesystem::path>& items) const {
  return root_holding(held_roots(), items);
}

void AppState::delete_selected(ItemSelection items, bool permanent) {
  if (file_op_rx || items.empty()) return;
  // What the operation touches, from above: the folders whose rows were picked, and the items
  // held by text. A held tree at or below one of them is read again.
  refresh_paths = items.covering_paths();
  auto [tx, rx] = make_channel<FileOpResult>();
  file_op_rx = std::move(rx);
  set_busy();
  // A recycle moves each item with a few system calls: thousands of them take seconds, so it
  // runs on a worker like every other file operation, which also makes the items' paths.
  progress_text = permanent ? "Deleting..." : "Moving to Recycle Bin...";
  // A thread that cannot start drops the sender; the poller then sees the channel close.
  (void)spawn_detached([tx = std::move(tx), ops = file_system, items = std::move(items), lang = language,
                        permanent, roots = held_roots()]() mutable {
    std::vector<std::filesystem::path> paths = items.paths();
    items.clear();
    std::filesystem::path root = root_holding(roots, paths);
    if (permanent) delete_worker(std::move(tx), std::move(ops), std::move(paths), lang, std::move(root));
    else recycle_worker(std::move(tx), std::move(ops), std::move(paths), lang, std::move(root));
  });
}

void AppState::paste_clipboard(const std::filesystem::path& dest) {
  if (clipboard.items.empty() || file_op_rx) return;
  ItemSelection sources = clipboard.items;
  std::vector<std::filesystem::path> roots = clipboard.roots;
  bool cut = clipboard.mode == ClipboardMode::Cut;
  // Both ends change: the sources (gone after a move) and the destination, which holds what
  // appears in it.
  refresh_paths = sources.covering_paths();
  refresh_paths.push_back(utf8_from_path(dest));
  // A cut is used up by its paste, whatever the paste then achieves.
  if (cut) clipboard.clear();
  auto [tx, rx] = make_channel<FileOpResult>();
  file_op_rx = std::move(rx);
  set_busy();
  progress_text = cut ? "Moving..." : "Copying...";
  (void)spawn_detached([tx = std::move(tx), ops = file_system, sources = std::move(sources), dest,
                        cut, lang = language, roots = std::move(roots)]() mutable {
    std::vector<std::filesystem::path> paths = sources.paths();
    sources.clear();
    std::filesystem::path root = root_holding(roots, paths);
    paste_worker(std::move(tx), std::move(ops), std::move(paths), std::move(dest), cut, lang, std::move(root));
  });
}

namespace {

// True when one of the two paths is the other or lies below it, by whole components.
bool on_one_line(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin());
}

}  // namespace

void AppState::forget_trees_touching(const std::vector<std::string>& touched) {
  std::vector<std::vector<std::string_view>> parts;
  parts.reserve(touched.size() + 1);
  for (const auto& text : touched) parts.push_back(path_components(text));
  parts.push_back(path_components(current_path));
  // A held tree whose root is above a touched item lists it as it was; one below it was moved
  // or deleted with it. Either would show a folder that no longer looks that way.
  auto stale = [&](std::string_view root) {
    auto root_parts = path_components(root);
    return std::any_of(parts.begin(), parts.end(), [&](const auto& t) { return on_one_line(root_parts, t); });
  };
  std::erase_if(node_cache, [&](const auto& entry) { return stale(entry.first) || stale(place_text(entry.second->place())); });
  std::erase_if(stats_cache, [&](const auto& entry) { return stale(entry.first); });
  stats_state = CategoryStatsState{};
  drop_stats_request();
}

void AppState::refresh_after_file_op() {
  forget_trees_touching(std::exchange(refresh_paths, {}));
  scan_current_path();
}

void AppState::open_current_path(std::string typed) {
  typed = normalize_typed_path(std::move(typed));
  DirNodePtr held;
  if (!folder_or_reported(typed, &held)) {
    path_bar_text = current_path;
    return;
  }
  current_path = std::move(typed);
  path_bar_text = current_path;  // blanks typed around it would make empty crumbs
  clear_selection();
  // Only viewed: a scan by its name could not open it.
  if (held) {
    show_node(std::move(held));
    return;
  }
  if (auto hit = node_cache.find(current_path); hit != node_cache.end()) {
    show_node(hit->second);
    return;
  }
  scan_current_path();
}

Task AppState::restore_list_scroll() const {
  switch (stats_tab) {
    case FilesSubview::Explorer:
      return Task(Task::ScrollTo{"browse_resource_list_scroll_y", list_scroll_y});
    case FilesSubview::Categories:
      return Task(Task::ScrollTo{"category_stats_detail_scroll", category_scroll_y});
    default:
      return Task(Task::ScrollTo{"extension_stats_detail_scroll", extension_scroll_y});
  }
}
