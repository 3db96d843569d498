// The C: Clean tab.
#include "ui/cleanup/cleanup_view.h"

CleanupView::CleanupView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void CleanupView::render(const AppState&, const ThemeColors&) {
  // The C: Clean tab's view is not built yet: the tab shows an empty page.
}
