// Start-up: the application object and the main window.
#include <QApplication>

#include "scan/scan_directory.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  ensure_scan_pool_configured();
  QApplication app(argc, argv);
  MainWindow window;
  window.show();
  return app.exec();
}
