// The tray icon and menu.
#include "ui/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>

#include <fmt/format.h>

// The length is checked before the comparisons. Only the exact code "zh-Hant" gets Traditional
// Chinese; "zh-Hans", also seven characters, falls through to English.
TrayMenuTexts tray_menu_texts(std::string_view code) {
  if (code.size() == 2) {
    if (code == "zh") return {"显示 Zorvilane", "退出"};
    if (code == "ja") return {"Zorvilane を表示", "終了"};
    if (code == "ko") return {"Zorvilane 표시", "종료"};
  } else if (code.size() == 7 && code == "zh-Hant") {
    return {"顯示 Zorvilane", "結束"};
  }
  return {"Show Zorvilane", "Exit"};
}

namespace {

// Converts with an explicit length, so the view need not be null-terminated.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Show goes through `post` as a message, while Exit calls `exit_now` directly and bypasses the
// message path.
TrayIcon::TrayIcon(Language language, const QIcon& icon, std::function<void(Message)> post,
                   std::function<void()> exit_now, QObject* parent)
    : QObject(parent), m_post(std::move(post)), m_exit_now(std::move(exit_now)),
      m_menu(std::make_unique<QMenu>()) {
  TrayMenuTexts texts = tray_menu_texts(language_code(language));
  m_show = m_menu->addAction(qstr(texts.show));
  m_exit = m_menu->addAction(qstr(texts.exit));
  connect(m_show, &QAction::triggered, this, [this] { m_post(Message::ShowWindow{}); });
  connect(m_exit, &QAction::triggered, this, [this] { m_exit_now(); });

  // The icon is a QObject child of this object, so Qt would delete it only in the base destructor;
  // the destructor below deletes it earlier.
  m_icon = new QSystemTrayIcon(icon, this);
  m_icon->setObjectName(QStringLiteral("tray_icon_app"));
  m_icon->setToolTip(QStringLiteral("Zorvilane"));
  m_icon->setContextMenu(m_menu.get());
  connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Any left click brings the window back; the right button opens the menu by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
      m_post(Message::ShowWindow{});
    }
  });
}

// Members are destroyed before the QObject base deletes its children. Without the explicit delete,
// m_menu would be gone while the child icon still held it as its context menu.
TrayIcon::~TrayIcon() {
  // The icon refers to the menu: let it go first.
  delete m_icon;
  m_icon = nullptr;
}

// The icon is shown only when a tray exists. Otherwise nothing is shown and the reason text is
// returned.
std::expected<void, std::string> TrayIcon::show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return std::unexpected(std::string("no system tray is available"));
  }
  m_icon->show();
  return {};
}

// The fail lambda logs the reason and returns an empty pointer. A null icon is rejected before any
// TrayIcon is built.
std::unique_ptr<TrayIcon> set_up_tray(Language language, const QIcon& icon,
                                      std::function<void(Message)> post,
                                      std::function<void()> exit_now) {
  auto fail = [](std::string_view reason) {
    std::fprintf(stderr, "%s\n", fmt::format("[tray] 初始化失败: {}", reason).c_str());
    return std::unique_ptr<TrayIcon>();
  };
  if (icon.isNull()) return fail("the application icon could not be made");
  auto tray = std::make_unique<TrayIcon>(language, icon, std::move(post), std::move(exit_now));
  // On a failed show, returning through fail destroys the TrayIcon that was just constructed.
  if (auto shown = tray->show(); !shown) return fail(shown.error());
  return tray;
}
