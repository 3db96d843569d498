// The toolbar: tabs and actions across the top of the window.
#include "ui/toolbar_view.h"

ToolbarView::ToolbarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void ToolbarView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
