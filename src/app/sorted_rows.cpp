// The order of the shown folder's rows: made at once for a small folder, and on a worker for a
// large one, newly shown or sorted again, so that neither opening it nor a header click holds
// the window for the length of a sort.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "utils/thread.h"

namespace {

bool same_node(const std::weak_ptr<const DirNode>& a, const DirNodePtr& b) {
  return b && !a.owner_before(b) && !b.owner_before(a);
}

size_t row_count(const DirNode& node) { return node.children.size() + node.files.size(); }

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

void AppState::order_new_rows(const DirNodePtr& node) {
  if (row_count(*node) < sort_inline_rows || !start_sort_worker(node)) {
    rebuild_sort_order(node);
    return;
  }
  // Until its order comes back the folder shows no rows: never rows in an order other than the
  // one its header shows, which would move under the pointer, nor another tree's rows.
  sorted_dirs = std::make_shared<const std::vector<size_t>>();
  sorted_files = std::make_shared<const std::vector<size_t>>();
  sorted_node = node;
  rows_sorted = false;
  set_busy();
}

void AppState::resort_rows() {
  rows_sorted = false;
  // Its worker's answer is dropped unread: a later order replaces it.
  sort_rx.reset();
  set_busy();
}

void AppState::sort_shown_rows() {
  if (scan_tree) {
    size_t rows = row_count(*scan_tree);
    // The rows shown stay as they were while the worker orders them again.
    if (same_node(sorted_node, scan_tree) && rows >= sort_inline_rows && start_sort_worker(scan_tree)) return;
    // A folder shown in no order yet (a tree replaced by a scheduled scan) is ordered as a newly
    // opened one is.
    order_new_rows(scan_tree);
    if (!rows_sorted) return;
  }
  rows_sorted = true;
  list_version += 1;
}

bool AppState::start_sort_worker(const DirNodePtr& node) {
  auto [tx, rx] = make_channel<SortedRows>();
  bool started = spawn_detached([tx = std::move(tx), node = DirNodePtr(node), column = sort_column,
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
