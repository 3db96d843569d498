// The order of the shown folder's rows: made at once for a folder newly shown or a small one,
// and on a worker when a large folder is sorted again, so that a header click never holds the
// window for the length of a sort.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "utils/thread.h"

namespace {

bool same_node(const std::weak_ptr<const DirNode>& a, const DirNodePtr& b) {
  return b && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void AppState::rebuild_sort_order(const DirNodePtr& node) {
  auto [dirs, files] = build_sort_order(*node, sort_column, sort_ascending);
  sorted_dirs = std::make_shared<const std::vector<size_t>>(std::move(dirs));
  sorted_files = std::make_shared<const std::vector<size_t>>(std::move(files));
  sorted_node = node;
  // An order still being made is for rows no longer shown, or in an order no longer asked for.
  sort_rx.reset();
  rows_sorted = true;
}

void AppState::resort_rows() {
  rows_sorted = false;
  // Its worker's answer is dropped unread: a later order replaces it.
  sort_rx.reset();
  set_busy();
}

void AppState::sort_shown_rows() {
  if (scan_tree) {
    // A folder shown in no order yet (a tree replaced by a scheduled scan) has no rows to show
    // meanwhile: it is sorted at once, as a newly opened folder is.
    size_t rows = scan_tree->children.size() + scan_tree->files.size();
    if (same_node(sorted_node, scan_tree) && rows >= sort_inline_rows && start_sort_worker()) return;
    rebuild_sort_order(scan_tree);
  }
  rows_sorted = true;
  list_version += 1;
}

bool AppState::start_sort_worker() {
  auto [tx, rx] = make_channel<SortedRows>();
  bool started = spawn_detached([tx = std::move(tx), node = scan_tree, column = sort_column,
                                 ascending = sort_ascending, wake = services.wake]() mutable {
    SortedRows rows{column, ascending, nullptr, nullptr};
    auto [dirs, files] = build_sort_order(*node, column, ascending);
    rows.dirs = std::make_shared<const std::vector<size_t>>(std::move(dirs));
    rows.files = std::make_shared<const std::vector<size_t>>(std::move(files));
    // The tree goes before the message does, so that a dropped tree's last reference is never
    // let go of on the window's thread.
    node.reset();
    tx.send(std::move(rows));
    if (wake) wake();
  });
  if (!started) return false;
  sort_rx = std::move(rx);
  return true;
}

void AppState::poll_sorted_rows() {
  if (!sort_rx) return;
  auto r = sort_rx->try_recv();
  if (r.empty()) return;
  sort_rx.reset();
  // A worker that ended without an order (out of memory) leaves the rows to the Tick, which
  // sorts them here.
  if (r.disconnected()) {
    if (scan_tree) rebuild_sort_order(scan_tree);
    rows_sorted = true;
    list_version += 1;
    return;
  }
  SortedRows& rows = *r.value;
  // Rows of a tree replaced meanwhile are sorted again by the Tick.
  if (!same_node(sorted_node, scan_tree) || rows.column != sort_column || rows.ascending != sort_ascending) return;
  sorted_dirs = std::move(rows.dirs);
  sorted_files = std::move(rows.files);
  rows_sorted = true;
  list_version += 1;
}
