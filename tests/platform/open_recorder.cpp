// A stand-in opener for the tests: registered as the program of a test file type, it writes the
// item the shell handed it (its second argument) as UTF-8 to the file named by its first.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Writes `text` as UTF-8 aside and renames it into place, so that a reader never sees half.
bool write_utf8(const std::wstring& out, const std::wstring& text) {
  int size = static_cast<int>(text.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  // A part of this run's own: should the shell start the opener twice, neither run renames
  // the other's half-written file into place.
  std::wstring part = out + L"." + std::to_wstring(::GetCurrentProcessId()) + L".part";
  HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && ::MoveFileExW(part.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  std::wstring out = argv[1];
  std::wstring item = argc >= 3 ? std::wstring(argv[2]) : std::wstring();
  ::LocalFree(argv);
  // The whole command line too, for a test that gets what it did not expect. Written first:
  // the test reads it once the record is there.
  write_utf8(out + L".cmdline", ::GetCommandLineW());
  return write_utf8(out, item) ? 0 : 4;
}
