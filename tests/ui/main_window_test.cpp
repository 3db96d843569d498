/*
 * Checks the main window's title and minimum size; main builds the QApplication first, defaulting
 * to the offscreen platform when none is set.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/main_window.h"

TEST(MainWindow, TitleAndMinimumSize) {
  MainWindow w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Zorvilane v1.0.8"));
  EXPECT_EQ(w.minimumSize(), QSize(800, 400));
}

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
