// How the width of the Files tab is shared between the sidebar, the middle (path bar, subview
// bar and list) and the details pane, and the widths of the file list's columns. One rule for
// the window's layout, the list and the handlers that follow the window's size.
#pragma once

#include "app/view_types.h"

// The two pane dividers of the Files tab are this wide each.
inline constexpr float PANE_DIVIDER_WIDTH = 2;
// The narrowest the sidebar and the details pane are shown or dragged to, and the widest they
// are dragged to.
inline constexpr float SIDEBAR_MIN_WIDTH = 80;
inline constexpr float SIDEBAR_MAX_WIDTH = 400;
inline constexpr float DETAILS_MIN_WIDTH = 150;
inline constexpr float DETAILS_MAX_WIDTH = 500;
// The details pane beside the statistics subviews is at most this wide.
inline constexpr float DETAILS_STATS_MAX_WIDTH = 360;

// The file list's table: the columns besides the name take this much of it (the header's
// space over the row icons, then Size & Usage, Modified, Files and Dirs, the last reaching to
// where the rows' Dirs column ends); the table is never narrower than LIST_MIN_WIDTH (it
// scrolls sideways instead), which leaves the name column 200.
inline constexpr int LIST_FIXED_COLUMNS_WIDTH = 596;
inline constexpr int LIST_MIN_WIDTH = LIST_FIXED_COLUMNS_WIDTH + 200;
// The rows' vertical scroll bar, beside the rows at the list's right edge.
inline constexpr int LIST_SCROLL_BAR_WIDTH = 5;
// The middle the panes give way for: the whole table beside the rows' scroll bar.
inline constexpr float MIDDLE_WANTED_WIDTH = LIST_MIN_WIDTH + LIST_SCROLL_BAR_WIDTH;

struct FilesPaneWidths {
  float sidebar = 0;
  float details = 0;
  float middle = 0;
  bool operator==(const FilesPaneWidths&) const = default;
};

// The widths the Files tab shows in a window `window_width` wide, for the stored (dragged)
// widths of the two panes and the subview shown. A window too narrow for both panes and the
// whole table takes width off the details pane first, then off the sidebar, down to their
// minimums; the stored widths are not changed and come back in a wider window. Only a window
// narrower than the two minimums cuts the panes further.
FilesPaneWidths files_pane_widths(float window_width, float sidebar_width, float details_width,
                                  FilesSubview subview);

// The file list's table in a middle area `middle` wide: its width (at least LIST_MIN_WIDTH)
// and the name column's (what the fixed columns leave of a wide table, else 200). The rows'
// scroll bar takes its width beside the table.
float list_table_width(float middle);
float name_column_width(float middle);
