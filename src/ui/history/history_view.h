// The History tab.
#pragma once

#include "ui/widgets/panel.h"

class HistoryView : public Panel {
 public:
  explicit HistoryView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;
};
