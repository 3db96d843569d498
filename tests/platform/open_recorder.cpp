// A stand-in opener for the tests: registered as the program of a test file type, it writes the
// item the shell handed it (its second argument) as UTF-8 to the file named by its first.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  std::wstring out = argv[1];
  std::wstring item = argv[2];
  ::LocalFree(argv);
  int size = static_cast<int>(item.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, item.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, item.data(), size, text.data(), n, nullptr, nullptr);
  // Written aside and renamed, so that the test never reads half a record.
  std::wstring part = out + L".part";
  HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || !::MoveFileExW(part.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
