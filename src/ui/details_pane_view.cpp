// The details pane: what the selected item is and holds.
#include "ui/details_pane_view.h"

DetailsPaneView::DetailsPaneView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void DetailsPaneView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
