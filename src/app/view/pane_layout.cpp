// The shown widths of the Files tab's panes and of the file list's columns.
#include "app/view/pane_layout.h"

#include <algorithm>

FilesPaneWidths files_pane_widths(float window_width, float sidebar_width, float details_width,
                                  FilesSubview subview) {
  float room = std::max(0.0f, window_width - 2 * PANE_DIVIDER_WIDTH);
  float sidebar = std::max(0.0f, sidebar_width);
  float details = std::max(0.0f, details_width);
  if (subview != FilesSubview::Explorer) details = std::min(details, DETAILS_STATS_MAX_WIDTH);
  // What the middle lacks is taken off the details pane, then off the sidebar, each down to its
  // minimum (a pane stored narrower than its minimum keeps its width).
  float lacking = sidebar + details + MIDDLE_WANTED_WIDTH - room;
  auto give = [&lacking](float& width, float minimum) {
    float spare = std::max(0.0f, width - minimum);
    float given = std::clamp(lacking, 0.0f, spare);
    width -= given;
    lacking -= given;
  };
  give(details, DETAILS_MIN_WIDTH);
  give(sidebar, SIDEBAR_MIN_WIDTH);
  // A window narrower than the two minimums: the panes never reach past it.
  sidebar = std::min(sidebar, room);
  details = std::min(details, room - sidebar);
  return {sidebar, details, room - sidebar - details};
}

float list_table_width(float middle) {
  return std::max(middle - LIST_SCROLL_BAR_WIDTH, static_cast<float>(LIST_MIN_WIDTH));
}

float name_column_width(float middle) {
  float table = middle - LIST_SCROLL_BAR_WIDTH;
  return table > LIST_MIN_WIDTH ? table - LIST_FIXED_COLUMNS_WIDTH : 200;
}
