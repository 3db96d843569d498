// The main window.
#include "ui/main_window.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Zorvilane v1.0.8"));
  setMinimumSize(800, 400);
  resize(1280, 800);
}
