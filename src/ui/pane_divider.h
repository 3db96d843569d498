// A pane divider: a thin vertical strip whose press starts dragging the pane beside it.
#pragma once

#include "ui/panel.h"

class PaneDivider : public Panel {
 public:
  PaneDivider(PostFn post, Divider which, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Divider m_which;
  QColor m_color;
};
