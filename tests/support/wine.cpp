// Wine detection for the tests.
#include "support/wine.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "utils/path_text.h"
#endif

bool running_under_wine() {
#ifdef _WIN32
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
#else
  return false;
#endif
}

std::optional<std::filesystem::path> private_wine_trash() {
#ifdef _WIN32
  if (!running_under_wine()) return std::nullopt;
  auto marker = platform::get_env("ZORVILANE_WINE_TRASH");
  auto data_home = platform::get_env("XDG_DATA_HOME");
  if (!marker || !data_home || *marker != *data_home || marker->empty() || marker->front() != '/') {
    return std::nullopt;
  }
  std::string dos = "Z:" + *marker;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return path_from_utf8(dos) / L"Trash";
#else
  return std::nullopt;
#endif
}
