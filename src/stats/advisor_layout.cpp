// The advisor's layouts.
#include "stats/advisor_layout.h"

#include <chrono>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "utils/path_text.h"

AdvisorLayout windows_advisor_layout() {
  AdvisorLayout layout;
  layout.kind = AdvisorLayout::Kind::Windows;
  // The Windows kind turns path texts into paths as they are, so no root is needed.
  layout.root.clear();
  layout.env = [](const char* name) { return platform::get_env(name); };
  return layout;
}

// An empty `env` reads every variable as unset; `now` and `user_id` stay 0, since only the Linux
// scan uses them.
AdvisorLayout fixture_advisor_layout(std::filesystem::path root, EnvLookup env) {
  AdvisorLayout layout;
  layout.kind = AdvisorLayout::Kind::Fixture;
  layout.root = std::move(root);
  layout.env = std::move(env);
  return layout;
}

AdvisorLayout linux_advisor_layout() {
  AdvisorLayout layout;
  layout.kind = AdvisorLayout::Kind::Linux;
  layout.root = "/";
  layout.env = [](const char* name) -> std::optional<std::string> {
    auto value = platform::get_env(name);
    // Only HOME falls back to the home folder, and only when that lookup is not empty; every other
    // variable passes through as read.
    if (!value && std::string_view(name) == "HOME") {
      auto home = platform::home_dir();
      if (!home.empty()) return utf8_from_path(home);
    }
    return value;
  };
  // Taken once, here: every age check of one scan uses this same instant.
  layout.now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  // Compared with entry owners in the temporary and crash folders.
  layout.user_id = platform::current_user_id();
  return layout;
}

AdvisorLayout default_advisor_layout() {
#ifdef _WIN32
  return windows_advisor_layout();
#else
  return linux_advisor_layout();
#endif
}
