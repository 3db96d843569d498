// Runs the UI tests offscreen with one QApplication.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/theme/fonts.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  install_fonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
