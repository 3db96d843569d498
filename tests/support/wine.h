// Tells whether the tests run under Wine, where some Windows features are missing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

// True in a Windows program run by Wine (its ntdll exports wine_get_version); always false on
// Linux. Asked once, then remembered.
bool running_under_wine();

// Skips the current test under Wine, naming what Wine cannot do.
#define SKIP_UNDER_WINE(reason) \
  do {                          \
    if (running_under_wine()) GTEST_SKIP() << "Wine: " << (reason); \
  } while (false)

// The reason for every test that needs a symbolic link, a junction or a folder link.
inline constexpr const char* WINE_MAKES_NO_LINKS = "CreateSymbolicLinkW creates nothing under Wine";

// The reason for every test that needs a file named with a UTF-16 surrogate left unpaired:
// Wine's drives are host folders whose names are UTF-8, and it refuses such a name
// (ERROR_FILE_NOT_FOUND).
inline constexpr const char* WINE_KEEPS_NO_UNPAIRED_SURROGATES =
    "a file name with an unpaired surrogate cannot be created on a drive of Wine";

// Wine's recycle bin is the host user's freedesktop Trash. The test script points it at a
// folder of the build (XDG_DATA_HOME, named again in ZORVILANE_WINE_TRASH); elsewhere (and on
// a real Windows) nothing: the recycle-bin tests then do not run, so they never touch a real
// bin. The Trash folder as Wine shows it (drive Z: is the host's root).
std::optional<std::filesystem::path> private_wine_trash();
