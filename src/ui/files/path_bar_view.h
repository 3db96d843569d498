// The path bar: the up button, then the crumbs of the current folder or, while editing, the
// typed path ("path_bar_input").
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "ui/widgets/panel.h"

class LabelButton;
class QLineEdit;
class QLabel;

// The label of the crumbs' root ("My Computer") in a language.
std::string_view path_bar_root_label(Language language);

class PathBarView : public Panel {
 public:
  explicit PathBarView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

 private:
  void render_input(const AppState& state);
  void rebuild_crumbs(const AppState& state, const ThemeColors& colors);

  LabelButton* m_up = nullptr;
  QLineEdit* m_input = nullptr;
  std::string m_input_text;  // what the input holds, as the state's text: set or typed last
  QWidget* m_crumbs = nullptr;  // clips the row of crumbs; a press outside a crumb starts editing
  QWidget* m_row = nullptr;     // the row of crumbs, replaced when the text changes
  LazyKey<std::tuple<std::string, Language>> m_crumbs_key;
};
