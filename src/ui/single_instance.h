// One running instance per user: a lock file, and a local socket on which a second start
// asks the first to show its window.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SingleInstance : public QObject {
 public:
  // `dir` holds the lock file and the socket; default: the user's runtime folder.
  explicit SingleInstance(QString dir = {}, QObject* parent = nullptr);

  // True when this process is now the running instance. A lock left by a crashed process
  // does not count.
  bool acquire();

  // For a second start: asks the running instance to show its window. True when it answered.
  bool hand_over() const;

  // Called on the UI thread each time another start asks for the window.
  void on_show(std::function<void()> callback) { m_on_show = std::move(callback); }

 private:
  QString m_dir;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer m_server;
  std::function<void()> m_on_show;
};
