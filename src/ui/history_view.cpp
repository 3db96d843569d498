// The History tab.
#include "ui/history_view.h"

HistoryView::HistoryView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void HistoryView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
