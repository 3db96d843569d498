// The pick lists' popups in both themes: the highlighted entry in the accent colour on the
// selected background, the others in the text colour.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

// Gives the application the window's palette and style sheet for `colors`.
void use_theme(const ThemeColors& colors) {
  QApplication::setPalette(window_palette(colors));
  qApp->setStyleSheet(window_style_sheet(colors));
}

// A shown pick list of `entries` in the application's look, `current` chosen.
std::unique_ptr<PickList> pick_list(const QStringList& entries, int current) {
  auto pick = std::make_unique<PickList>();
  set_zstyle(pick.get(), zstyle::PICK_LIST);
  pick->addItems(entries);
  pick->setCurrentIndex(current);
  pick->resize(220, 30);
  pick->show();
  return pick;
}

// What the popup of `pick` shows, opened and closed again.
QImage popup_shot(PickList& pick) {
  pick.showPopup();
  EXPECT_TRUE(process_until([&] { return pick.view()->isVisible(); }));
  QCoreApplication::processEvents();
  QImage image = pick.view()->viewport()->grab().toImage();
  pick.hidePopup();
  return image;
}

QRect popup_row(const PickList& pick, int i) { return pick.view()->visualRect(pick.model()->index(i, 0)); }

}  // namespace

// In both themes, also for a list made before the theme changed.
TEST(PickListPopup, TheHighlightedEntryIsDrawnInTheAccentOnTheSelectedBackground) {
  auto pick = pick_list({QStringLiteral("Categories"), QStringLiteral("Extensions"), QStringLiteral("Explorer")}, 1);
  for (bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    const ThemeColors colors = ThemeColors::for_theme(light);
    use_theme(colors);
    const QImage image = popup_shot(*pick);
    image.save(QDir::current().filePath(light ? QStringLiteral("pick_list_popup_light.png")
                                              : QStringLiteral("pick_list_popup_dark.png")));

    const RowLook highlighted = row_look(image, popup_row(*pick, 1));
    EXPECT_LE(distance(highlighted.background, colors[ThemeColors::SELECTED]), 6)
        << highlighted.background.name().toStdString();
    // Small text is smoothed: its strongest pixel comes near its colour, if not onto it.
    EXPECT_LE(distance(highlighted.text, colors[ThemeColors::ACCENT]), 40) << highlighted.text.name().toStdString();
    for (int other : {0, 2}) {
      SCOPED_TRACE(other);
      const RowLook plain = row_look(image, popup_row(*pick, other));
      EXPECT_LE(distance(plain.background, colors[ThemeColors::BACKGROUND]), 6) << plain.background.name().toStdString();
      EXPECT_LE(distance(plain.text, colors[ThemeColors::TEXT]), 40) << plain.text.name().toStdString();
    }
  }
}

// An entry whose name carries dozens of stacked accents paints inside its own row: the popup
// looks as beside the plain name everywhere else.
TEST(PickListPopup, AnEntryWithStackedMarksStaysInItsRow) {
  use_theme(ThemeColors::for_theme(false));
  QRect row;
  auto popup_with = [&](const QString& middle) {
    auto pick = pick_list({QStringLiteral("n30"), middle, QStringLiteral("n32")}, 0);
    QImage image = popup_shot(*pick);
    row = popup_row(*pick, 1);
    return image;
  };
  const QImage plain = popup_with(QStringLiteral("n31z"));
  const QImage marked = popup_with(QStringLiteral("n31z") + QString(40, QChar(0x0301)));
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

// A list made inside a window already shown, which takes its font before its look (as the
// rows of a dialog do), opens its popup as every pick list's: padded rows and the highlighted
// entry flat in the accent on the selected background.
TEST(PickListPopup, AListMadeInAShownWindowOpensWithTheSameLook) {
  const ThemeColors colors = ThemeColors::for_theme(true);
  use_theme(colors);
  const QStringList entries{QStringLiteral("Disabled"), QStringLiteral("1 hour"), QStringLiteral("3 hours")};
  QWidget window;
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(process_until([&] { return window.isVisible(); }));
  auto* late = new PickList(&window);
  late->setFont(QFont(QStringLiteral("Noto Sans"), 9));
  set_zstyle(late, zstyle::PICK_LIST);
  late->addItems(entries);
  late->setCurrentIndex(1);
  late->show();
  auto early = pick_list(entries, 1);
  early->setFont(late->font());

  const QImage image = popup_shot(*late);
  popup_shot(*early);
  EXPECT_EQ(popup_row(*late, 1).height(), popup_row(*early, 1).height());
  const RowLook highlighted = row_look(image, popup_row(*late, 1));
  EXPECT_LE(distance(highlighted.background, colors[ThemeColors::SELECTED]), 6) << highlighted.background.name().toStdString();
  EXPECT_LE(distance(highlighted.text, colors[ThemeColors::ACCENT]), 40) << highlighted.text.name().toStdString();
}
