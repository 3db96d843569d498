// The details pane: what the selected item is and holds.
#pragma once

#include "ui/panel.h"

class DetailsPaneView : public Panel {
 public:
  explicit DetailsPaneView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
