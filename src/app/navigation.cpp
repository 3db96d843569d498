// Moving between folders: from a tree already held when one contains the folder, else by a scan.
#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "app/app_state.h"
#include "platform/file_system.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

// True when `prefix` is `path` or one of its ancestors, by whole components.
bool is_path_prefix(const std::vector<std::string_view>& prefix,
                    const std::vector<std::string_view>& path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Walks down from `node` to the folder `target`, one child per level whose name, as the file
// system has it, is the target's next component: a name that is not valid UTF-8 is shown
// otherwise than stored. The node's own path is built once, not per level.
// Both paths are taken as texts: a path object of a folder 100,000 levels deep holds an object
// per level, made and taken apart again at each walk.
DirNodePtr walk_down(DirNodePtr node, std::string_view target_text) {
  auto target_parts = path_components(target_text);
  const std::string node_text = place_text(node->place());
  auto node_parts = path_components(node_text);
  if (!is_path_prefix(node_parts, target_parts)) return nullptr;
  // Held by plain pointer on the way down: a 100,000-level walk then takes one reference, not one
  // per level.
  const DirNodePtr* at = &node;
  for (size_t level = node_parts.size(); level < target_parts.size(); ++level) {
    const DirNodePtr* next = nullptr;
    for (const auto& child : (*at)->children) {
      if (child->raw_name() == target_parts[level]) {
        next = &child;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    at = next;
  }
  return *at;
}

}  // namespace

void AppState::clear_selection() {
  selection.clear();
  selection_anchor.reset();
}

void AppState::navigate_to(const std::filesystem::path& path) {
  // The file system's own bytes: a name that is not valid UTF-8 must still lead to its folder.
  // Only what is shown of it is converted. On Windows the text takes the one form the crumbs,
  // the drive highlight, Up and the cache keys all expect.
  std::string p = normalize_typed_path(utf8_from_path(path));
  DirNodePtr node = held_node(p);
  // A folder that no held tree contains and that cannot be reached is reported; the current
  // folder, the path bar and the list stay on the folder shown. The test mode's generated
  // trees need no folder on disk.
  if (!node && !test_mode && !folder_or_reported(p)) return;
  enter_folder(std::move(p), std::move(node));
}

bool AppState::open_held_folder(const ItemPath& item) {
  std::string p = normalize_typed_path(item.text());
  DirNodePtr node = held_node(p);
  if (!node) return false;
  enter_folder(std::move(p), std::move(node));
  return true;
}

void AppState::enter_folder(std::string p, DirNodePtr node) {
  path_bar_text = p;
  current_path = std::move(p);
  // The header, the sidebar's highlight and the details pane follow the open folder, however
  // it was opened (a row, Enter, a favourite, a crumb, Up).
  bump_views(*this);
  clear_selection();
  list_scroll_y = 0;
  if (node) {
    show_node(std::move(node));
    return;
  }
  rows_sorted = false;
  scan_current_path();
}

DirNodePtr AppState::held_node(const std::string& p) const {
  if (auto hit = node_cache.find(p); hit != node_cache.end()) return hit->second;
  if (scan_tree) {
    if (auto node = walk_down(scan_tree, p)) return node;
  }
  // Of the held trees that contain the folder, the one with the longest root path is the
  // closest: any fixed choice serves, this one finds the deepest scan.
  auto target_parts = path_components(p);
  DirNodePtr best;
  size_t best_depth = 0;
  for (const auto& [key, root] : node_cache) {
    if (root == scan_tree) continue;  // walked above: a deep path is not walked twice
    // The text of its names: a folder walked again on its own may lie deep, and a path object
    // of it would cost a part per folder.
    const std::string root_text = place_text(root->place());
    auto root_parts = path_components(root_text);
    auto depth = root_parts.size();
    if (is_path_prefix(root_parts, target_parts) && (!best || depth > best_depth)) {
      best = root;
      best_depth = depth;
    }
  }
  return best ? walk_down(best, p) : nullptr;
}

bool AppState::folder_or_reported(const std::string& path, DirNodePtr* held) {
  // Through the platform layer (links followed, as the walk's root is opened). A path longer
  // than this system opens whole is not asked about: it would only be refused.
  std::expected<platform::FsStatus, platform::FsError> status = std::unexpected(platform::FsError{ENAMETOOLONG});
  if (path.size() <= LONGEST_PATH_OPENED_HERE_BYTES) status = platform::stat_path(path_from_utf8(path), true);
  // The disk cannot examine a path past its limit by name, though the folder may be there: the
  // held tree that holds it tells, and shows it as scanned.
  if (!status && status.error().code == ENAMETOOLONG && held != nullptr) {
    *held = held_node(path);
    if (*held) return true;
  }
  const UiTexts& texts = ui_texts(language);
  if (!status) {
    set_error(fmt::format("{} {}", texts.path_not_found, isolate_path_names(path)));
    return false;
  }
  // A file has nothing to list: its "scan" would end as an empty folder that could not be
  // read, told as a finished scan and cached.
  if (status->kind != platform::FsKind::Folder) {
    set_error(fmt::format("{} {}", texts.path_not_folder, isolate_path_names(path)));
    return false;
  }
  return true;
}

void AppState::show_node(DirNodePtr node) {
  order_new_rows(node);
  scan_tree = std::move(node);
  progress_text.reset();
  scan_rx.reset();
  showing_cached = true;
  sync_category_stats_state();
  request_category_stats();
  list_version += 1;
  header_version += 1;
  details_version += 1;
}

void AppState::go_up() {
  // Trailing separators do not make a folder of their own.
  std::string trimmed = current_path;
  while (trimmed.size() > 1 && is_path_separator(trimmed.back())) trimmed.pop_back();
  std::filesystem::path current = path_from_utf8(trimmed);
  // A root ("/", "C:\") has no folder above it.
  if (!current.has_relative_path()) return;
  std::filesystem::path parent = current.parent_path();
  if (parent.empty() || utf8_from_path(parent) == current_path) return;
  navigate_to(parent);
}
