// The painted list of fixed-height rows.
#include "ui/widgets/row_list_area.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

RowListArea::RowListArea(int row_height, QWidget* parent) : QAbstractScrollArea(parent), m_row_height(row_height) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
}

void RowListArea::scroll_silently(float y) {
  m_silent = true;
  verticalScrollBar()->setValue(static_cast<int>(std::clamp(y, 0.0f, static_cast<float>(INT_MAX))));
  m_silent = false;
}

void RowListArea::update_range() {
  size_t n = row_count();
  int64_t content = static_cast<int64_t>(std::min<size_t>(n, INT_MAX / m_row_height)) * m_row_height;
  int view = viewport()->height();
  // A shrinking range may clamp the offset; that is layout, not the user scrolling.
  m_silent = true;
  verticalScrollBar()->setPageStep(std::max(1, view));
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<int64_t>(0, content - view)));
  m_silent = false;
  // The bar is shown or hidden now, not in the queued call the toolkit makes of a new range: a
  // resize that brought or took away the bar painted the rows twice, the second time narrower.
  // The bar takes width only, so the rows' height, and with it whether the bar is wanted, stays.
  Qt::ScrollBarPolicy bar = content > view ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (verticalScrollBarPolicy() != bar) setVerticalScrollBarPolicy(bar);
}

void RowListArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_range();
}

std::optional<size_t> RowListArea::row_at(int viewport_y) const {
  if (viewport_y < 0) return std::nullopt;
  auto row = static_cast<size_t>((static_cast<int64_t>(verticalScrollBar()->value()) + viewport_y) / m_row_height);
  if (row >= row_count()) return std::nullopt;
  return row;
}

std::pair<size_t, size_t> RowListArea::rows_meeting(const QRect& area) const {
  int64_t offset = verticalScrollBar()->value();
  auto first = static_cast<size_t>((offset + std::max(0, area.top())) / m_row_height);
  size_t end = std::min(row_count(), static_cast<size_t>((offset + std::max(0, area.bottom())) / m_row_height) + 1);
  return {std::min(first, end), end};
}

int RowListArea::row_top(size_t row) const {
  return static_cast<int>(static_cast<int64_t>(row) * m_row_height - verticalScrollBar()->value());
}

ItemRowsArea::ItemRowsArea(int row_height, PostFn post, QWidget* parent)
    : RowListArea(row_height, parent), m_post(std::move(post)) {}

void ItemRowsArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  auto row = row_at(static_cast<int>(event->position().y()));
  if (!row) return;
  if (event->button() == Qt::LeftButton) post(Message::RowClicked{path_at_row(*row)});
  else if (event->button() == Qt::RightButton) post(Message::ShowContextMenu{path_at_row(*row)});
}

void ItemRowsArea::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (auto row = row_at(static_cast<int>(event->position().y()))) post(Message::OpenItem{path_at_row(*row)});
}
