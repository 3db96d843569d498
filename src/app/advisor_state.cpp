// The clean-up advisor's state: the candidate scan, the clean run, the poller that applies
// their answers and the candidate analysis, and the handlers of the Clean-up tab.
#include <algorithm>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/view/cleanup_content.h"
#include "app/handlers.h"
#include "app/update.h"
#include "file_ops/file_operations.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/thread.h"
#include "utils/utf8.h"

void AppState::start_advisor_scan() {
  // The list must not change under a running clean: the run removes by index.
  if (advisor_scanning || cleaning) return;
  advisor_scanning = true;
  advisor_items.clear();
  advisor_selection.clear();
  last_clean_result.reset();
  advisor_category = 8;
  follow_analyzing_item();
  advisor_version += 1;
  auto [tx, rx] = make_channel<std::vector<CleanupItem>>();
  uint64_t threshold = large_file_threshold_mb * 1'048'576;
  AdvisorLayout layout = services.advisor_layout ? *services.advisor_layout : default_advisor_layout();
  bool started = spawn_detached([tx = std::move(tx), threshold, layout = std::move(layout)]() mutable {
    advisor_scan_worker(std::move(tx), threshold, layout);
  });
  if (!started) {
    end_lost_advisor_scan();
    return;
  }
  advisor_scan_rx = std::move(rx);
  set_busy();
}

void AppState::start_cleaning() { start_cleaning(CleanupSelection(advisor_selection)); }

void AppState::start_cleaning(const CleanupSelection& chosen) {
  if (cleaning || advisor_scanning || chosen.empty()) return;
  std::vector<CleanupItem> items = selected_cleanup_items(advisor_items, chosen);
  // What this run takes is fixed now; later selection changes do not change what is removed.
  CleanupSelection taken;
  for (size_t i : chosen) {
    if (i < advisor_items.size()) taken.insert(i);
  }
  uint64_t n = items.size();
  auto [progress_tx, progress_rx] = make_channel<CleanProgress>();
  auto [result_tx, result_rx] = make_channel<CleanResult>();
  bool started = spawn_detached([p = std::move(progress_tx), r = std::move(result_tx),
                                 items = std::move(items), language = language]() mutable {
    clean_worker(std::move(p), std::move(r), std::move(items), platform_clean_ops(), language);
  });
  if (!started) {
    set_pinned_error(std::string(ui_texts(language).clean_run_lost));
    return;
  }
  cleaning = true;
  clean_progress = std::pair<uint64_t, uint64_t>{0, n};
  clean_run_selection = std::move(taken);
  advisor_version += 1;
  clean_progress_rx = std::move(progress_rx);
  clean_result_rx = std::move(result_rx);
  set_busy();
}

void AppState::select_cleanup_item_for_analysis(size_t index) {
  // An index past the list names nothing; keeping it would let a later list show another item.
  analyzing_item.reset();
  analyzing_path.reset();
  if (index < advisor_items.size()) {
    analyzing_item = index;
    analyzing_path = advisor_items[index].path;
  }
  item_analysis = AnalysisState{};
  item_analysis_rx.reset();
  item_analysis_target.reset();
  advisor_version += 1;
}

// The tab goes back to idle and says why: it redraws on the version, which only this bump
// tells that the scan is over.
void AppState::end_lost_advisor_scan() {
  advisor_scanning = false;
  advisor_scan_rx.reset();
  advisor_version += 1;
  set_pinned_error(std::string(ui_texts(language).advisor_scan_lost));
}

void AppState::follow_analyzing_item() {
  if (!analyzing_path) return;
  analyzing_item = find_cleanup_item(advisor_items, *analyzing_path);
}

