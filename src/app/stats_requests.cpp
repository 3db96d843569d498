// Statistics of the shown folder: when they are computed, their cache and their poller.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "utils/paths.h"
#include "utils/thread.h"

namespace {

// True when `path` is `folder` or lies below it, compared component by component.
bool is_within(const std::string& path, const std::vector<std::string_view>& folder) {
  auto parts = path_components(path);
  return parts.size() >= folder.size() && std::equal(folder.begin(), folder.end(), parts.begin());
}

}  // namespace

bool AppState::stats_state_from_cache_or_running() {
  const std::string& p = current_path;
  if (stats_cache.contains(p)) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{p}};
    return true;
  }
  auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
  return computing != nullptr && computing->path == p;
}

void AppState::request_category_stats() {
  if (stats_tab != FilesSubview::Categories && stats_tab != FilesSubview::Extensions) return;
  // A cached result is shown at once; a computation for this folder already serves.
  if (stats_state_from_cache_or_running()) return;
  std::string p = current_path;
  if (!scan_tree) {
    stats_state = CategoryStatsState{};
    stats_rx.reset();
    stats_request_path.reset();
    return;
  }
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  bool started = spawn_detached([tx = std::move(tx), p, node = scan_tree]() mutable {
    category_stats_worker(std::move(tx), std::move(p), std::move(node));
  });
  if (!started) {
    stats_state = CategoryStatsState{CategoryStatsState::Error{p, "Category stats worker disconnected"}};
    stats_rx.reset();
    stats_request_path.reset();
    return;
  }
  stats_rx = std::move(rx);
  stats_request_path = p;
  stats_state = CategoryStatsState{CategoryStatsState::Computing{p}};
  set_busy();
}

void AppState::sync_category_stats_state() {
  if (!stats_state_from_cache_or_running()) stats_state = CategoryStatsState{};
}

void AppState::poll_category_stats() {
  if (!stats_rx) return;
  auto r = stats_rx->try_recv();
  if (r.empty()) return;
  stats_rx.reset();
  stats_request_path.reset();
  if (r.disconnected()) {
    stats_state = CategoryStatsState{
        CategoryStatsState::Error{current_path, "Category stats worker disconnected"}};
    return;
  }
  std::string path = r.value->path;
  stats_cache.insert_or_assign(path, std::move(r.value->stats));
  if (path == current_path) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{std::move(path)}};
  } else {
    sync_category_stats_state();
  }
}

// Statistics are cached by path, and a rescan gives every folder below the scanned one a new
// tree: their entries go, so a view never shows numbers of the previous tree.
void AppState::invalidate_stats_under(const std::string& folder) {
  auto root = path_components(folder);
  std::erase_if(stats_cache, [&](const auto& entry) { return is_within(entry.first, root); });
  if (stats_request_path && is_within(*stats_request_path, root)) {
    stats_rx.reset();
    stats_request_path.reset();
  }
  if (auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
      computing != nullptr && !stats_rx) {
    stats_state = CategoryStatsState{};
  }
  if (auto* ready = std::get_if<CategoryStatsState::Ready>(&stats_state.value);
      ready != nullptr && !stats_cache.contains(ready->path)) {
    stats_state = CategoryStatsState{};
  }
}
