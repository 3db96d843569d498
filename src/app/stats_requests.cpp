// Statistics of the shown folder: when they are computed, their cache, their poller, and the
// handlers of the Files tab's subviews, their sorting, filters and list scrolling.
#include <cmath>
#include <cstdint>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/handlers.h"
#include "stats/stats_layout.h"
#include "utils/paths.h"
#include "utils/thread.h"

namespace {

// True when `path` is `folder` or lies below it, compared component by component.
bool is_within(const std::string& path, const std::vector<std::string_view>& folder) {
  auto parts = path_components(path);
  return parts.size() >= folder.size() && std::equal(folder.begin(), folder.end(), parts.begin());
}

}  // namespace

bool AppState::counts_shown_node(const CategoryStats& stats) const {
  return scan_tree != nullptr && stats.tree == scan_tree;
}

bool AppState::stats_state_from_cache_or_running() {
  const std::string& p = current_path;
  if (shown_stats()) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{p}};
    return true;
  }
  auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
  return computing != nullptr && computing->path == p && stats_rx && stats_request_node == scan_tree;
}

void AppState::request_category_stats() {
  if (stats_tab != FilesSubview::Categories && stats_tab != FilesSubview::Extensions) return;
  // A cached result is shown at once; a computation for this folder already serves.
  if (stats_state_from_cache_or_running()) return;
  std::string p = current_path;
  if (!scan_tree) {
    stats_state = CategoryStatsState{};
    drop_stats_request();
    return;
  }
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  bool started = spawn_detached([tx = std::move(tx), p, node = scan_tree, wake = services.wake]() mutable {
    category_stats_worker(std::move(tx), std::move(p), std::move(node));
    if (wake) wake();
  });
  if (!started) {
    stats_state = CategoryStatsState{CategoryStatsState::Error{p, "Category stats worker disconnected"}};
    drop_stats_request();
    return;
  }
  stats_rx = std::move(rx);
  stats_request_path = p;
  stats_request_node = scan_tree;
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
  drop_stats_request();
  if (r.disconnected()) {
    stats_state = CategoryStatsState{
        CategoryStatsState::Error{current_path, "Category stats worker disconnected"}};
    return;
  }
  std::string path = r.value->path;
  auto stats = std::make_shared<const CategoryStats>(std::move(r.value->stats));
  bool shown = path == current_path && counts_shown_node(*stats);
  stats_cache.insert_or_assign(path, std::move(stats));
  if (shown) {
    stats_state = CategoryStatsState{CategoryStatsState::Ready{std::move(path)}};
  } else {
    sync_category_stats_state();
  }
}

std::shared_ptr<const CategoryStats> AppState::shown_stats() const {
  auto hit = stats_cache.find(current_path);
  if (hit == stats_cache.end() || !counts_shown_node(*hit->second)) return nullptr;
  return hit->second;
}

void AppState::drop_stats_request() {
  stats_rx.reset();
  stats_request_path.reset();
  stats_request_node.reset();
}

std::optional<DetailListKey> AppState::wanted_detail_list(size_t view) const {
  auto stats = shown_stats();
  if (!stats) return std::nullopt;
  DetailListKey key;
  if (view == 0) {
    auto selected = selected_category(stats->categories, stats_category);
    if (!selected) return std::nullopt;
    key.source = {DetailSource::Kind::Category, static_cast<uint8_t>(*selected), {}};
    auto chip = active_extension_chip(stats->categories[*selected], stats_extension_chip);
    key.filter = category_detail_filter(chip, min_size_mb, stats_search);
  } else {
    auto opened = opened_extension(stats->extensions, extension_sort, stats_extension);
    if (!opened) return std::nullopt;
    std::string text(extension_text(stats->extensions[*opened]));
    key.filter = extension_detail_filter(text, min_size_mb, stats_search);
    key.source = {DetailSource::Kind::Extension, 0, std::move(text)};
  }
  key.sort = stats_file_sort;
  key.stats = std::move(stats);
  return key;
}

