// The trend chart's scales, labels, hover and tooltip placement.
#include "app/view/timeline_geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "utils/calendar.h"
#include "utils/time_format.h"

namespace {

// A calendar date and the seconds since local midnight, both taken from one clamped local time so
// that the two always agree.
struct LocalTime {
  CivilDate date;
  int64_t second_of_day = 0;
};

LocalTime local_time(uint64_t timestamp, int64_t bias_minutes) {
  // The clamp at 0 keeps the division and the modulo on a non-negative value. In C++, `%` of a
  // negative int64 gives a negative remainder, which would make second_of_day negative and the
  // hour and minute below negative too.
  int64_t local = std::max<int64_t>(local_seconds(timestamp, bias_minutes), 0);
  return {calendar_date(local / SECONDS_PER_DAY), local % SECONDS_PER_DAY};
}

}  // namespace

float ChartScales::x(const TrendPoint& p) const {
  // A point earlier than t_min lands on the left margin. Without this check, the unsigned
  // subtraction would wrap to a huge offset.
  uint64_t offset = p.timestamp > t_min ? p.timestamp - t_min : 0;
  // Example: with t_min = 1000, t_span = 200 and plot_width = 400, a timestamp of 1100 gives 58 +
  // 100 / 200 × 400 = 258.
  return CHART_MARGIN_LEFT + static_cast<float>(offset) / t_span * plot_width;
}

float ChartScales::y(const TrendPoint& p) const {
  // Pixel y grows downward, so a size of y_lo lands on bottom and a size of y_lo + y_span lands on
  // bottom − plot_height.
  return bottom - (static_cast<float>(p.size) - y_lo) / y_span * plot_height;
}

ChartScales chart_scales(const std::vector<TrendPoint>& points, float w, float h) {
  ChartScales s;
  // A widget smaller than its margins still gets a 1-pixel plot, so right never falls left of
  // CHART_MARGIN_LEFT.
  s.plot_width = std::max(w - CHART_MARGIN_LEFT - CHART_MARGIN_RIGHT, 1.0f);
  s.plot_height = std::max(h - CHART_MARGIN_TOP - CHART_MARGIN_BOTTOM, 1.0f);
  s.right = CHART_MARGIN_LEFT + s.plot_width;
  s.bottom = CHART_MARGIN_TOP + s.plot_height;
  if (points.empty()) return s;
  auto [t_lo, t_hi] = std::minmax_element(points.begin(), points.end(),
                                          [](const TrendPoint& a, const TrendPoint& b) { return a.timestamp < b.timestamp; });
  auto [s_lo, s_hi] = std::minmax_element(points.begin(), points.end(),
                                          [](const TrendPoint& a, const TrendPoint& b) { return a.size < b.size; });
  s.t_min = t_lo->timestamp;
  uint64_t t_span = t_hi->timestamp - t_lo->timestamp;
  // When all timestamps are equal the span becomes 1, which avoids a division by zero in x().
  // Every point then sits on the left margin.
  s.t_span = static_cast<float>(t_span == 0 ? 1 : t_span);
  uint64_t s_range_int = s_hi->size - s_lo->size;
  float s_range = static_cast<float>(s_range_int == 0 ? 1 : s_range_int);
  // Example: sizes 1000 to 2000 give a range of 1000 and a pad of 100, so y_lo = 900 and y_span =
  // 1200. Equal sizes of 500 give y_lo 499.9 and y_hi 500.1, and y_span is then raised to 1.
  float pad = 0.1f * s_range;
  s.y_lo = std::max(static_cast<float>(s_lo->size) - pad, 0.0f);
  float y_hi = static_cast<float>(s_hi->size) + pad;
  s.y_span = std::max(y_hi - s.y_lo, 1.0f);
  return s;
}

std::optional<ChartHover> chart_hover_at(const std::vector<TrendPoint>& points, float w, float h, float dx,
                                         float dy) {
  if (points.size() < 2) return std::nullopt;
  // The negated form also rejects NaN coordinates, because every comparison with NaN is false.
  if (!(dx >= 0 && dy >= 0 && dx < w && dy < h)) return std::nullopt;
  ChartScales s = chart_scales(points, w, h);
  if (dx < CHART_MARGIN_LEFT || dx > s.right || dy < CHART_MARGIN_TOP || dy > s.bottom) return std::nullopt;
  size_t best = 0;
  float best_distance = std::abs(s.x(points[0]) - dx);
  for (size_t i = 1; i < points.size(); ++i) {
    float d = std::abs(s.x(points[i]) - dx);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  const TrendPoint& p = points[best];
  return ChartHover{s.x(p), s.y(p), p.timestamp, p.size};
}

std::vector<size_t> chart_date_tick_indexes(size_t n) {
  if (n < 2) return {};
  if (n == 2) return {0, 1};
  // Example: n = 5 gives 0, 2, 4 and n = 4 gives 0, 2, 3.
  return {0, n / 2, n - 1};
}

std::array<ChartSizeLabel, 3> chart_size_labels(const ChartScales& s) {
  auto bytes = [](float v) -> uint64_t {
    // This maps zero, negative values and NaN to 0.
    if (!(v > 0)) return 0;
    // The literal is 2^64. Converting a float at or above it to uint64_t is undefined, so such
    // values saturate instead.
    if (v >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<uint64_t>(v);
  };
  return {{{s.bottom, bytes(s.y_lo)},
           {s.bottom - 0.5f * s.plot_height, bytes(s.y_lo + 0.5f * s.y_span)},
           {s.bottom - s.plot_height, bytes(s.y_lo + s.y_span)}}};
}

TooltipPlacement chart_tooltip_placement(const ChartScales& s, float hx, float hy) {
  float tx = hx + 10;
  float ty = hy - 48;
  // Example: hx = 100 and hy = 30 give tx = 110 and ty = −18. That is above the plot's top, so ty
  // becomes 42.
  if (ty < CHART_MARGIN_TOP) ty = hy + 12;
  if (s.right < tx + CHART_TOOLTIP_WIDTH) tx = hx - 122;
  if (s.bottom < ty + CHART_TOOLTIP_HEIGHT) ty = s.bottom - CHART_TOOLTIP_HEIGHT;
  float x = std::max(tx, CHART_MARGIN_LEFT) + 8;
  return {std::round(x), std::round(ty + 6), std::round(ty + 22)};
}

std::string chart_date_label(uint64_t timestamp, int64_t bias_minutes) {
  LocalTime t = local_time(timestamp, bias_minutes);
  return fmt::format("{:02}-{:02}", t.date.month, t.date.day);
}

std::string chart_tooltip_time(uint64_t timestamp, int64_t bias_minutes) {
  LocalTime t = local_time(timestamp, bias_minutes);
  // Example: second_of_day 45296 gives hour 12 and minute 34.
  return fmt::format("{:02}-{:02} {:02}:{:02}", t.date.month, t.date.day, t.second_of_day / 3600,
                     t.second_of_day % 3600 / 60);
}
