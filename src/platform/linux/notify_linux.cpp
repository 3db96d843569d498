// Notifications through org.freedesktop.Notifications on the session bus.
#include "platform/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

QDBusMessage method(const QString& name) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                        QStringLiteral("/org/freedesktop/Notifications"),
                                        QStringLiteral("org.freedesktop.Notifications"), name);
}

bool supports_body_markup(QDBusConnection& bus) {
  QDBusMessage reply = bus.call(method(QStringLiteral("GetCapabilities")), QDBus::Block, 5'000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
}

class DbusNotifier final : public Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;  // no session bus: nothing to show it on
    QString text = QString::fromStdString(body);
    // A server that reads markup in the body would take "&" or "<" of a path as markup: the
    // text is shown as written only when escaped for it.
    if (supports_body_markup(bus)) text = text.toHtmlEscaped();
    QDBusMessage call = method(QStringLiteral("Notify"));
    call << QStringLiteral("Zorvilane") << static_cast<uint>(0) << QString()
         << QString::fromStdString(title) << text << QStringList()
         << QVariantMap() << static_cast<int>(-1);
    // The reply (the notification's id) is of no use; a failure is dropped.
    bus.call(call, QDBus::Block, 5'000);
  }
};

}  // namespace

std::shared_ptr<Notifier> system_notifier() { return std::make_shared<DbusNotifier>(); }

}  // namespace platform
