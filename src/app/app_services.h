// The outside services the handlers and pollers call, gathered so that tests replace them:
// notifications, the autostart entry, opening a path, the analysis service.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai_analyzer/service_settings.h"
#include "file_ops/open_failure.h"
#include "platform/notify.h"
#include "stats/advisor_layout.h"
#include "utils/channel.h"

struct AppServices {
  // Shows the toast of a finished scheduled scan; none shows nothing.
  std::shared_ptr<platform::Notifier> notifier;
  // Writes (true) or removes (false) the autostart entry; a failure comes back as a text for
  // the user. Unset: nothing is written and the setting alone changes.
  std::function<std::expected<void, std::string>(bool)> set_autostart;
  // Opens a path with its default program without waiting, sending a failure over the sender;
  // set by whoever provides the shell opener. Unset: nothing opens.
  std::function<void(const std::filesystem::path&, Sender<OpenFailure>)> open_path;
  // The analysis service; none: the installation's settings.
  std::optional<ServiceConnection> service_connection;
  // The report's logo as PNG bytes, drawn by whoever owns the application icon; called on the
  // export worker's thread. Unset: the report's image is empty.
  std::function<std::string()> render_report_logo;
  // Any thread: asks the UI thread for a Tick soon, so that a worker's answer is taken without
  // waiting for the next one. Empty where no runtime runs (tests).
  std::function<void()> wake;
  // Environment lookups (SYSTEMDRIVE); unset: the process environment.
  std::function<std::optional<std::string>(const char*)> get_env;
  // Where the advisor scan looks; none: this platform's own locations.
  std::optional<AdvisorLayout> advisor_layout;
};
