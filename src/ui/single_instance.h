// One running instance per user. On Linux a lock file, and a local socket on which a second
// start asks the first to show its window; on Windows the platform layer's named mutex and
// show event, watched by a thread of its own.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#ifdef _WIN32
#include <thread>

#include "platform/windows/single_instance.h"
#else
#include <QLocalServer>
#include <QLockFile>
#endif

class SingleInstance : public QObject {
 public:
  // `dir` holds the lock file and the socket; default: the user's runtime folder.
  explicit SingleInstance(QString dir = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Start {
    Acquired,     // this process is now the running instance
    Running,      // a live instance holds the lock: hand over to it
    Unprotected,  // no lock could be made (unavailable_reason() says why): run without one
  };

  // Takes the single-instance lock. A lock left by a crashed process does not count.
  Start acquire();

  // Why the last acquire() gave Unprotected, for one line on standard error.
  QString unavailable_reason() const { return m_reason; }

  // For a second start: asks the running instance to show its window. True when it answered.
  bool hand_over() const;

  // Called on the UI thread each time another start asks for the window.
  void on_show(std::function<void()> callback);

 private:
  std::function<void()> m_on_show;
  QString m_reason;
#ifdef _WIN32
  platform::win32::SingleInstance m_instance;
  bool m_acquired = false;
  std::jthread m_watcher;
#else
  QString m_dir;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer m_server;
#endif
};
