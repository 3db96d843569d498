// One running instance per user on Windows: the named mutex marks it, and a named event
// carries a later start's request to show the window. (The Qt UI on Linux has its own, in
// ui/single_instance.)
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// The mutex that marks a running instance.
inline constexpr const wchar_t* SINGLE_INSTANCE_MUTEX = L"Global\\Zorvilane_SingleInstance_Mutex";

class SingleInstance {
 public:
  // `mutex_name`: tests pass one of their own.
  explicit SingleInstance(std::wstring mutex_name = SINGLE_INSTANCE_MUTEX);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is now the running instance: it holds the mutex until it ends and
  // receives show requests. False when an instance of the same user already runs: it has been
  // asked to show its window, and this process should end. A mutex of another account is
  // not an instance of this user's; a mutex that cannot be created leaves this process
  // running unprotected (true). Call once, from start-up.
  bool acquire();

  // Waits up to `timeout_ms` for a later start's request to show the window; true when one
  // arrived (requests that came meanwhile count once). False at once when this process is
  // not the running instance. One thread at a time.
  bool wait_show_request(DWORD timeout_ms) const;

 private:
  std::wstring m_mutex_name;
  std::wstring m_event_name;
  HANDLE m_mutex = nullptr;
  HANDLE m_show = nullptr;
};

}  // namespace platform::win32
