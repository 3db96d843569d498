// The sidebar: home, drives with their usage and the favourites.
#pragma once

#include "ui/panel.h"

class SidebarView : public Panel {
 public:
  explicit SidebarView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
