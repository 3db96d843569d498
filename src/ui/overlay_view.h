// The overlay layer: confirmations, rename box, context menu and snapshot picker.
#pragma once

#include "ui/panel.h"

class OverlayView : public Panel {
 public:
  explicit OverlayView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
