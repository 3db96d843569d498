// The trend chart's geometry: scales, labels, ticks, the hovered point and where its tooltip
// goes. Pure functions of the points and the widget's size, so that the painting widget and
// the tests see the same numbers. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr float CHART_HEIGHT = 140;
inline constexpr float CHART_MARGIN_LEFT = 58;
inline constexpr float CHART_MARGIN_RIGHT = 24;
inline constexpr float CHART_MARGIN_TOP = 8;
inline constexpr float CHART_MARGIN_BOTTOM = 22;
inline constexpr float CHART_TOOLTIP_WIDTH = 112;
inline constexpr float CHART_TOOLTIP_HEIGHT = 38;

// One point of the chart: a snapshot's time and total size.
struct TrendPoint {
  uint64_t timestamp = 0;
  uint64_t size = 0;
  bool operator==(const TrendPoint&) const = default;
};

// The plot area of a w × h widget and the scales of a series, in widget pixels.
struct ChartScales {
  float plot_width = 1;   // W
  float plot_height = 1;  // H
  float right = CHART_MARGIN_LEFT + 1;   // R
  float bottom = CHART_MARGIN_TOP + 1;   // B
  uint64_t t_min = 0;
  float t_span = 1;
  float y_lo = 0;
  float y_span = 1;

  float x(const TrendPoint& p) const;
  float y(const TrendPoint& p) const;
};

// Scales for the points (which may be empty) in a widget of w × h pixels.
ChartScales chart_scales(const std::vector<TrendPoint>& points, float w, float h);

// The point under the cursor, with its pixel position.
struct ChartHover {
  float x = 0;
  float y = 0;
  uint64_t timestamp = 0;
  uint64_t size = 0;
  bool operator==(const ChartHover&) const = default;
};

// The hover for a cursor at (dx, dy) relative to the widget's top-left corner: with at least
// two points, a cursor inside the widget and inside the plot (edges included) hovers the point
// whose x is nearest (the earlier one on a tie); anything else hovers nothing.
std::optional<ChartHover> chart_hover_at(const std::vector<TrendPoint>& points, float w, float h, float dx,
                                         float dy);

// The indexes under which dates are written: 0 and 1 for two points, else 0, n / 2 and n − 1;
// none for fewer than two.
std::vector<size_t> chart_date_tick_indexes(size_t n);

// The three size labels, bottom to top: their y and the byte count written there.
struct ChartSizeLabel {
  float y = 0;
  uint64_t value = 0;
  bool operator==(const ChartSizeLabel&) const = default;
};
std::array<ChartSizeLabel, 3> chart_size_labels(const ChartScales& scales);

// Where the two tooltip lines of a point hovered at (hx, hy) start (rounded to whole pixels):
// above the point, below it near the top, left of it near the right edge, never below B and
// never left of the plot's edge plus 8.
struct TooltipPlacement {
  float x = 0;
  float first_y = 0;
  float second_y = 0;
  bool operator==(const TooltipPlacement&) const = default;
};
TooltipPlacement chart_tooltip_placement(const ChartScales& scales, float hx, float hy);

// Local "MM-DD" of a timestamp, and "MM-DD HH:MM" for the tooltip, at a bias in minutes west of
// UTC or LOCAL_ZONE (utils/time_format.h); a local time that is not positive reads as
// 1970-01-01 00:00.
std::string chart_date_label(uint64_t timestamp, int64_t bias_minutes);
std::string chart_tooltip_time(uint64_t timestamp, int64_t bias_minutes);
