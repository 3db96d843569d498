// COM for the calling thread while a scope lasts.
#pragma once

#include <objbase.h>

namespace platform::win32 {

// Initialises COM in the given apartment; uninitialises it at the end of the scope when this
// call did initialise it. A thread that already chose another apartment keeps it (the calls
// then run in that one).
class ComScope {
 public:
  explicit ComScope(COINIT apartment) : m_hr(::CoInitializeEx(nullptr, apartment)) {}
  ~ComScope() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_hr;
};

}  // namespace platform::win32
