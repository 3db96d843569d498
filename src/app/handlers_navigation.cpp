// Handlers of navigation, scanning, sorting and the Tick.
#include "app/handlers.h"

namespace {

// Clicking the column already sorted flips the direction; a newly chosen column starts ascending
// only for Name and descending for the others, so Size first shows the largest items and a second
// click on Size shows the smallest.
void sort_by(AppState& s, SortColumn column) {
  if (s.sort_column == column) {
    s.sort_ascending = !s.sort_ascending;
  } else {
    s.sort_column = column;
    s.sort_ascending = column == SortColumn::Name;
  }
  s.resort_rows();
}

}  // namespace

Task handle(AppState& s, Message::NavigateTo& m) {
  s.navigate_to(m.path);
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::GoUp&) {
  // Ignored under a dialog or context menu, so that the key pressed there does not change the
  // folder behind them.
  if (s.modal_open() || s.context_menu) return Task::none();
  s.go_up();
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::Refresh&) {
  // The current folder's cached entry is dropped before the rescan below.
  s.node_cache.erase(s.current_path);
  // The sidebar shows the drives' free space: a new reading must reach it.
  if (auto drives = list_drives(); drives != s.drives) {
    s.drives = std::move(drives);
    s.sidebar_version += 1;
  }
  s.scan_current_path();
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::CancelScan&) {
  // Only raises the running scan's shared stop flag; with no scan running there is nothing to
  // stop.
  if (s.scan_handle) (*s.scan_handle)->store(true);
  return Task::none();
}

Task handle(AppState& s, Message::SortByName&) {
  sort_by(s, SortColumn::Name);
  return Task::none();
}
Task handle(AppState& s, Message::SortBySize&) {
  sort_by(s, SortColumn::Size);
  return Task::none();
}
Task handle(AppState& s, Message::SortByModified&) {
  sort_by(s, SortColumn::Modified);
  return Task::none();
}
Task handle(AppState& s, Message::SortByFiles&) {
  sort_by(s, SortColumn::Files);
  return Task::none();
}
Task handle(AppState& s, Message::SortByDirs&) {
  sort_by(s, SortColumn::Dirs);
  return Task::none();
}

Task handle(AppState& s, Message::Tick&) { return s.on_tick(); }

Task handle(AppState& s, Message::CheckPathInputFocus&) {
  // The focus is asked about only while the path bar is being edited.
  if (s.editing_path) return Task(Task::QueryFocus{"path_bar_input"});
  return Task::none();
}
