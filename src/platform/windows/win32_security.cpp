// Owners of files and kernel objects, compared with the process's own account.
#include "platform/windows/win32_security.h"

#include <sddl.h>

#include <vector>

namespace platform::win32 {

namespace {

// One piece of this process's token; empty when it cannot be read.
std::vector<unsigned char> token_information(TOKEN_INFORMATION_CLASS what) {
  std::vector<unsigned char> buffer;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
  DWORD size = 0;
  ::GetTokenInformation(token, what, nullptr, 0, &size);
  buffer.resize(size);
  if (size == 0 || !::GetTokenInformation(token, what, buffer.data(), size, &size)) buffer.clear();
  ::CloseHandle(token);
  return buffer;
}

// The owner this process gives the objects it creates: its user, or for an elevated
// administrator the administrators group.
PSID process_default_owner_sid() {
  static const std::vector<unsigned char> owner = token_information(TokenOwner);
  if (owner.empty()) return nullptr;
  return reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner;
}

bool same_sid(PSID a, PSID b) { return a != nullptr && b != nullptr && ::EqualSid(a, b); }

// `judge` of the owner of the object open as `h` (null when its descriptor names none); false
// when the owner cannot be read.
template <class Judge>
bool judge_owner(HANDLE h, SE_OBJECT_TYPE type, Judge judge) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool verdict = judge(owner);
  ::LocalFree(descriptor);
  return verdict;
}

}  // namespace

PSID process_user_sid() {
  static const std::vector<unsigned char> user = token_information(TokenUser);
  if (user.empty()) return nullptr;
  return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

std::wstring process_user_sid_text() {
  PSID sid = process_user_sid();
  LPWSTR text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out = text;
  ::LocalFree(text);
  return out;
}

bool owned_by_process_user(HANDLE h, SE_OBJECT_TYPE type) {
  return judge_owner(h, type, [](PSID owner) { return same_sid(owner, process_user_sid()); });
}

bool made_by_this_account(HANDLE h) {
  return judge_owner(h, SE_KERNEL_OBJECT, [](PSID owner) {
    // Windows gives every named object an owner; Wine gives none, and there every object is
    // the one user's.
    return owner == nullptr || same_sid(owner, process_user_sid()) ||
           same_sid(owner, process_default_owner_sid());
  });
}

}  // namespace platform::win32
