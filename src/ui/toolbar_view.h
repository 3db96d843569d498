// The toolbar: tabs and actions across the top of the window.
#pragma once

#include "ui/panel.h"

class ToolbarView : public Panel {
 public:
  explicit ToolbarView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
