// The C: Clean tab.
#pragma once

#include "ui/widgets/panel.h"

class CleanupView : public Panel {
 public:
  explicit CleanupView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
