// A pane divider.
#include "ui/pane_divider.h"

#include <QMouseEvent>
#include <QPainter>

PaneDivider::PaneDivider(PostFn post, Divider which, QWidget* parent)
    : Panel(std::move(post), parent), m_which(which) {
  setFixedWidth(5);
  setCursor(Qt::SplitHCursor);
}

void PaneDivider::render(const AppState& state, const ThemeColors& colors) {
  // PRIMARY while the state names this divider as the one being dragged, DIVIDER otherwise;
  // update() runs only when that colour actually changes.
  QColor c = colors[state.dragging_divider == m_which ? ThemeColors::PRIMARY : ThemeColors::DIVIDER];
  if (c != m_color) {
    m_color = c;
    update();
  }
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) post(Message::StartDividerDrag{m_which});
}

void PaneDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A one-pixel line at x = width()/2: with the fixed width of 5 that is x = 2, leaving two pixels
  // of grab area on each side.
  p.fillRect(QRect(width() / 2, 0, 1, height()), m_color);
}
