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

std::filesystem::path AppState::items_root(const std::vector<std::filesystem::path>& items) const {
  // The way to an item starts at the widest scan held that holds it. A folder also scanned on
  // its own is shown from its own tree, but its path may name another folder now: from the
  // scan above it, that folder is one the way checks for a link.
  std::filesystem::path best;
  ptrdiff_t best_depth = 0;
  auto consider = [&](const DirNodePtr& node) {
    if (!node) return;
    const FolderPlace* top = &node->place();
    while (top->parent() != nullptr) top = top->parent();
    std::filesystem::path root = place_path(*top);
    ptrdiff_t depth = std::distance(root.begin(), root.end());
    if (!best.empty() && depth >= best_depth) return;
    bool all_below = std::all_of(items.begin(), items.end(), [&](const std::filesystem::path& item) {
      return platform::item_way(root, item).has_value();
    });
    if (!all_below) return;
    best = std::move(root);
    best_depth = depth;
  };
  consider(scan_tree);
  for (const auto& [key, node] : node_cache) consider(node);
  return best;
}

void AppState::delete_selected(std::vector<std::filesystem::path> items, bool permanent) {
  if (file_op_rx || items.empty()) return;
  std::filesystem::path root = items_root(items);
  refresh_paths = items;
  auto [tx, rx] = make_channel<FileOpResult>();
  file_op_rx = std::move(rx);
  set_busy();
  // A recycle moves each item with a few system calls: thousands of them take seconds, so it
  // runs on a worker like every other file operation.
  progress_text = permanent ? "Deleting..." : "Moving to Recycle Bin...";
  // A thread that cannot start drops the sender; the poller then sees the channel close.
  (void)spawn_detached([tx = std::move(tx), ops = file_system, items = std::move(items), lang = language,
                        permanent, root = std::move(root)]() mutable {
    if (permanent) delete_worker(std::move(tx), std::move(ops), std::move(items), lang, std::move(root));
    else recycle_worker(std::move(tx), std::move(ops), std::move(items), lang, std::move(root));
  });
}

void AppState::paste_clipboard(const std::filesystem::path& dest) {
  if (clipboard.paths.empty() || file_op_rx) return;
  std::vector<std::filesystem::path> sources = clipboard.paths;
  std::filesystem::path root = clipboard.root;
  bool cut = clipboard.mode == ClipboardMode::Cut;
  // Both ends change: the sources (gone after a move) and what appears in the destination.
  refresh_paths = sources;
  refresh_paths.push_back(dest);
  for (const auto& source : sources) {
    if (source.has_filename()) refresh_paths.push_back(dest / source.filename());
  }
  // A cut is used up by its paste, whatever the paste then achieves.
  if (cut) clipboard.clear();
  auto [tx, rx] = make_channel<FileOpResult>();
  file_op_rx = std::move(rx);
  set_busy();
  progress_text = cut ? "Moving..." : "Copying...";
  (void)spawn_detached([tx = std::move(tx), ops = file_system, sources = std::move(sources), dest,
                        cut, lang = language, root = std::move(root)]() mutable {
    paste_worker(std::move(tx), std::move(ops), std::move(sources), std::move(dest), cut, lang,
                 std::move(root));
  });
}

namespace {

// True when one of the two paths is the other or lies below it, by whole components.
bool on_one_line(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin());
}

}  // namespace

void AppState::forget_trees_touching(const std::vector<std::filesystem::path>& touched) {
  std::vector<std::string> texts;
  texts.reserve(touched.size());
  for (const auto& p : touched) texts.push_back(utf8_from_path(p));
  std::vector<std::vector<std::string_view>> parts;
  parts.reserve(touched.size() + 1);
  for (const auto& text : texts) parts.push_back(path_components(text));
  parts.push_back(path_components(current_path));
  // A held tree whose root is above a touched item lists it as it was; one below it was moved
  // or deleted with it. Either would show a folder that no longer looks that way.
  auto stale = [&](std::string_view root) {
    auto root_parts = path_components(root);
    return std::any_of(parts.begin(), parts.end(), [&](const auto& t) { return on_one_line(root_parts, t); });
  };
  std::erase_if(node_cache, [&](const auto& entry) { return stale(entry.first) || stale(utf8_from_path(entry.second->path())); });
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
  if (!folder_or_reported(typed)) {
    path_bar_text = current_path;
    return;
  }
  current_path = std::move(typed);
  path_bar_text = current_path;  // blanks typed around it would make empty crumbs
  clear_selection();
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
