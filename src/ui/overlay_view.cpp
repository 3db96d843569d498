// The overlay layer: confirmations, rename box, context menu and snapshot picker.
#include "ui/overlay_view.h"

OverlayView::OverlayView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {}

void OverlayView::render(const AppState&, const ThemeColors&) {
  // TODO(issue 9): build this view.
}
