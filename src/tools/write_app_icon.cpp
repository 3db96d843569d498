// Writes the application icon as an icon file, for the Windows program's resource: a program
// of the Linux build, run by the Windows build (which cannot run its own programs).
// Usage: write_app_icon OUT.ico
#include <QGuiApplication>

#include <cstdio>
#include <fstream>

#include "ui/theme/app_icon.h"
#include "ui/theme/theme_colors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_app_icon OUT.ico\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The dark theme is the one a new user sees.
  std::string ico = app_icon_ico(ThemeColors::for_theme(false)[ThemeColors::PRIMARY]);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_app_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
