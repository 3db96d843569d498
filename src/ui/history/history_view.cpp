// The History tab.
#include "ui/history/history_view.h"

HistoryView::HistoryView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void HistoryView::render(const AppState&, const ThemeColors&) {
  // The History tab's view is not built yet: the tab shows an empty page.
}
