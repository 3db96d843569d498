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

// The reason for every test that needs a file named with a UTF-16 surrogate left unpaired.
inline constexpr const char* WINE_HOLDS_NO_UNPAIRED_SURROGATE =
    "a file named with an unpaired surrogate cannot be made (ERROR_FILE_NOT_FOUND)";

// Wine's recycle bin is the host user's freedesktop Trash. The test script points it at a
// folder of the build (XDG_DATA_HOME, named again in ZORVILANE_WINE_TRASH); elsewhere (and on
// a real Windows) nothing: the recycle-bin tests then do not run, so they never touch a real
// bin. The Trash folder as Wine shows it (drive Z: is the host's root).
std::optional<std::filesystem::path> private_wine_trash();

// Under Wine, the host's own symbolic link `link` to `target` (both as Windows paths), made by
// the host's ln: CreateSymbolicLinkW makes nothing under Wine, yet every Wine prefix holds such
// links (a profile's Documents, dosdevices\z:) that Windows calls see as plain folders and
// files. False elsewhere, or when it could not be made. Paths must hold no blank or quote.
bool make_host_link(const std::filesystem::path& link, const std::filesystem::path& target);

// Removes the host's symbolic link `link` itself (the host's rm), which no Windows call can do
// under Wine: they all reach its target. False elsewhere or on failure.
bool remove_host_link(const std::filesystem::path& link);
