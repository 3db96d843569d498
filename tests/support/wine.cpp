// Wine detection for the tests.
#include "support/wine.h"

#ifdef _WIN32
#include <windows.h>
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
