// One running instance per user on Windows, through the platform layer's mutex and event.
#include <QMetaObject>

#include "ui/single_instance.h"

SingleInstance::SingleInstance(QString, QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (m_watcher.joinable()) {
    m_watcher.request_stop();
    m_watcher.join();
  }
}

// A mutex that cannot be created leaves the process running without protection, as the
// platform layer decides; it never counts as another instance.
SingleInstance::Start SingleInstance::acquire() {
  m_acquired = m_instance.acquire();
  return m_acquired ? Start::Acquired : Start::Running;
}

// The running instance was asked to show its window by acquire() already.
bool SingleInstance::hand_over() const { return !m_acquired; }

void SingleInstance::on_show(std::function<void()> callback) {
  m_on_show = std::move(callback);
  if (!m_acquired || m_watcher.joinable()) return;
  // The event is waited on in short steps so that the thread ends soon after the window.
  m_watcher = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (m_instance.wait_show_request(200)) {
        QMetaObject::invokeMethod(this, [this] {
          if (m_on_show) m_on_show();
        }, Qt::QueuedConnection);
      }
    }
  });
}
