// The Files tab's content area: path bar, subview buttons and the file list.
#include "ui/content_view.h"

ContentView::ContentView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void ContentView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
