// Where the clean-up advisor looks: the Windows folders, the same shape inside a test folder,
// or the Linux locations of the same categories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct AdvisorLayout {
  enum class Kind : uint8_t {
    Windows,  // C:\Windows\Temp, %LOCALAPPDATA%, C:\$Recycle.Bin, the C: and profile drives
    Fixture,  // the Windows shape with drive X: at `root`/X, for tests
    Linux,    // /tmp, $TMPDIR, the XDG cache, data and state folders, the Trash, / and $HOME
  };

  Kind kind = Kind::Linux;
  // Fixture: the folder holding one folder per drive letter. Linux: the folder that stands
  // for "/" ("/" itself outside tests).
  std::filesystem::path root = "/";
  // Windows shapes read LOCALAPPDATA and USERPROFILE; Linux reads HOME, TMPDIR,
  // XDG_RUNTIME_DIR, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_CONFIG_HOME (for
  // the user-dirs file that names the folders TMPDIR must not be or hold).
  EnvLookup env;
  // Linux: temporary entries must belong to this user and be older than a day at `now`.
  int64_t now = 0;  // Unix seconds
  uint32_t user_id = 0;
};

// The Windows folders, with the process environment.
AdvisorLayout windows_advisor_layout();
// The Windows shape inside `root`: "X:\rest" stands for `root`/X/rest, for the paths built in
// and for the environment values `env` gives.
AdvisorLayout fixture_advisor_layout(std::filesystem::path root, EnvLookup env);
// The Linux locations of this machine, for this user, now.
AdvisorLayout linux_advisor_layout();
// The layout the program uses on this platform.
AdvisorLayout default_advisor_layout();
