// The autostart desktop entry, its Exec= quoting, and the Windows Run value as pure functions.
#include "settings/autostart.h"

#include <system_error>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/utf8.h"

#ifdef _WIN32
#include "platform/windows/registry.h"
#include "platform/windows/win32_text.h"
#endif

namespace fs = std::filesystem;

namespace {

// Code points of valid UTF-8 text.
std::vector<uint32_t> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto lead = static_cast<uint8_t>(s[i]);
    // The length comes from the lead byte alone; the input is taken as valid, so continuation
    // bytes are not checked.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Low byte first, as UTF-16LE wants.
void push_utf16le(std::vector<uint8_t>& out, uint32_t unit) {
  out.push_back(static_cast<uint8_t>(unit & 0xFF));
  out.push_back(static_cast<uint8_t>(unit >> 8));
}

bool has_control_character(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    // The C0 controls and DEL; bytes from 0x80 up, which are parts of multi-byte characters, pass.
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

namespace win {

std::string run_key_value(std::string_view exe_path) {
  // The quotation marks keep a path with spaces as one argument: C:\Tools\z.exe becomes
  // "C:\Tools\z.exe" --minimized.
  return "\"" + std::string(exe_path) + "\" --minimized";
}

std::vector<uint8_t> run_key_value_data(std::string_view exe_path) {
  std::vector<uint8_t> out;
  // The text goes through lossy_utf8 before code_points, which takes its input as valid UTF-8.
  for (uint32_t cp : code_points(lossy_utf8(run_key_value(exe_path)))) {
    // Past U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      push_utf16le(out, 0xD800 + (cp >> 10));
      push_utf16le(out, 0xDC00 + (cp & 0x3FF));
    } else {
      push_utf16le(out, cp);
    }
  }
  // The terminating zero is two zero bytes, counted in the data's size.
  push_utf16le(out, 0);
  return out;
}

}  // namespace win

std::string desktop_exec_quote(std::string_view arg) {
  // Inside double quotes the Exec rules want '"', '`', '$' and '\' preceded by a backslash, and
  // "%" doubled so it is not read as a field code. The key's value is then read with the
  // string escapes first, so every backslash of that result is written twice.
  std::string quoted = "\"";
  for (char c : arg) {
    // Both passes on a\b$%c: it is first quoted as "a\\b\$%%c", then each backslash doubles,
    // giving "a\\\\b\\$%%c".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::expected<std::string, std::string> autostart_desktop_entry(std::string_view exe_path) {
  // A newline is a control character, and it would end the Exec= line and start a new key.
  if (!is_valid_utf8(exe_path) || has_control_character(exe_path)) {
    return std::unexpected(
        "The program's path cannot be written to an autostart entry: it is not plain UTF-8 "
        "text.");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zorvilane\n"
         "Exec=" +
         desktop_exec_quote(exe_path) + " --minimized\n";
}

std::optional<fs::path> autostart_entry_path() {
  fs::path base;
  // An empty XDG_CONFIG_HOME counts as unset and falls through to HOME.
  if (auto xdg = platform::get_env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    base = path_from_utf8(*xdg);
  } else if (auto home = platform::home_dir(); !home.empty()) {
    base = home / ".config";
  } else {
    return std::nullopt;
  }
  return base / "autostart" / "zorvilane.desktop";
}

#ifdef _WIN32

std::expected<void, std::string> set_autostart(bool enable) {
  // The system's own text and code of a Win32 failure.
  auto failure = [](std::string_view what, uint32_t error) {
    // The Win32 code is wrapped in an FsError so that its message() ends the failure text.
    platform::FsError failed{platform::win32::errno_from_win32(error), false, error};
    return std::unexpected(std::string(what) + failed.message());
  };
  if (!enable) {
    auto deleted = platform::win32::delete_user_value(win::RUN_KEY, win::RUN_VALUE_NAME);
    if (!deleted) return failure("Could not remove the autostart value: ", deleted.error());
    return {};
  }
  auto exe = platform::executable_path();
  if (!exe) return std::unexpected("The program's own path is unknown.");
  auto written = platform::win32::write_user_string(win::RUN_KEY, win::RUN_VALUE_NAME,
                                                    win::run_key_value_data(utf8_from_path(*exe)));
  if (!written) return failure("Could not write the autostart value: ", written.error());
  return {};
}

#else

std::expected<void, std::string> set_autostart(bool enable) {
  auto entry = autostart_entry_path();
  if (!entry) return std::unexpected("The autostart folder is unknown: neither XDG_CONFIG_HOME nor HOME is set.");
  // Disabling needs no executable, so an empty path is passed, and autostart can be turned off
  // even when the program's own path is unknown.
  if (!enable) return set_autostart(false, *entry, fs::path());
  auto exe = platform::executable_path();
  if (!exe) return std::unexpected("The program's own path is unknown.");
  return set_autostart(true, *entry, *exe);
}

#endif

std::expected<void, std::string> set_autostart(bool enable, const fs::path& entry_file,
                                               const fs::path& exe_path) {
  std::error_code ec;
  if (!enable) {
    // fs::remove reports no error for an entry that is not there, so disabling twice succeeds.
    fs::remove(entry_file, ec);
    if (ec) return std::unexpected("Could not remove the autostart entry: " + ec.message());
    return {};
  }
  // The text is built and checked before the folder is made, so a refused path changes nothing on
  // disk.
  auto text = autostart_desktop_entry(utf8_from_path(exe_path));
  if (!text) return std::unexpected(text.error());
  // write_file_atomic needs an existing folder; a folder that is already there is no error.
  fs::create_directories(entry_file.parent_path(), ec);
  if (ec) return std::unexpected("Could not create the autostart folder: " + ec.message());
  return write_file_atomic(entry_file, *text);
}