namespace {

void cancel_pending(StatsDetailList& d) {
  if (d.cancel) d.cancel->store(true, std::memory_order_relaxed);
  d.cancel.reset();
  d.rx.reset();
  d.pending.reset();
}

void show_list(StatsDetailList& d, const DetailListKey& key, DetailFiles files) {
  d.recent.add(key, files);
  d.key = key;
  d.files = std::move(files);
  d.computations += 1;
}

}  // namespace

void AppState::sync_stats_details() {
  auto stats = shown_stats();
  for (size_t view = 0; view < stats_details.size(); ++view) {
    StatsDetailList& d = stats_details[view];
    // Lists of other statistics go: a view never shows the rows of another folder or tree.
    if (d.key && d.key->stats != stats) {
      d.key.reset();
      d.files.reset();
    }
    if (d.pending && d.pending->stats != stats) cancel_pending(d);
    d.recent.keep_only(stats.get());
    // A hidden view keeps its list, so that it shows again at once.
    FilesSubview tab = view == 0 ? FilesSubview::Categories : FilesSubview::Extensions;
    if (stats_tab != tab) continue;
    auto want = wanted_detail_list(view);
    if (!want) {
      cancel_pending(d);
      d.key.reset();
      d.files.reset();
      continue;
    }
    if (d.key && *d.key == *want) {
      cancel_pending(d);
      continue;
    }
    if (d.pending && *d.pending == *want) continue;
    cancel_pending(d);
    if (DetailFiles kept = d.recent.find(*want)) {
      show_list(d, *want, std::move(kept));
      continue;
    }
    DetailFiles base = d.recent.narrowest_base(*want);
    if (detail_list_work(*want, base) < detail_inline_limit) {
      show_list(d, *want, compute_detail_list(*want, base));
      continue;
    }
    auto [tx, rx] = make_channel<DetailListResult>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    uint64_t generation = ++d.generation;
    bool started = spawn_detached([tx = std::move(tx), generation, key = *want, base, cancel, wake = services.wake]() mutable {
      detail_list_worker(std::move(tx), generation, std::move(key), std::move(base), std::move(cancel), std::move(wake));
    });
    if (!started) {
      show_list(d, *want, compute_detail_list(*want, base));
      continue;
    }
    d.rx = std::move(rx);
    d.pending = std::move(want);
    d.cancel = std::move(cancel);
    set_busy();
  }
}

void AppState::poll_stats_details() {
  for (StatsDetailList& d : stats_details) {
    if (!d.rx) continue;
    auto r = d.rx->try_recv();
    if (r.empty()) continue;
    DetailListKey key = std::move(*d.pending);
    uint64_t generation = d.generation;
    d.rx.reset();
    d.pending.reset();
    d.cancel.reset();
    if (r.disconnected()) {
      // The worker ended without a list: an empty one, so the request is not made again.
      show_list(d, key, std::make_shared<const std::vector<CategoryFileRef>>());
      continue;
    }
    if (r.value->generation != generation) continue;
    show_list(d, key, std::move(r.value->files));
  }
}

// Statistics are cached by path, and a rescan gives every folder below the scanned one a new
// tree: their entries go, so that memory is not held for numbers no view shows again. The
// shown folder's numbers stay while the node they count is still the one shown (a background
// scan of a folder above it leaves the shown tree as it is), and so does their computation.
void AppState::invalidate_stats_under(const std::string& folder) {
  auto root = path_components(folder);
  // The statistics of a large tree (and the tree, where they held it last) take a while to
  // free: they go on a thread of their own.
  std::vector<std::shared_ptr<const CategoryStats>> dropped;
  std::erase_if(stats_cache, [&](auto& entry) {
    if (!is_within(entry.first, root)) return false;
    if (entry.first == current_path && counts_shown_node(*entry.second)) return false;
    dropped.push_back(std::move(entry.second));
    return true;
  });
  if (!dropped.empty()) free_on_own_thread(std::move(dropped));
  bool counts_shown = stats_request_path == current_path && scan_tree && stats_request_node == scan_tree;
  if (stats_request_path && is_within(*stats_request_path, root) && !counts_shown) drop_stats_request();
  if (auto* computing = std::get_if<CategoryStatsState::Computing>(&stats_state.value);
      computing != nullptr && !stats_rx) {
    stats_state = CategoryStatsState{};
  }
  if (auto* ready = std::get_if<CategoryStatsState::Ready>(&stats_state.value);
      ready != nullptr && !(ready->path == current_path && shown_stats())) {
    stats_state = CategoryStatsState{};
  }
}

