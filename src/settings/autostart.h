// Starting the program minimised at logon: the Linux autostart entry and the Windows Run value.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Where the Windows layer keeps the autostart value, under HKEY_CURRENT_USER.
inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view RUN_VALUE_NAME = "Zorvilane";

// The Run value's text: the executable's path in quotation marks, a space and "--minimized".
std::string run_key_value(std::string_view exe_path);

// The REG_SZ data of the Run value: run_key_value as UTF-16LE with its terminating zero, which
// the stored byte count includes. Bytes of the path that are not valid UTF-8 become U+FFFD.
std::vector<uint8_t> run_key_value_data(std::string_view exe_path);

}  // namespace win

// One argument of a desktop entry's Exec= value: always in double quotes, with the quoting
// rules' backslash escapes, "%" doubled, then the string-value escape of each backslash.
std::string desktop_exec_quote(std::string_view arg);

// The text of the autostart desktop entry that starts `exe_path` with "--minimized". Refused
// when the path is not valid UTF-8 or holds a control character, which an Exec= line cannot
// carry.
std::expected<std::string, std::string> autostart_desktop_entry(std::string_view exe_path);

// $XDG_CONFIG_HOME/autostart/zorvilane.desktop, else ~/.config/autostart/zorvilane.desktop;
// nothing when neither folder is known.
std::optional<std::filesystem::path> autostart_entry_path();

// Writes (enable) the autostart entry for the running program, or removes it (an absent entry
// is no error); on Windows the Run value (RUN_KEY, RUN_VALUE_NAME) instead of the desktop
// entry. A failure comes back as a text for the user; the caller must not show autostart as
// on after a failed write. Any thread.
std::expected<void, std::string> set_autostart(bool enable);
// The same with the entry file and the executable given.
std::expected<void, std::string> set_autostart(bool enable, const std::filesystem::path& entry_file,
                                               const std::filesystem::path& exe_path);
