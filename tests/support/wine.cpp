// Wine detection for the tests.
#include "support/wine.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/win32_text.h"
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

#ifdef _WIN32
namespace {

// The host's path of a Windows path, as Wine maps it.
std::optional<std::string> host_path(const std::filesystem::path& path) {
  using Convert = char* (*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* unix_path = convert(path.c_str());
  if (unix_path == nullptr) return std::nullopt;
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// Starts the host program `program` (a Windows path of it) with `args`, then waits, a bounded
// time, until `done` holds: Wine hands back no handle of a host process to wait on.
bool run_host_program(const wchar_t* program, const std::vector<std::string>& args,
                      const std::function<bool()>& done) {
  std::wstring line = program;
  for (const std::string& arg : args) {
    if (arg.find_first_of(" \t\"") != std::string::npos) return false;
    line += L" " + platform::win32::wide_from_utf8(arg);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(5);
  }
  return true;
}

// Whether `path` finds something; with `exact_name`, only an entry of that very name (Wine
// finds "data" for "Data" where only that one is there).
bool exists_as_seen(const std::filesystem::path& path, bool exact_name = false) {
  if (!exact_name) return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return path.filename().native() == data.cFileName;
}

}  // namespace
#endif

bool make_host_link([[maybe_unused]] const std::filesystem::path& link,
                    [[maybe_unused]] const std::filesystem::path& target) {
#ifdef _WIN32
  if (!running_under_wine()) return false;
  // The link's own name as given: Wine would find an existing item that differs only in letter
  // case ("data" for "Data") and name that instead. The link is made once the listing finds
  // that very name, which it does for a link whose target is missing too.
  auto folder = host_path(link.parent_path());
  std::optional<std::string> from;
  if (folder) from = *folder + "/" + platform::win32::utf8_from_wide(link.filename().native());
  auto to = host_path(target);
  return from && to &&
         run_host_program(L"Z:\\bin\\ln", {"-s", *to, *from}, [&] { return exists_as_seen(link, true); });
#else
  return false;
#endif
}

bool remove_host_link([[maybe_unused]] const std::filesystem::path& link) {
#ifdef _WIN32
  if (!running_under_wine()) return false;
  auto path = host_path(link);
  // The link is gone once its name no longer finds anything (its target is still there).
  return path && run_host_program(L"Z:\\bin\\rm", {*path}, [&] { return !exists_as_seen(link, true); });
#else
  return false;
#endif
}
