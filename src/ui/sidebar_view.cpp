// The sidebar: home, drives with their usage and the favourites.
#include "ui/sidebar_view.h"

SidebarView::SidebarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void SidebarView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
