// Who owns what on Windows: the account this process runs as and the owners of objects.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>

namespace platform::win32 {

// The security identifier of the account this process runs as; null when the token cannot be
// read. Lives as long as the process. Any thread.
PSID process_user_sid();

// The same identifier as text ("S-1-5-21-…"); empty when unknown.
std::wstring process_user_sid_text();

// Whether the object open as `h` (a file, a mutex, an event…) is owned by this process's
// account. False when its owner cannot be read, and for an administrators-group owner.
bool owned_by_process_user(HANDLE h, SE_OBJECT_TYPE type);

// Whether the kernel object (a mutex, an event) open as `h` was made by a process of this
// account: its owner is this process's user or the owner this process gives new objects (the
// administrators group for an elevated administrator).
bool made_by_this_account(HANDLE h);

}  // namespace platform::win32
