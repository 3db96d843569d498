// The line-breaking layout.
#include "ui/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

// Every item stands in its own size hint; `m_spacing` is the gap both between neighbours on a line
// and between lines.
FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// `takeAt(0)` removes from both lists, so this loop ends once they are empty; deleting a
// `QWidgetItem` does not delete its widget.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::add_widget(QWidget* widget, bool starts_group) {
  addChildWidget(widget);
  // `m_entries` and `m_items` are kept index for index, since `itemAt` and `takeAt` index both
  // with the same number.
  m_entries.push_back({new QWidgetItem(widget), starts_group});
  m_items.push_back(m_entries.back().item);
  invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
  m_entries.push_back({item, false});
  m_items.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// Removes from both lists at the same index so they stay aligned; the caller owns the returned
// item.
QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  QLayoutItem* item = m_items.takeAt(index);
  m_entries.removeAt(index);
  return item;
}

// Measures only: the zero height of the rect is never read.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest item: every item on a line of its own.
  QSize size;
  for (const Entry& e : m_entries) {
    if (!e.item->isEmpty()) size = size.expandedTo(e.item->minimumSize());
  }
  QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // Everything on one line.
  int width = 0;
  int height = 0;
  for (const Entry& e : m_entries) {
    if (e.item->isEmpty()) continue;
    QSize hint = e.item->sizeHint();
    width += (width > 0 ? m_spacing : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// A first pass gives each item its x and breaks the lines; a second gives each line its y.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
  QRect area = rect.marginsRemoved(contentsMargins());
  int right = area.x() + area.width();
  // The lines: each a run of items with its height; items are centred vertically in their line.
  struct Line {
    int first = 0, end = 0, height = 0;
  };
  std::vector<Line> lines;
  std::vector<int> xs(static_cast<size_t>(m_entries.size()), 0);
  int x = area.x();
  Line line;
  // Called only once a line holds an item, and at the end, where a line with no items adds
  // nothing.
  auto close_line = [&](int next) {
    line.end = next;
    if (line.end > line.first) lines.push_back(line);
    line = Line{next, next, 0};
    x = area.x();
  };
  for (int i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    if (e.item->isEmpty()) continue;
    QSize hint = e.item->sizeHint();
    bool line_empty = x == area.x();
    int needed = hint.width();
    if (e.starts_group) {
      // A whole group moves to a new line when it fits there but not after what the line holds.
      int group = hint.width();
      for (int j = i + 1; j < m_entries.size() && !m_entries[j].starts_group; ++j) {
        if (!m_entries[j].item->isEmpty()) group += m_spacing + m_entries[j].item->sizeHint().width();
      }
      if (!line_empty && group <= area.width()) needed = group;
    }
    // The first item of a line never breaks it, so an item wider than the area overflows on a line
    // of its own.
    if (!line_empty && x + m_spacing + needed > right) close_line(i);
    if (x != area.x()) x += m_spacing;
    xs[static_cast<size_t>(i)] = x;
    x += hint.width();
    line.height = std::max(line.height, hint.height());
  }
  close_line(static_cast<int>(m_entries.size()));

  int y = area.y();
  for (size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) y += m_spacing;
    if (apply) {
      for (int i = lines[l].first; i < lines[l].end; ++i) {
        QLayoutItem* item = m_entries[i].item;
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint();
        // A 14 px item in a 20 px line sits 3 px down.
        item->setGeometry(QRect(QPoint(xs[static_cast<size_t>(i)], y + (lines[l].height - hint.height()) / 2), hint));
      }
    }
    y += lines[l].height;
  }
  QMargins m = contentsMargins();
  // With no visible items this is the vertical margins alone.
  return y - area.y() + m.top() + m.bottom();
}
