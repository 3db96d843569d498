// Starting programs for the desktop on Windows: CreateProcessW with each argument quoted on
// its own, never a shell.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/windows/win32_text.h"
#include "utils/path_text.h"
#include "utils/windows_paths.h"

namespace platform {
namespace {

// The program's file: a name with a folder stays as given; a bare name is looked up in the
// folders of PATH only, so that a program of that name in the current folder is never run.
std::optional<std::wstring> resolve_program(const std::wstring& program) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  auto path = get_env("PATH");
  if (!path || path->empty()) return std::nullopt;
  std::wstring folders = win32::wide_from_utf8(*path);
  wchar_t found[MAX_PATH * 4];
  DWORD n = ::SearchPathW(folders.c_str(), program.c_str(), L".exe",
                          static_cast<DWORD>(std::size(found)), found, nullptr);
  if (n == 0 || n >= std::size(found)) return std::nullopt;
  return std::wstring(found, n);
}

}  // namespace

std::expected<int, int> run_program(const std::string& program,
                                    const std::vector<std::string>& args) {
  std::wstring wprogram = win32::wide_from_utf8(program);
  auto file = resolve_program(wprogram);
  if (!file) return std::unexpected(ENOENT);
  std::wstring command = win32::quote_argument(wprogram);
  for (const auto& a : args) command += L' ' + win32::quote_argument(win32::wide_from_utf8(a));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(file->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return std::unexpected(win32::errno_from_win32(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  BOOL got = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  if (!got) return std::unexpected(EIO);
  return static_cast<int>(code);
}

namespace {

// ShellExecuteW "open" of an address or a path; the error in words for the user.
std::expected<void, std::string> shell_execute_open(const std::wstring& wide) {
  HINSTANCE opened = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  auto code = reinterpret_cast<INT_PTR>(opened);
  // Values above 32 mean success; the rest are ShellExecute's own error codes.
  if (code > 32) return {};
  switch (code) {
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return std::unexpected("no program is set up to open it");
    case SE_ERR_FNF:
    case SE_ERR_PNF: return std::unexpected(FsError{ENOENT}.message());
    case SE_ERR_ACCESSDENIED: return std::unexpected(FsError{EACCES}.message());
    case 0:
    case SE_ERR_OOM: return std::unexpected(FsError{ENOMEM}.message());
    case SE_ERR_SHARE: return std::unexpected("the item is in use by another program");
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return std::unexpected("the program that opens it did not answer");
    default: return std::unexpected("the shell could not open it (error " + std::to_string(code) + ")");
  }
}

}  // namespace

std::expected<void, std::string> open_url(const std::string& url) {
  return shell_execute_open(win32::wide_from_utf8(url));
}

std::expected<void, std::string> open_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  std::string text = win::display_form(utf8_from_path(ec ? path : absolute));
  std::wstring wide = win32::wide_from_utf8(text);
  // The shell takes no extended-length form: a longer path is refused in words that say why.
  if (auto refused = win::shell_length_refusal(wide.size())) return std::unexpected(*refused);
  return shell_execute_open(wide);
}

}  // namespace platform
