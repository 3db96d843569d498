// The Files tab's content area: path bar, subview buttons and the file list.
#pragma once

#include "ui/panel.h"

class ContentView : public Panel {
 public:
  explicit ContentView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
