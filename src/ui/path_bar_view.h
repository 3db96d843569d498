// The path bar: crumbs of the current folder, the up button, and the typed path.
#pragma once

#include "ui/panel.h"

class PathBarView : public Panel {
 public:
  explicit PathBarView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
