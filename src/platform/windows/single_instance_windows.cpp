// The single instance on Windows: a named mutex and an auto-reset "show" event, both checked
// to belong to this user so that another account's object can neither stop us nor be
// signalled by us.
#include "platform/windows/single_instance.h"

#include "platform/windows/win32_security.h"

namespace platform::win32 {

SingleInstance::SingleInstance(std::wstring mutex_name)
    : m_mutex_name(std::move(mutex_name)),
      // Named per user, so that each account's instance is asked to show only by its own.
      m_event_name(m_mutex_name + L"_Show_" + process_user_sid_text()) {}

SingleInstance::~SingleInstance() {
  if (m_show) ::CloseHandle(m_show);
  if (m_mutex) ::CloseHandle(m_mutex);
}

bool SingleInstance::acquire() {
  if (HANDLE running = ::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, m_mutex_name.c_str())) {
    bool ours = made_by_this_account(running);
    ::CloseHandle(running);
    if (ours) {
      if (HANDLE show = ::OpenEventW(EVENT_MODIFY_STATE | READ_CONTROL, FALSE, m_event_name.c_str())) {
        if (made_by_this_account(show)) {
          // The running instance may bring its window to the front: this start has the
          // foreground right and hands it on.
          ::AllowSetForegroundWindow(ASFW_ANY);
          ::SetEvent(show);
        }
        ::CloseHandle(show);
      }
      return false;
    }
  }
  m_mutex = ::CreateMutexW(nullptr, TRUE, m_mutex_name.c_str());
  if (m_mutex && ::GetLastError() == ERROR_ALREADY_EXISTS &&
      !made_by_this_account(m_mutex)) {
    // Another account's object under our name: not ours to hold.
    ::CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
  m_show = ::CreateEventW(nullptr, FALSE, FALSE, m_event_name.c_str());
  if (m_show && ::GetLastError() == ERROR_ALREADY_EXISTS &&
      !made_by_this_account(m_show)) {
    ::CloseHandle(m_show);
    m_show = nullptr;
  }
  return true;
}

bool SingleInstance::wait_show_request(DWORD timeout_ms) const {
  if (!m_show) return false;
  return ::WaitForSingleObject(m_show, timeout_ms) == WAIT_OBJECT_0;
}

}  // namespace platform::win32
