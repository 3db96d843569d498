// The C: Clean tab.
#include "ui/cleanup_view.h"

CleanupView::CleanupView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void CleanupView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
