// The path bar: crumbs of the current folder, the up button, and the typed path.
#include "ui/path_bar_view.h"

PathBarView::PathBarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void PathBarView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
