// The notification-area icon and its menu: Show brings the window back, Exit ends the program.
#pragma once

#include <QIcon>
#include <QObject>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/message.h"

class QMenu;
class QAction;
class QSystemTrayIcon;

struct TrayMenuTexts {
  std::string_view show;
  std::string_view exit;
};

// The menu texts for a language code; any code but "zh", "ja", "ko" and "zh-Hant" gives English.
TrayMenuTexts tray_menu_texts(std::string_view code);

class TrayIcon : public QObject {
 public:
  // The menu is built here, in the start-up language; it does not follow later changes.
  // `post` receives the show requests, `exit_now` ends the program.
  TrayIcon(Language language, const QIcon& icon, std::function<void(Message)> post,
           std::function<void()> exit_now, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon. Fails with a text when the desktop has no notification area.
  std::expected<void, std::string> show();

  QMenu* menu() const { return m_menu.get(); }
  QAction* show_action() const { return m_show; }
  QAction* exit_action() const { return m_exit; }
  QSystemTrayIcon* icon() const { return m_icon; }

 private:
  std::function<void(Message)> m_post;
  std::function<void()> m_exit_now;
  std::unique_ptr<QMenu> m_menu;  // a QMenu cannot be a child of a non-widget QObject
  QAction* m_show = nullptr;
  QAction* m_exit = nullptr;
  QSystemTrayIcon* m_icon = nullptr;
};

// Sets up the tray icon; on failure writes "[tray] 初始化失败: {}" to stderr and returns none.
std::unique_ptr<TrayIcon> set_up_tray(Language language, const QIcon& icon,
                                      std::function<void(Message)> post,
                                      std::function<void()> exit_now);
