// UTF-8 <-> UTF-16 and error-code conversions of the Windows layer.
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/windows/win32_text.h"
#include "utils/path_text.h"
#include "utils/utf8.h"

namespace platform::win32 {

// Each piece that `text_unit_at` finds is turned into UTF-16 units, and the loop moves on by that
// piece's length. A piece of kind Byte becomes U+FFFD. A value above U+FFFF is split into a pair:
// for U+1F600, 0xF600 >> 10 gives 0x3D, so the high unit is 0xD83D, and 0xF600 & 0x3FF gives
// 0x200, so the low unit is 0xDE00. A surrogate carried as three bytes comes back as the single
// unit it names.
std::wstring wide_from_utf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    TextUnit unit = text_unit_at(text, i);
    char32_t cp = unit.kind == TextUnit::Kind::Byte ? 0xFFFD : unit.value;
    if (cp >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
    i += unit.length;
  }
  return out;
}

std::string utf8_from_wide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast to char16_t reads the unit as an unsigned 16-bit value, so the surrogate range
    // tests compare plain numbers.
    char32_t unit = static_cast<char16_t>(text[i]);
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A pair is joined only when a low surrogate follows at once. For 0xD83D then 0xDE00 this
    // gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600. A high surrogate at the end, or one
    // before a non-low unit, falls to the single-unit branch.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      char32_t low = static_cast<char16_t>(text[++i]);
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      append_utf8(out, unit);  // an unpaired surrogate takes its three bytes
    }
  }
  return out;
}

// Several Win32 codes fold into one errno, so going to errno and back does not restore the
// original code: ERROR_PATH_NOT_FOUND gives ENOENT, and that gives ERROR_FILE_NOT_FOUND. Any code
// not listed gives EIO.
int errno_from_win32(uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SUPPORTED:
      return ENOTSUP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_CANCELLED:
      return ECANCELED;
    default:
      return EIO;
  }
}

uint32_t hresult_from_win32(uint32_t error) {
  return static_cast<uint32_t>(HRESULT_FROM_WIN32(error));
}

// The mapping is not the inverse of `errno_from_win32`. EPERM and EACCES both give
// ERROR_ACCESS_DENIED. ERROR_FILE_TOO_LARGE and DIRECTORY_NOT_SUPPORTED are not listed there, so
// they come back as EIO.
uint32_t win32_from_errno(int err) {
  // "An operation is not supported on a directory."; newer than MinGW-w64's headers.
  constexpr uint32_t DIRECTORY_NOT_SUPPORTED = 336;
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EISDIR: return DIRECTORY_NOT_SUPPORTED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ECANCELED: return ERROR_CANCELLED;
    default: return ERROR_GEN_FAILURE;
  }
}

std::string system_message(uint32_t code) {
  // A Win32 error wrapped as an HRESULT is found under its own code.
  uint32_t lookup = HRESULT_FACILITY(code) == FACILITY_WIN32 && (code & 0x80000000u) ? HRESULT_CODE(code) : code;
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text, so the address of `buffer` is passed in
  // place of a buffer. That text must be freed with LocalFree, which the next lines do. Language 0
  // lets the system choose the language.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, lookup, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) {
    char fallback[32];
    // The fallback shows the code as the caller gave it, not the unwrapped `lookup`.
    std::snprintf(fallback, sizeof fallback, "Unknown error 0x%08X", static_cast<unsigned>(code));
    return fallback;
  }
  return utf8_from_wide(text);
}

}  // namespace platform::win32

namespace platform::win32 {

std::wstring quote_argument(std::wstring_view arg) {
  // An empty argument must still be quoted, as "" in quotes; with nothing there it would give no
  // argument at all. Text with no blank, tab, newline, vertical tab or quote passes through
  // unchanged, backslashes included.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(arg);
  }
  // Backslashes are literal unless they precede a quotation mark: then each is doubled, and
  // the mark itself escaped. Those before the closing mark are doubled too.
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Take a\"b as an example: the single backslash before the quote becomes three, and the
      // output is "a\\\"b" in quotes.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace platform::win32

namespace platform::win32 {

namespace {

bool is_drive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

std::filesystem::path path_from_file_uri(std::string_view uri) {
  constexpr std::string_view SCHEME = "file://";
  if (uri.size() < SCHEME.size()) return {};
  for (size_t i = 0; i < SCHEME.size(); ++i) {
    char c = uri[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != SCHEME[i]) return {};
  }
  std::string text;
  for (size_t i = SCHEME.size(); i < uri.size(); ++i) {
    int high = 0;
    int low = 0;
    // A '%' not followed by two hex digits is copied literally, with the characters after it.
    if (uri[i] == '%' && i + 2 < uri.size() && (high = hex_digit(uri[i + 1])) >= 0 &&
        (low = hex_digit(uri[i + 2])) >= 0) {
      text.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      text.push_back(uri[i]);
    }
  }
  std::string_view rest = text;
  // Removing 9 characters drops "localhost" and keeps its slash, so "localhost/C:/a" becomes
  // "/C:/a" and is handled by the next branch.
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  std::string local;
  if (rest.starts_with('/') && is_drive(rest.substr(1))) {
    local = rest.substr(1);
  } else if (is_drive(rest)) {
    local = rest;
  } else if (!rest.empty() && rest.front() != '/') {
    local = "//" + std::string(rest);  // a host: the share's UNC path
  } else {
    return {};
  }
  // Both the drive and the UNC forms are converted to backslashes, so "//server/share/x" becomes
  // \\server\share\x.
  for (char& c : local) {
    if (c == '/') c = '\\';
  }
  return ::path_from_utf8(local);
}

}  // namespace platform::win32
