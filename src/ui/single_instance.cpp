// One running instance per user.
#include "ui/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr char SHOW_REQUEST[] = "show";
constexpr int SHOW_LENGTH = 4;

QString default_dir() {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath() + QStringLiteral("/zorvilane-%1").arg(::getuid());
  QDir().mkpath(runtime);
  return runtime;
}

}  // namespace

SingleInstance::SingleInstance(QString dir, QObject* parent)
    : QObject(parent), m_dir(dir.isEmpty() ? default_dir() : std::move(dir)) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::on_show(std::function<void()> callback) { m_on_show = std::move(callback); }

bool SingleInstance::acquire() {
  m_lock = std::make_unique<QLockFile>(m_dir + QStringLiteral("/zorvilane.lock"));
  m_lock->setStaleLockTime(0);  // only a dead holder makes a lock stale, never its age
  if (!m_lock->tryLock(0)) {
    // tryLock removes a lock whose process is gone; a live holder keeps it.
    return false;
  }
  QString name = m_dir + QStringLiteral("/zorvilane.sock");
  QLocalServer::removeServer(name);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  m_server.listen(name);
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, client, [this, client] {
        // Exactly one request is understood; anything else is dropped with the connection.
        if (client->bytesAvailable() < SHOW_LENGTH) return;
        QByteArray request = client->read(SHOW_LENGTH + 1);
        if (request == QByteArray(SHOW_REQUEST) && m_on_show) m_on_show();
        client->disconnectFromServer();
      });
    }
  });
  return true;
}

bool SingleInstance::hand_over() const {
  QLocalSocket socket;
  socket.connectToServer(m_dir + QStringLiteral("/zorvilane.sock"));
  if (!socket.waitForConnected(2000)) return false;
  socket.write(SHOW_REQUEST, SHOW_LENGTH);
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  return true;
}
