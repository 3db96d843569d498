// Runs the UI tests offscreen with one QApplication.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/theme/fonts.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ZORVILANE_TEST_FONT_DIR
  // Under Wine the offscreen platform finds its fonts in this folder only.
  if (std::getenv("QT_QPA_FONTDIR") == nullptr) qputenv("QT_QPA_FONTDIR", ZORVILANE_TEST_FONT_DIR);
#endif
  QApplication app(argc, argv);
  install_fonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
