// Desktop notifications (the toast of a finished scheduled scan), behind a small interface so
// that tests can watch what would be shown.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification. Blocks at most briefly; a failure (no notification service, no
  // session bus) is dropped silently. Any thread.
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

// The system's notifier: org.freedesktop.Notifications over the session bus on Linux; on
// Windows a toast under the program's application identity.
std::shared_ptr<Notifier> system_notifier();

}  // namespace platform
