/*
 * Checks the size-over-time chart's pure geometry: the scales that map points to pixels, the three
 * size labels, which points get date ticks, hover hit-testing, tooltip placement, and date texts
 * shifted by a time-zone offset. Most cases use a chart 400 wide and CHART_HEIGHT tall; the
 * margins come out as left 58, top 8, right 24 and bottom 22.
 */
#include <gtest/gtest.h>

#include "app/view/timeline_geometry.h"

namespace {

// A 400 × 140 chart: plot from x 58 to 376 (W 318), y 8 to 118 (H 110).
constexpr float W = 400;
constexpr float H = CHART_HEIGHT;

// Two points 1,000 seconds apart with sizes 100 and 300, so the first maps to x 58 and the second
// to 376.
const std::vector<TrendPoint> TWO = {{1000, 100}, {2000, 300}};

}  // namespace

TEST(TimelineGeometry, ScalesPlaceByTimeAndPadTheSizeRange) {
  ChartScales s = chart_scales({{1000, 100}, {1100, 200}, {2000, 300}}, W, H);
  EXPECT_FLOAT_EQ(s.plot_width, 318);
  EXPECT_FLOAT_EQ(s.plot_height, 110);
  EXPECT_FLOAT_EQ(s.right, 376);
  EXPECT_FLOAT_EQ(s.bottom, 118);
  // Time, not the index, places a point: the second sits a tenth of the way along.
  EXPECT_FLOAT_EQ(s.x({1100, 200}), 58 + 31.8f);
  // Sizes 100..300 padded by 20 on both sides: y_lo 80, span 240.
  EXPECT_FLOAT_EQ(s.y_lo, 80);
  EXPECT_FLOAT_EQ(s.y_span, 240);
  // y maps y_lo to the plot bottom and y_lo + y_span to its top: 80 + 240 = 320 lands on y 8.
  EXPECT_FLOAT_EQ(s.y({0, 80}), 118);
  EXPECT_FLOAT_EQ(s.y({0, 320}), 8);

  struct Case {
    std::string_view name;
    std::vector<TrendPoint> points;
    float w, h;
    std::array<uint64_t, 3> labels;
    float first_x, first_y;
  };
  // The padding is a tenth of the size range on each side. Sizes 10..20 pad to 9..21, so size 10
  // sits 1/12 of the height above 118. In a 10 × 10 widget the 1 × 1 plot has sizes 1..2 padded to
  // 0.9..2.1, so size 1 lands 0.1/1.2 above the bottom at 9.
  const Case cases[] = {
      {"sizes all 0: labels 0 B, 0 B, 1 B on the bottom edge", {{5, 0}, {9, 0}}, W, H, {0, 0, 1}, 58, 118},
      {"equal times: every point at the left edge", {{7, 10}, {7, 20}}, W, H, {9, 15, 21}, 58, 118 - 1 / 12.0f * 110},
      {"a widget smaller than its margins keeps a 1 × 1 plot", {{1, 1}, {2, 2}}, 10, 10, {0, 1, 2}, 58, 9 - 0.1f / 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartScales k = chart_scales(c.points, c.w, c.h);
    auto labels = chart_size_labels(k);
    EXPECT_EQ((std::array<uint64_t, 3>{labels[0].value, labels[1].value, labels[2].value}), c.labels);
    EXPECT_NEAR(k.x(c.points[0]), c.first_x, 1e-3);
    EXPECT_NEAR(k.y(c.points[0]), c.first_y, 1e-3);
  }
  auto labels = chart_size_labels(s);
  // Labels sit at the bottom, the middle (118 − 55 = 63) and the top.
  EXPECT_FLOAT_EQ(labels[0].y, 118);
  EXPECT_FLOAT_EQ(labels[1].y, 63);
  EXPECT_FLOAT_EQ(labels[2].y, 8);
}

TEST(TimelineGeometry, DateTicks) {
  // Fewer than two points give no ticks; with four points, index 1 gets none.
  EXPECT_TRUE(chart_date_tick_indexes(0).empty());
  EXPECT_TRUE(chart_date_tick_indexes(1).empty());
  EXPECT_EQ(chart_date_tick_indexes(2), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(chart_date_tick_indexes(3), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(chart_date_tick_indexes(4), (std::vector<size_t>{0, 2, 3}));
}

TEST(TimelineGeometry, HoverPicksTheNearestPointInsideThePlot) {
  ChartScales s = chart_scales(TWO, W, H);
  struct Case {
    std::string_view name;
    std::vector<TrendPoint> points;
    float dx, dy;
    std::optional<uint64_t> timestamp;
  };
  // Plot edges count as inside and one pixel beyond misses. A point exactly halfway between two
  // picks the earlier one, and a lone point never hovers.
  const Case cases[] = {
      {"no point", {}, 100, 50, std::nullopt},
      {"one point never hovers", {{1000, 100}}, 58, 50, std::nullopt},
      {"near the first", TWO, 100, 50, 1000},
      {"near the second", TWO, 300, 50, 2000},
      {"exactly halfway: the earlier", TWO, 58 + 159, 50, 1000},
      {"left edge", TWO, 58, 50, 1000},
      {"right edge", TWO, 376, 50, 2000},
      {"top edge", TWO, 100, 8, 1000},
      {"bottom edge", TWO, 100, 118, 1000},
      {"a pixel left of the plot", TWO, 57, 50, std::nullopt},
      {"a pixel right of the plot", TWO, 377, 50, std::nullopt},
      {"a pixel above", TWO, 100, 7, std::nullopt},
      {"a pixel below", TWO, 100, 119, std::nullopt},
      {"outside the widget", TWO, 100, 140, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hover = chart_hover_at(c.points, W, H, c.dx, c.dy);
    ASSERT_EQ(hover.has_value(), c.timestamp.has_value());
    if (!hover) continue;
    EXPECT_EQ(hover->timestamp, *c.timestamp);
    // The expected point is picked by timestamp. The hover must carry that point's pixel position
    // from the same scales, plus its time and size.
    TrendPoint p = c.points[*c.timestamp == 1000 ? 0 : 1];
    EXPECT_EQ(*hover, (ChartHover{s.x(p), s.y(p), p.timestamp, p.size}));
  }
}

TEST(TimelineGeometry, TooltipStaysInsideThePlot) {
  ChartScales s = chart_scales(TWO, W, H);
  struct Case {
    std::string_view name;
    float hx, hy;
    TooltipPlacement at;
  };
  // Above-right of (100, 70) puts the tooltip at x 118 and the vertical values at 28 and 44. Near
  // the top at y 20 both values move down by 10, to 38 and 54. Pushed left of the plot, x stops at
  // 66, the plot's left edge plus 8.
  const Case cases[] = {
      {"above and right of the point", 100, 70, {118, 28, 44}},
      {"near the top: below the point", 100, 20, {118, 38, 54}},
      {"near the right edge: left of the point", 370, 70, {256, 28, 44}},
      {"near the left edge: never left of 66", 58, 70, {76, 28, 44}},
      {"left and top at once", 300, 10, {186, 28, 44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chart_tooltip_placement(s, c.hx, c.hy), c.at);
  }
  // In a low chart a tooltip put below the point would reach past B: it ends at B instead.
  ChartScales low = chart_scales(TWO, W, 80);
  EXPECT_EQ(chart_tooltip_placement(low, 100, 40), (TooltipPlacement{118, 26, 42}));
  // Pushed left of the plot, the text still starts at the plot's edge plus 8.
  ChartScales narrow = chart_scales(TWO, 150, H);
  EXPECT_FLOAT_EQ(chart_tooltip_placement(narrow, 60, 70).x, 66);
}

TEST(TimelineGeometry, DateTexts) {
  // 2024-03-07 14:05:30 UTC.
  constexpr uint64_t T = 1'709'820'330;
  EXPECT_EQ(chart_date_label(T, 0), "03-07");
  EXPECT_EQ(chart_tooltip_time(T, 0), "03-07 14:05");
  // A negative offset moves the time later: minus 600 adds ten hours, and 14:05 plus ten hours
  // crosses midnight into the next day.
  EXPECT_EQ(chart_tooltip_time(T, -600), "03-08 00:05") << "UTC+10 is already the next day";
  EXPECT_EQ(chart_date_label(60, 300), "01-01") << "before 1970 locally";
  EXPECT_EQ(chart_tooltip_time(0, 0), "01-01 00:00");
}
