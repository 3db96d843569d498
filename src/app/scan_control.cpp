// Starting a scan of the current folder, applying its events, and the test-mode tree.
#include <fmt/format.h>

#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "scan/scan_worker.h"
#include "platform/platform.h"
#include "settings/texts.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace {

// The status after a scan that skipped folders: the reason with the count where all share one,
// else each reason with its own. Only a refused permission is blamed on permissions.
std::string skipped_status_text(const UiTexts& texts, const SkippedFolders& skipped) {
  if (skipped.reasons() <= 1) {
    std::string_view reason = skipped.denied != 0       ? texts.scan_done_skipped
                              : skipped.no_handles != 0 ? texts.scan_done_no_handles
                                                        : texts.scan_done_unreadable;
    return fmt::format("{} {})", reason, skipped.total());
  }
  std::string text = fmt::format("{} ", texts.scan_done_skipped_mixed);
  bool first = true;
  for (auto [part, count] : {std::pair{texts.skipped_part_denied, skipped.denied},
                             std::pair{texts.skipped_part_no_handles, skipped.no_handles},
                             std::pair{texts.skipped_part_unreadable, skipped.unreadable}}) {
    if (count == 0) continue;
    if (!first) text += texts.skipped_parts_separator;
    first = false;
    text += fmt::format(fmt::runtime(part), count);
  }
  return text + ")";
}

// The generated tree of the test mode: 100 folders and 50 files with fixed sizes and times.
DirNode generated_tree(const std::string& root_path) {
  std::filesystem::path root_dir = path_from_utf8(root_path);
  DirNode root(root_dir);
  for (uint64_t i = 0; i < 100; ++i) {
    auto child = std::make_shared<DirNode>(root_dir / path_from_utf8(fmt::format("fake_dir_{:03}", i)));
    child->total_size = 10'485'760 * (i + 1);
    child->file_count = 10 * (i + 1);
    child->dir_count = 2 + 2 * i;
    child->set_modified(1'700'000'000 + static_cast<int64_t>(i) * 86'400);
    root.add_child(std::move(child));
  }
  for (uint64_t j = 0; j < 50; ++j) {
    root.add_file(fmt::format("fake_file_{:03}.dat", j), 2'097'152 * (j + 1),
                  1'700'000'000 + static_cast<int64_t>(j) * 3'600);
  }
  return root;
}

}  // namespace

void AppState::scan_current_path() {
  const UiTexts& texts = ui_texts(language);
  if (test_mode) {
    clear_selection();
    rows_sorted = false;
    showing_cached = false;
    apply_scan_result(generated_tree(current_path), std::nullopt);
    return;
  }
  // A folder past the system's path limit is walked again from the root of the held tree that
  // holds it: its path could not be opened.
  DirNodePtr held;
  if (!folder_or_reported(current_path, &held)) return;
  auto [tx, rx] = make_channel<ScanEvent>();
  scan_rx = std::move(rx);
  set_busy();
  scan_started_at = clock.now();
  scan_tree.reset();
  invalidate_stats_under(current_path);
  stats_state = CategoryStatsState{};
  drop_stats_request();
  clear_selection();
  progress_text = std::string(texts.scanning_status);
  showing_cached = false;
  scan_handle = held ? try_start_scan(DirNode::empty_like(*held), std::move(tx))
                     : try_start_scan(path_from_utf8(current_path), std::move(tx));
  held.reset();
  if (!scan_handle) {
    scan_rx.reset();
    progress_text.reset();
    // A scan the user started or one that follows the user's file operation: shown until the
    // user's next action, but never in place of that operation's own failure.
    if (!error_pinned) set_pinned_error("Could not start the scan: the system refused a new thread");
  }
}

void AppState::poll_scan() {
  if (!scan_rx) return;
  for (;;) {
    auto r = scan_rx->try_recv();
    if (r.empty()) return;
    if (r.disconnected()) {
      progress_text.reset();
      scan_rx.reset();
      return;
    }
    auto& event = r.value->value;
    if (std::holds_alternative<ScanEvent::Progress>(event)) {
      progress_text = std::string(ui_texts(language).scanning_status);
      continue;
    }
    if (auto* done = std::get_if<ScanEvent::Done>(&event)) {
      apply_scan_result(std::move(done->tree), std::nullopt);
      return;
    }
    if (auto* skipped = std::get_if<ScanEvent::DoneWithSkipped>(&event)) {
      SkippedFolders by_reason = skipped->reasons;
      if (by_reason.total() == 0) by_reason.add(skipped->skipped_code, skipped->skipped);
      apply_scan_result(std::move(skipped->tree), by_reason);
      return;
    }
    if (std::holds_alternative<ScanEvent::Gone>(event)) {
      // The folder shown is no longer there to read: said so, with no tree in its place.
      set_error(fmt::format("{} {}", ui_texts(language).path_not_found, isolate_path_names(current_path)));
      list_version += 1;
      details_version += 1;
    }
    // Cancelled or gone: no tree is shown.
    progress_text.reset();
    scan_rx.reset();
    scan_handle.reset();
    header_version += 1;
    return;
  }
}

void AppState::apply_scan_result(DirNode tree, std::optional<SkippedFolders> skipped) {
  if (scan_started_at) {
    last_scan_secs = std::chrono::duration<double>(clock.now() - *scan_started_at).count();
  }
  DirNodePtr node = share_tree(std::move(tree));
  // The tree this scan replaces may hold millions of entries, which take a while to free:
  // where this state held it last, it goes on a thread of its own. (A whole tree frees itself
  // there anyway; this one may be a folder of a larger tree.)
  std::vector<std::shared_ptr<const DirNode>> replaced;
  if (auto it = node_cache.find(current_path); it != node_cache.end()) replaced.push_back(std::move(it->second));
  if (scan_tree) replaced.push_back(std::exchange(scan_tree, nullptr));
  if (!replaced.empty()) free_on_own_thread(std::move(replaced));
  // With the old tree no longer shown, none of its numbers stays.
  invalidate_stats_under(current_path);
  stats_state = CategoryStatsState{};
  drop_stats_request();
  node_cache[current_path] = node;
  order_new_rows(node);
  list_scroll_y = 0;
  first_visible_row = 0;
  list_version += 1;
  header_version += 1;
  details_version += 1;
  scan_tree = std::move(node);
  progress_text.reset();
  scan_rx.reset();
  scan_handle.reset();
  showing_cached = false;
  if (skipped) set_info(skipped_status_text(ui_texts(language), *skipped));
  request_category_stats();
}
