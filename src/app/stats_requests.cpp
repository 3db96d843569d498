// Statistics of the shown folder: when they are computed, their cache and their poller.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "utils/thread.h"

void AppState::request_category_stats() {
  if (stats_tab != FilesSubview::Categories && stats_tab != FilesSubview::Extensions) return;
  std::string p = current_path;
  if (stats_cache.contains(p)) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{p}};
    return;
  }
  if (auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
      computing != nullptr && computing->path == p) {
    return;
  }
  if (!scan_tree) {
    stats_state = CategoryStatsState{};
    stats_rx.reset();
    return;
  }
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  bool started = spawn_detached([tx = std::move(tx), p, node = scan_tree]() mutable {
    category_stats_worker(std::move(tx), std::move(p), std::move(node));
  });
  if (!started) {
    stats_state = CategoryStatsState{CategoryStatsState::Error{p, "Category stats worker disconnected"}};
    stats_rx.reset();
    return;
  }
  stats_rx = std::move(rx);
  stats_state = CategoryStatsState{CategoryStatsState::Computing{p}};
  set_busy();
}

void AppState::sync_category_stats_state() {
  const std::string& p = current_path;
  if (stats_cache.contains(p)) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{p}};
    return;
  }
  if (auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
      computing != nullptr && computing->path == p) {
    return;
  }
  stats_state = CategoryStatsState{};
}

void AppState::poll_category_stats() {
  if (!stats_rx) return;
  auto r = stats_rx->try_recv();
  if (r.empty()) return;
  stats_rx.reset();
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
