// Text painted inside a box that nothing of it leaves.
#pragma once

#include <QPainter>
#include <QRect>
#include <QString>

// Draws `text` in `rect` with `flags` as QPainter::drawText does, and paints nothing outside
// `box`. The painter clips a text only where its line measure overflows the rectangle, while
// marks stacked on one letter reach far above and below that line: a name holding dozens of
// them would paint over the rows around its own.
inline void draw_text_in_box(QPainter& p, const QRect& box, const QRect& rect, int flags, const QString& text) {
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  p.drawText(rect, flags, text);
  p.restore();
}

// The same, where the text's rectangle is its box: a cell as high as its row.
inline void draw_text_in_box(QPainter& p, const QRect& cell, int flags, const QString& text) {
  draw_text_in_box(p, cell, cell, flags, text);
}
