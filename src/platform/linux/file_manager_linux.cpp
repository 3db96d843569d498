// Linux implementation of "show in the file manager": org.freedesktop.FileManager1 over D-Bus.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include "platform/shell.h"

namespace platform {

bool show_items_in_file_manager(const std::vector<std::string>& uris) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QStringList list;
  for (const auto& uri : uris) list << QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size()));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << list << QString();
  // A file manager started by D-Bus activation may take a moment to answer.
  QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace platform
