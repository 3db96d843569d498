// The status bar: scan totals or progress, status texts, and the saving, update and
// clipboard notices.
#pragma once

#include <array>
#include <string>

#include "ui/widgets/panel.h"

class FittedLabel;
class QPushButton;

// The main text of the status bar and its colour entry, as the state gives them.
struct StatusMainText {
  std::string text;
  int color = ThemeColors::TEXT_MUTED;
  bool operator==(const StatusMainText&) const = default;
};
StatusMainText status_main_text(const AppState& state);

class StatusBarView : public Panel {
 public:
  explicit StatusBarView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

 private:
  FittedLabel* m_main = nullptr;
  FittedLabel* m_error = nullptr;
  FittedLabel* m_info = nullptr;
  FittedLabel* m_export = nullptr;
  FittedLabel* m_saving = nullptr;
  QPushButton* m_update = nullptr;
  FittedLabel* m_clipboard = nullptr;
  std::string m_update_url;
};
