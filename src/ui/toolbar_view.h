// The toolbar: Refresh or Stop, the tabs, Settings, About and Exit across the top of the window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "ui/widgets/panel.h"

class LabelButton;

// The toolbar's buttons, left to right.
enum class ToolbarButton : uint8_t { Scan, Files, History, Cleanup, Settings, About, Exit };

// The label of a button in a language; Scan reads Stop while `busy`.
std::string_view toolbar_label(ToolbarButton button, Language language, bool busy);

class ToolbarView : public Panel {
 public:
  explicit ToolbarView(PostFn post, QWidget* parent = nullptr);
  // Rebuilds only when the header version, the History or C: Clean tab, busy or the theme
  // changed: every other input is covered by the header version.
  void render(const AppState& state, const ThemeColors& colors) override;

 private:
  void build(const AppState& state);

  std::array<LabelButton*, 7> m_buttons{};
  bool m_busy = false;  // what the first button showed when it was built
  bool m_pressed_busy = false;  // it showed Stop when the pending click was pressed
  LazyKey<std::tuple<uint64_t, bool, bool, bool>> m_key;
};
