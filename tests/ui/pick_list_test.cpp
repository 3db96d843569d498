// The pick lists' popups in both themes: the highlighted entry in the accent colour on the
// selected background, the others in the text colour.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

#include "test_window_support.h"
#include "ui/theme/styles.h"
#include "ui/widgets/pick_list.h"

namespace {

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour of the text in `row` of `image`: of the pixels inside it, the one farthest from
// the row's own background, taken at its left edge.
struct RowLook {
  QColor background, text;
};
RowLook row_look(const QImage& image, const QRect& row) {
  RowLook look;
  look.background = image.pixelColor(row.left() + 1, row.center().y());
  int farthest = -1;
  for (int y = row.top(); y <= row.bottom(); ++y) {
    for (int x = row.left(); x <= row.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (int d = distance(c, look.background); d > farthest) {
        farthest = d;
        look.text = c;
      }
    }
  }
  return look;
}

}  // namespace

TEST(PickListPopup, TheHighlightedEntryIsDrawnInTheAccentOnTheSelectedBackground) {
  for (bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    const ThemeColors colors = ThemeColors::for_theme(light);
    QApplication::setPalette(window_palette(colors));
    qApp->setStyleSheet(window_style_sheet(colors));
    PickList pick;
    set_zstyle(&pick, zstyle::PICK_LIST);
    pick.addItems({QStringLiteral("Categories"), QStringLiteral("Extensions"), QStringLiteral("Explorer")});
    pick.setCurrentIndex(1);
    pick.resize(220, 30);
    pick.show();
    pick.showPopup();
    QAbstractItemView* view = pick.view();
    ASSERT_TRUE(process_until([&] { return view->isVisible(); }));
    QCoreApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    image.save(QDir::current().filePath(light ? QStringLiteral("pick_list_popup_light.png")
                                              : QStringLiteral("pick_list_popup_dark.png")));

    const RowLook highlighted = row_look(image, view->visualRect(pick.model()->index(1, 0)));
    EXPECT_LE(distance(highlighted.background, colors[ThemeColors::SELECTED]), 6)
        << highlighted.background.name().toStdString();
    // Small text is smoothed: its strongest pixel comes near its colour, if not onto it.
    EXPECT_LE(distance(highlighted.text, colors[ThemeColors::ACCENT]), 40) << highlighted.text.name().toStdString();
    for (int other : {0, 2}) {
      SCOPED_TRACE(other);
      const RowLook plain = row_look(image, view->visualRect(pick.model()->index(other, 0)));
      EXPECT_LE(distance(plain.background, colors[ThemeColors::BACKGROUND]), 6) << plain.background.name().toStdString();
      EXPECT_LE(distance(plain.text, colors[ThemeColors::TEXT]), 40) << plain.text.name().toStdString();
    }
    pick.hidePopup();
  }
}

// An entry whose name carries dozens of stacked accents paints inside its own row: the popup
// looks as beside the plain name everywhere else.
TEST(PickListPopup, AnEntryWithStackedMarksStaysInItsRow) {
  const ThemeColors colors = ThemeColors::for_theme(false);
  QApplication::setPalette(window_palette(colors));
  qApp->setStyleSheet(window_style_sheet(colors));
  auto popup_with = [](const QString& middle, QRect* row) {
    PickList pick;
    set_zstyle(&pick, zstyle::PICK_LIST);
    pick.addItems({QStringLiteral("n30"), middle, QStringLiteral("n32")});
    pick.setCurrentIndex(0);
    pick.resize(220, 30);
    pick.show();
    pick.showPopup();
    QAbstractItemView* view = pick.view();
    EXPECT_TRUE(process_until([&] { return view->isVisible(); }));
    QCoreApplication::processEvents();
    *row = view->visualRect(pick.model()->index(1, 0));
    QImage image = view->viewport()->grab().toImage();
    pick.hidePopup();
    return image;
  };
  QRect row;
  const QImage plain = popup_with(QStringLiteral("n31z"), &row);
  const QImage marked = popup_with(QStringLiteral("n31z") + QString(40, QChar(0x0301)), &row);
  ASSERT_EQ(plain.size(), marked.size());
  bool drawn = false;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == marked.pixel(x, y)) continue;
      drawn = true;
      ASSERT_TRUE(row.contains(x, y)) << "a pixel at " << x << ", " << y << " outside the row " << row.y() << " to "
                                      << row.bottom();
    }
  }
  EXPECT_TRUE(drawn) << "the marks are drawn";
}
