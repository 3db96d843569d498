// A pane divider: a thin vertical bar whose left press starts dragging the pane beside it.
#pragma once

#include "ui/widgets/panel.h"

// Width of every pane divider, in pixels.
inline constexpr int DIVIDER_WIDTH = 2;

class PaneDivider : public Panel {
 public:
  PaneDivider(PostFn post, Divider which, QWidget* parent = nullptr);
  // Drawn in the primary colour while this divider is dragged, else in the divider colour.
  void render(const AppState& state, const ThemeColors& colors) override;

  QColor color() const { return m_color; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Divider m_which;
  QColor m_color;
};
