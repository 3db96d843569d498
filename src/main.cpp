// Start-up: one instance, the command line, fonts, then the window and its runtime.
#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ai_analyzer/http_client.h"
#include "app/app_state.h"
#include "platform/platform.h"
#include "scan/scan_directory.h"
#include "ui/theme/app_icon.h"
#include "ui/theme/fonts.h"
#include "ui/theme/glyph_warm_up.h"
#include "ui/widgets/tip_window.h"
#include "ui/main_window.h"
#include "ui/runtime.h"
#include "ui/single_instance.h"
#include "ui/theme/theme_colors.h"
#include "ui/tray_icon.h"

namespace {

bool has_switch(int argc, char** argv, const char* name) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

// Qt aborts without a display; say so plainly instead. A Windows session always has its
// desktop, and none of these variables.
bool display_available() {
#ifdef _WIN32
  return true;
#else
  auto set = [](const char* var) {
    const char* v = std::getenv(var);
    return v != nullptr && *v != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

#ifdef _WIN32
constexpr int GLYPH_WARM_UP_AFTER_MS = 1500;
#endif

QtMessageHandler g_toolkit_handler = nullptr;

// While the toolkit starts, a fatal message (no display server at DISPLAY, no platform plugin
// of QT_QPA_PLATFORM's name) would end the process with abort(): it is written as one line
// and the process ends with exit code 1 instead. Other messages go on as usual.
void toolkit_start_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_toolkit_handler != nullptr) g_toolkit_handler(type, context, message);
    return;
  }
  QString line = message.simplified();
  std::fprintf(stderr, "zorvilane: the window system could not be started: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!display_available()) {
    std::fprintf(stderr, "zorvilane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
    return 1;
  }
  // Deep trees and parallel walks need more descriptors than the usual soft limit of 1,024.
  platform::raise_open_file_limit();
  ensure_scan_pool_configured();
  init_service_client();
  g_toolkit_handler = qInstallMessageHandler(toolkit_start_handler);
  QApplication app(argc, argv);
  qInstallMessageHandler(g_toolkit_handler);
  QApplication::setApplicationName(QStringLiteral("Zorvilane"));
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance;
  switch (instance.acquire()) {
    case SingleInstance::Start::Acquired: break;
    case SingleInstance::Start::Running: instance.hand_over(); return 0;
    case SingleInstance::Start::Unprotected:
      // Only a live instance's lock hands over; any other failure must not leave the user
      // with no window and no word.
      std::fprintf(stderr, "zorvilane: no single-instance lock (%s); starting without single-instance protection\n",
                   instance.unavailable_reason().toLocal8Bit().constData());
      break;
  }
  // Before the window exists, so that its taskbar button and the toasts share one identity.
  platform::set_app_identity();
  bool minimized = has_switch(argc, argv, "--minimized");
  bool ui_test = has_switch(argc, argv, "--ui-test");

  install_fonts();
  TipWindow::serve_widget_tips();
  AppEnvironment env;
  env.test_mode = ui_test;
  Runtime runtime(AppState::create(env));
  QIcon icon = make_app_icon(ThemeColors::for_theme(runtime.state().light_theme)[ThemeColors::PRIMARY]);
  QApplication::setWindowIcon(icon);
  runtime.window()->setWindowIcon(icon);
  // Without a tray a closed window must stay reachable: it then minimises instead of hiding.
  std::unique_ptr<TrayIcon> tray = set_up_tray(
      runtime.state().language, icon, [&runtime](Message m) { runtime.post(std::move(m)); },
      [&runtime] { runtime.exit_now(); });
  runtime.window()->set_tray_available(tray != nullptr);
  instance.on_show([&runtime] { runtime.post(Message::ShowWindow{}); });
  runtime.start(minimized);
#ifdef _WIN32
  // Rendering a character through the system the first time it is drawn is slow enough under
  // Windows (and very slow under Wine) to stall a view's first opening: it is done ahead, in
  // short turns, once the window has settled.
  GlyphWarmUp glyphs;
  glyphs.start(GLYPH_WARM_UP_AFTER_MS);
#endif
  return QApplication::exec();
}
