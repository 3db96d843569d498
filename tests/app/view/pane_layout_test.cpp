#include <gtest/gtest.h>

#include "app/view/pane_layout.h"

// What the Files tab shows of the panes for a window width, the stored widths and the subview:
// the details pane gives way first, then the sidebar, down to their minimums, so that the
// middle keeps the whole table (796) and its scroll bar (5) where the window allows.
TEST(PaneLayout, PanesGiveWayToTheMiddleDetailsPaneFirst) {
  struct Case {
    const char* name;
    float window;
    float sidebar, details;
    FilesSubview subview;
    FilesPaneWidths shown;
  };
  constexpr auto E = FilesSubview::Explorer;
  constexpr auto C = FilesSubview::Categories;
  constexpr auto X = FilesSubview::Extensions;
  const Case cases[] = {
      {"maximised: both panes whole", 1920, 210, 480, E, {210, 480, 1226}},
      {"wide enough for both and the table", 1600, 210, 480, E, {210, 480, 906}},
      {"exactly wide enough", 1495, 210, 480, E, {210, 480, 801}},
      {"default size: the details pane gives way", 1280, 210, 480, E, {210, 265, 801}},
      {"statistics cap the pane at 360, then it gives way", 1280, 210, 480, C, {210, 265, 801}},
      {"details at its minimum, then the sidebar gives way", 1036, 210, 480, E, {81, 150, 801}},
      {"both at their minimums, the table scrolls a little", 1024, 210, 480, E, {80, 150, 790}},
      {"smallest window: both at their minimums", 800, 210, 480, E, {80, 150, 566}},
      {"widest stored panes in the smallest window", 800, 400, 500, X, {80, 150, 566}},
      {"statistics keep a narrow stored pane", 1600, 210, 300, C, {210, 300, 1086}},
      {"statistics: 360 fits beside the widest sidebar", 1600, 400, 500, C, {400, 360, 836}},
      {"explorer: the same panes give way", 1600, 400, 500, E, {400, 395, 801}},
      {"panes stored under their minimums keep their widths", 800, 60, 100, E, {60, 100, 636}},
      {"a window narrower than the minimums cuts the panes", 200, 210, 480, E, {80, 116, 0}},
      {"no window", 0, 210, 480, E, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilesPaneWidths shown = files_pane_widths(c.window, c.sidebar, c.details, c.subview);
    EXPECT_FLOAT_EQ(shown.sidebar, c.shown.sidebar);
    EXPECT_FLOAT_EQ(shown.details, c.shown.details);
    EXPECT_FLOAT_EQ(shown.middle, c.shown.middle);
    if (c.window >= 2 * PANE_DIVIDER_WIDTH) {
      EXPECT_FLOAT_EQ(shown.sidebar + shown.details + shown.middle + 2 * PANE_DIVIDER_WIDTH, c.window);
    }
  }
}

// The table beside the rows' 5-px scroll bar: at least 796 wide with a name column of 200,
// wider in a wide middle, all of the growth going to the name column.
TEST(PaneLayout, TableAndNameColumnFollowTheMiddle) {
  struct Case {
    float middle, table, name;
  };
  const Case cases[] = {{0, 796, 200}, {566, 796, 200}, {801, 796, 200}, {802, 797, 201}, {1005, 1000, 404},
                        {1226, 1221, 625}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.middle);
    EXPECT_FLOAT_EQ(list_table_width(c.middle), c.table);
    EXPECT_FLOAT_EQ(name_column_width(c.middle), c.name);
    EXPECT_FLOAT_EQ(list_table_width(c.middle) - name_column_width(c.middle), LIST_FIXED_COLUMNS_WIDTH);
  }
}
