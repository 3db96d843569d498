// Path rules of the Windows layer, kept as pure functions so they are tested on every platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Without a leading "\\?\" (only when the text is longer than 3 bytes), "/" turned into "\";
// the rest of the path's bytes kept as they are (an unpaired surrogate too), so that the form
// still leads to the item.
std::string display_form(std::string_view utf8_path);

// `display_form` as text for the user (`bytes_as_text`).
std::string display_path(std::string_view utf8_path);

// Trimmed; a bare drive letter with colon ("d:") gains its backslash.
std::string normalize_root_path(std::string_view text);

// A folder the user typed or chose, as the program keeps it: in `display_form` ("/" turned into
// "\", no "\\?\"), its drive letter upper case, and a drive without its backslash taken from
// the drive's root ("c:" gives "C:\", "C:foo" gives "C:\foo"). Windows itself would read "C:foo"
// as relative to the current folder on that drive, which this process keeps unseen and which
// is never what the user meant; and one folder must have one text, the one the drive list,
// the crumbs and the tree cache's keys use. Not trimmed.
std::string normalize_typed_path(std::string_view utf8_path);

// The components of a Windows path text: first what leads in ("\\?\" for the extended-length
// form, "\\.\" for a device, "\\" for a share), then a drive ("C:") and "\" when the path is
// rooted, then each name. "/" and "\" both separate, except after "\\?\" where only "\" does.
// Repeated and trailing separators and "." components after the first are dropped. Names are
// views into `path`; the lead-ins and "\" are views of constant text, so "C:/" and "C:\" give
// the same components.
std::vector<std::string_view> path_components(std::string_view path);

// Whether a component of `path_components` is a lead-in, a drive or the root rather than a name.
bool is_root_component(std::string_view component);

// The "file:" URL of an absolute Windows path: "C:\a b\c" gives "file:///C:/a%20b/c", a share
// "\\srv\share\x" gives "file://srv/share/x"; the "\\?\" prefix is dropped, separators become
// "/" and every byte but the unreserved ones (and the drive's colon) is percent-encoded.
std::string file_url(std::string_view utf8_path);

// Component-wise equality: "/" and "\" both separate, repeated and trailing separators and
// "." components after the first do not count, the prefix kind matters, case matters.
bool paths_equal(std::string_view a, std::string_view b);

// Paths from this many characters on get the extended-length form: the least limit of the
// system's calls is CreateDirectoryW's 248 (MAX_PATH less room for a short name), its
// terminating null included, and a few characters spare cover a name joined on later.
inline constexpr size_t EXTENDED_LENGTH_FROM = 240;

// The form in which a full path reaches the system's calls past MAX_PATH: a path of
// EXTENDED_LENGTH_FROM characters or more, drive-absolute ("C:\a" gives "\\?\C:\a") or on a share
// ("\\srv\share\a" gives "\\?\UNC\srv\share\a"), with "/" turned into "\", repeated separators and
// "." dropped and ".." taken back (never above the drive's root or the share), since the
// system does that for the plain form only. Anything else comes back as it was: a shorter
// path, one already in the "\\?\" or device ("\\.\") form, and a relative one ("a\b", "\a",
// "C:a"), which only the system can resolve against its current folders.
std::wstring extended_length_form(std::wstring_view path);

// The shell's Open and Show in folder take a path only in its plain form, and only shorter than
// MAX_PATH (260 UTF-16 units with the terminating null), whatever the system allows elsewhere.
inline constexpr size_t SHELL_PATH_LIMIT = 260;

// Why the shell cannot be handed a path of `utf16_units` units: its length, said with the limit;
// nothing for a path it takes.
std::optional<std::string> shell_length_refusal(size_t utf16_units);

}  // namespace win
