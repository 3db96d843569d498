// The status bar: scan totals or progress, status texts, and the saving, update and
// clipboard notices.
#pragma once

#include <array>
#include <optional>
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
  // A line's label and the text it was last given: a line is cut and set again only when its
  // text changes, never on each render, as a line can carry a path of hundreds of kilobytes.
  struct Line {
    FittedLabel* label = nullptr;
    std::optional<std::string> text;
  };
  static void show_text(Line& line, const std::string& text, const QColor& color);

  Line m_main, m_error, m_info, m_export, m_saving, m_clipboard;
  QPushButton* m_update = nullptr;
  std::string m_update_url;
};