namespace {

void reset_detail_lists(AppState& s) {
  s.category_scroll_y = 0;
  s.extension_scroll_y = 0;
  s.category_first_row = 0;
  s.extension_first_row = 0;
}

// The first visible row of a detail list scrolled to `y`: rows are 56 px high.
size_t detail_row(float y) {
  if (!(y > 0)) return 0;  // negative or not a number
  double row = std::floor(static_cast<double>(y) / 56.0);
  if (row >= static_cast<double>(SIZE_MAX)) return SIZE_MAX;
  return static_cast<size_t>(row);
}

// Records a scroll offset only when the first visible row changes. No lazy view shows it (the
// statistics views read it at every render), so none is marked: a scroll step must not rebuild
// the details pane, which for a deep item would cost its depth at every step.
void on_list_scrolled(float y, size_t& first_row, float& scroll_y) {
  size_t row = detail_row(y);
  if (row == first_row) return;
  first_row = row;
  scroll_y = y;
}

// What a statistics list's choices change: the header and the sidebar. The details pane shows
// the clicked item, which none of them changes; rebuilding it, a deep file's the more, would
// cost every click on a tab, a chip or an order.
void bump_list_views(AppState& s) {
  s.header_version += 1;
  s.sidebar_version += 1;
}

}  // namespace

Task handle(AppState& s, Message::ShowFiles&) {
  s.main_view = MainTab::Files;
  s.stats_tab = FilesSubview::Explorer;
  s.sync_category_stats_state();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetFilesSubview& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = m.subview;
  if (m.subview == FilesSubview::Explorer) {
    s.sync_category_stats_state();
  } else {
    s.request_category_stats();
  }
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::OpenCategory& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = FilesSubview::Categories;
  s.stats_category = static_cast<uint8_t>(m.category);
  s.category_scroll_y = 0;
  s.category_first_row = 0;
  s.request_category_stats();
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetCategorySort& m) {
  s.category_sort = m.sort;
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::CategorySearchChanged& m) {
  s.stats_search = std::move(m.text);
  reset_detail_lists(s);
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetExtensionChip& m) {
  s.stats_extension_chip = std::move(m.extension);
  s.category_scroll_y = 0;
  s.category_first_row = 0;
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetMinSize& m) {
  s.min_size_mb = m.mb;
  reset_detail_lists(s);
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetDetailSort& m) {
  s.stats_file_sort = m.sort;
  reset_detail_lists(s);
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::CategoryListScrolled& m) {
  on_list_scrolled(m.y, s.category_first_row, s.category_scroll_y);
  return Task::none();
}

Task handle(AppState& s, Message::OpenExtension& m) {
  s.main_view = MainTab::Files;
  s.stats_tab = FilesSubview::Extensions;
  s.stats_extension = std::move(m.extension);
  s.extension_scroll_y = 0;
  s.extension_first_row = 0;
  s.request_category_stats();
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::SetExtensionSort& m) {
  s.extension_sort = m.sort;
  s.extension_scroll_y = 0;
  s.extension_first_row = 0;
  bump_list_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::ExtensionListScrolled& m) {
  on_list_scrolled(m.y, s.extension_first_row, s.extension_scroll_y);
  return Task::none();
}
