// Scroll bars sized per scrollable: the area's own bars take the size, with the handle along the
// middle, and scrollables inside its content keep the window's bars.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/theme/styles.h"

namespace {

// The columns of a vertical bar's picture, at its handle's top, drawn in `color`.
int handle_columns(QScrollBar* bar, QColor color) {
  QImage image = bar->grab().toImage();
  int count = 0;
  for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, 12) == color ? 1 : 0;
  return count;
}

TEST(ScrollBarSize, SizesTheAreasOwnBarsOnly) {
  ThemeColors colors = ThemeColors::for_theme(false);
  qApp->setStyleSheet(window_style_sheet(colors));
  struct Case {
    int bar, handle;
    int expected_bar, expected_handle;
  };
  // A size outside the table leaves the window's bars.
  const Case cases[] = {{3, 3, 3, 3}, {4, 4, 4, 4}, {6, 4, 6, 4}, {10, 10, 10, 10}, {7, 7, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bar) + "/" + std::to_string(c.handle));
    QScrollArea outer;
    outer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setMinimumSize(600, 600);
    auto* column = new QVBoxLayout(content);
    auto* inner = new QScrollArea(content);
    inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inner->setWidget(new QLabel(QStringLiteral("inner")));
    column->addWidget(inner);
    outer.setWidget(content);
    outer.resize(200, 200);
    set_scroll_bar_size(&outer, c.bar, c.handle);
    outer.show();
    QApplication::processEvents();
    EXPECT_EQ(outer.verticalScrollBar()->width(), c.expected_bar);
    if (c.bar == c.expected_bar) {
      EXPECT_EQ(outer.horizontalScrollBar()->height(), c.expected_bar);
    }
    EXPECT_EQ(handle_columns(outer.verticalScrollBar(), colors[ThemeColors::DIVIDER]), c.expected_handle);
    EXPECT_EQ(inner->verticalScrollBar()->width(), 10) << "a scrollable inside keeps the window's bars";
  }
}

}  // namespace
