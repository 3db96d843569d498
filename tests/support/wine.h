// Tells whether the tests run under Wine, where some Windows features are missing.
#pragma once

#include <gtest/gtest.h>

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
