// One running instance per user.
#include "ui/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>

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

// Whether the lock file names a process that runs: what tells "another instance runs" from a
// lock that merely could not be made (a folder or other thing at its path, unreadable content).
bool held_by_live_process(const QLockFile& lock, const QString& path) {
  QFileInfo info(path);
  if (!info.isFile() || info.isSymLink()) return false;
  qint64 pid = 0;
  QString host;
  QString app;
  if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString lock_failure(QLockFile::LockError error, const QString& path) {
  switch (error) {
    case QLockFile::PermissionError: return QStringLiteral("%1 cannot be created: permission denied").arg(path);
    case QLockFile::LockFailedError:
      return QFileInfo(path).isFile() ? QStringLiteral("%1 cannot be read or replaced").arg(path)
                                      : QStringLiteral("%1 is not a file").arg(path);
    default: return QStringLiteral("%1 cannot be created or written").arg(path);
  }
}

}  // namespace

SingleInstance::SingleInstance(QString dir, QObject* parent)
    : QObject(parent), m_dir(dir.isEmpty() ? default_dir() : std::move(dir)) {}

SingleInstance::~SingleInstance() = default;

void SingleInstance::on_show(std::function<void()> callback) { m_on_show = std::move(callback); }

SingleInstance::Start SingleInstance::acquire() {
  const QString path = m_dir + QStringLiteral("/zorvilane.lock");
  m_lock = std::make_unique<QLockFile>(path);
  m_lock->setStaleLockTime(0);  // only a dead holder makes a lock stale, never its age
  // A starting instance creates the file and then writes its process id into it: a lock file
  // without one is looked at again for a moment before it counts as broken.
  bool locked = m_lock->tryLock(0);
  for (int attempt = 0; !locked && attempt < 10; ++attempt) {
    // tryLock removes a lock whose process is gone; a live holder keeps it.
    if (m_lock->error() == QLockFile::LockFailedError && held_by_live_process(*m_lock, path)) return Start::Running;
    if (m_lock->error() != QLockFile::LockFailedError || !QFileInfo(path).isFile()) break;
    QThread::msleep(20);
    locked = m_lock->tryLock(0);
  }
  if (!locked) {
    m_reason = lock_failure(m_lock->error(), path);
    m_lock.reset();
    return Start::Unprotected;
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
  return Start::Acquired;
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