namespace {

void poll_advisor_scan(AppState& s) {
  if (!s.advisor_scan_rx) return;
  auto r = s.advisor_scan_rx->try_recv();
  if (r.empty()) return;
  if (!r.has_value()) return s.end_lost_advisor_scan();
  s.advisor_scanning = false;
  s.advisor_scan_rx.reset();
  CleanupSelection selection;
  for (size_t i = 0; i < r.value->size(); ++i) {
    if ((*r.value)[i].preselected) selection.insert(i);
  }
  s.advisor_selection = std::move(selection);
  s.advisor_items = std::move(*r.value);
  s.follow_analyzing_item();
  s.advisor_version += 1;
}

void poll_clean_progress(AppState& s) {
  while (s.clean_progress_rx) {
    auto r = s.clean_progress_rx->try_recv();
    if (r.empty()) return;
    if (r.disconnected()) {
      s.clean_progress_rx.reset();
      return;
    }
    s.clean_progress = std::pair<uint64_t, uint64_t>{r.value->done, r.value->total};
    s.advisor_version += 1;
  }
}

void end_clean_run(AppState& s) {
  s.cleaning = false;
  s.clean_progress_rx.reset();
  s.clean_result_rx.reset();
  s.clean_progress.reset();
}

void poll_clean_result(AppState& s) {
  if (!s.clean_result_rx) return;
  auto r = s.clean_result_rx->try_recv();
  if (r.empty()) return;
  end_clean_run(s);
  CleanupSelection taken = std::exchange(s.clean_run_selection, {});
  if (!r.has_value()) {
    // The list and the selection stay as they were; the tab goes back to idle and says why.
    s.advisor_version += 1;
    s.set_pinned_error(std::string(ui_texts(s.language).clean_run_lost));
    return;
  }
  // Exactly the candidates the run took leave the list, cleaned and failed alike, except what a
  // failed run left behind (a partly emptied recycle bin): that stays in its place, with the
  // size the run measured afterwards.
  const std::vector<CleanupItem>& remaining = r.value->remaining;
  std::vector<CleanupItem> kept;
  kept.reserve(s.advisor_items.size());
  for (size_t i = 0; i < s.advisor_items.size(); ++i) {
    if (!taken.contains(i)) {
      kept.push_back(std::move(s.advisor_items[i]));
      continue;
    }
    auto left = std::find_if(remaining.begin(), remaining.end(), [&](const CleanupItem& c) {
      return c.path == s.advisor_items[i].path && c.category == s.advisor_items[i].category;
    });
    if (left != remaining.end()) kept.push_back(*left);
  }
  s.advisor_items = std::move(kept);
  s.follow_analyzing_item();
  s.advisor_selection.clear();
  s.last_clean_result = std::move(*r.value);
  s.advisor_version += 1;
}

void poll_item_analysis(AppState& s) {
  if (!s.item_analysis_rx) return;
  auto r = s.item_analysis_rx->try_recv();
  if (r.empty()) return;
  s.item_analysis_rx.reset();
  std::optional<std::string> target = std::exchange(s.item_analysis_target, std::nullopt);
  if (!r.has_value()) return;
  if (r.value->has_value()) {
    // Filed under the candidate that was asked about, whatever the list holds now.
    if (target) s.item_analysis_cache.insert_or_assign(*target, std::move(**r.value));
    s.item_analysis = AnalysisState{AnalysisState::Done{}};
  } else {
    s.item_analysis = AnalysisState{AnalysisState::Error{r.value->error()}};
  }
  s.advisor_version += 1;
}

}  // namespace

void AppState::poll_advisor() {
  poll_advisor_scan(*this);
  poll_clean_progress(*this);
  poll_clean_result(*this);
  poll_item_analysis(*this);
}

Task handle(AppState& s, Message::ShowCleanup&) {
  s.main_view = MainTab::Cleanup;
  bump_views(s);
  if (s.advisor_items.empty() && !s.advisor_scanning) return update(s, Message::StartAdvisorScan{});
  return Task::none();
}

Task handle(AppState& s, Message::StartAdvisorScan&) {
  if (!s.advisor_scanning) s.start_advisor_scan();
  return Task::none();
}

Task handle(AppState& s, Message::SetLargeFileThreshold& m) {
  s.large_file_threshold_mb = m.mb;
  s.large_file_threshold_text = std::to_string(m.mb);
  return Task::none();
}

Task handle(AppState& s, Message::CleanSelected&) {
  if (s.cleaning || s.advisor_scanning || s.advisor_selection.empty()) return Task::none();
  ModalDialog::CleanConfirm confirm;
  confirm.total_size = selected_cleanup_size(s.advisor_items, s.advisor_selection);
  for (size_t i : s.advisor_selection) {
    if (i >= s.advisor_items.size()) continue;
    confirm.selection.insert(i);
    confirm.paths.push_back(s.advisor_items[i].path);
  }
  confirm.item_count = confirm.paths.size();
  if (confirm.selection.empty()) return Task::none();
  return update(s, Message::ShowDialog{ModalDialog{std::move(confirm)}});
}

Task handle(AppState& s, Message::ToggleCleanupItem& m) {
  // Indices past the list would be counted as selected without naming anything.
  if (m.index >= s.advisor_items.size()) return Task::none();
  if (!s.advisor_selection.erase(m.index)) s.advisor_selection.insert(m.index);
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::ToggleCleanupCategory& m) {
  std::vector<size_t> members = visible_cleanup_indices(s.advisor_items, m.category);
  if (m.category >= CLEANUP_CATEGORY_COUNT) members.clear();
  bool all = std::ranges::all_of(members, [&](size_t i) { return s.advisor_selection.contains(i); });
  for (size_t i : members) {
    if (all) s.advisor_selection.erase(i);
    else s.advisor_selection.insert(i);
  }
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::SetAdvisorCategory& m) {
  s.advisor_category = m.category;
  s.advisor_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::RevealInExplorer& m) {
  show_in_explorer(s.file_system, ItemPath::from_text(m.path), s.track_open());
  return Task::none();
}

Task handle(AppState& s, Message::SelectCleanupItemForAnalysis& m) {
  s.select_cleanup_item_for_analysis(m.index);
  return Task::none();
}
