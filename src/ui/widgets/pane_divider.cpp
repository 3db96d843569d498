// A pane divider.
#include "ui/widgets/pane_divider.h"

#include <QMouseEvent>
#include <QPainter>

PaneDivider::PaneDivider(PostFn post, Divider which, QWidget* parent)
    : Panel(std::move(post), parent), m_which(which) {
  setObjectName(QStringLiteral("pane_divider_%1").arg(static_cast<int>(which)));
  setFixedWidth(DIVIDER_WIDTH);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::SizeHorCursor);
}

void PaneDivider::render(const AppState& state, const ThemeColors& colors) {
  QColor c = colors[state.dragging_divider == m_which ? ThemeColors::PRIMARY : ThemeColors::DIVIDER];
  if (c != m_color) {
    m_color = c;
    update();
  }
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
  // Only a left press starts a drag; moves and the release are mapped by the window.
  if (event->button() == Qt::LeftButton) post(Message::StartDividerDrag{m_which});
}

void PaneDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), m_color);
}
