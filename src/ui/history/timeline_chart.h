// The usage-trend chart of the History tab: a line over a filled area, size and date labels,
// and a tooltip for the point under the cursor. The geometry is app/timeline_geometry's; this
// widget only paints it and keeps the hovered point. It posts no message.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "app/view/timeline_geometry.h"
#include "ui/theme/theme_colors.h"

class TimelineChart : public QWidget {
 public:
  explicit TimelineChart(QWidget* parent = nullptr);

  // New points drop the hovered point; the same points (a re-render) keep it. UI thread.
  void set_series(std::vector<TrendPoint> points, const ThemeColors& colors, int64_t bias_minutes);

  const std::vector<TrendPoint>& points() const { return m_points; }
  std::optional<ChartHover> hovered() const { return m_hovered; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void set_hovered(std::optional<ChartHover> hovered);

  std::vector<TrendPoint> m_points;
  ThemeColors m_colors = ThemeColors::for_theme(false);
  int64_t m_bias_minutes = 0;
  std::optional<ChartHover> m_hovered;
};
