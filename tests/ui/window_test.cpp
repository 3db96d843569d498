#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

#include "test_window_support.h"
#include "ui/main_window.h"

namespace {

// The whole window at 1280 × 800 on the generated "--ui-test" tree, saved for a person to see.
QImage window_shot(bool light, const char* name) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  rt->state_for_tests().light_theme = light;
  rt->start(/*hidden=*/true);
  MainWindow* w = rt->window();
  w->showNormal();
  w->resize(1280, 800);
  rt->post(Message::WindowResized{1280, 800});
  rt->post(Message::Refresh{});
  rt->drain();
  QCoreApplication::processEvents();
  QImage image = w->grab().toImage();
  image.save(QDir::current().filePath(QString::fromUtf8(name)));
  return image;
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace

TEST(Window, BothThemesDrawTheirColoursWhereTheLayoutPutsThem) {
  for (bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    QImage shot = window_shot(light, light ? "window_light.png" : "window_dark.png");
    ASSERT_EQ(shot.size(), QSize(1280, 800));
    ThemeColors c = ThemeColors::for_theme(light);
    // The sidebar and the details pane are panels; the status bar's far right is background.
    EXPECT_TRUE(near(shot.pixelColor(200, 700), c[ThemeColors::PANEL])) << shot.pixelColor(200, 700).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(1275, 700), c[ThemeColors::PANEL])) << shot.pixelColor(1275, 700).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(1270, 796), c[ThemeColors::BACKGROUND])) << shot.pixelColor(1270, 796).name().toStdString();
  }
}

TEST(Window, AConfirmationDarkensTheWindowBehindIt) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  rt->state_for_tests().light_theme = true;
  rt->start(/*hidden=*/true);
  MainWindow* w = rt->window();
  w->showNormal();
  w->resize(1280, 800);
  rt->post(Message::Refresh{});
  rt->post(Message::ShowDialog{ModalDialog{ModalDialog::ExitConfirm{}}});
  rt->drain();
  QCoreApplication::processEvents();
  QImage shot = w->grab().toImage();
  // The sidebar is white; under the backdrop (black at alpha 60) it reads 255 × (1 − 60/255).
  QColor sidebar = shot.pixelColor(100, 600);
  EXPECT_NEAR(sidebar.red(), 195, 3) << sidebar.name().toStdString();
}

// A platform gives tips, menus and item views faces of its own (Windows: its status and menu
// fonts), which lack the window's CJK faces and the marks around names, and which the style
// sheet brings back. Once the window is up, every widget class draws in the window's faces.
TEST(Window, EveryWidgetClassDrawsInTheWindowsFaces) {
  const std::array<const char*, 4> classes = {"QTipLabel", "QMenu", "QAbstractItemView", "QMessageBox"};
  QFont platform_face(QStringLiteral("Courier"), 7);
  for (const char* name : classes) QApplication::setFont(platform_face, name);
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  rt->start(/*hidden=*/true);
  rt->drain();
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(QApplication::font(name) == QApplication::font()) << QApplication::font(name).toString().toStdString();
  }
  EXPECT_NE(QApplication::font().family(), QStringLiteral("Courier"));
}
