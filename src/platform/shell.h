// Handing items and addresses to the desktop: the default program, the file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Runs `program` (looked up in PATH) with `args`, each passed as one argument as it stands:
// never through a shell. Waits for it to end and gives its exit status, or the error that
// kept it from starting (an errno value). Any thread; blocks while the program runs.
std::expected<int, int> run_program(const std::string& program,
                                    const std::vector<std::string>& args);

// Opens a URL ("file://…", "https://…", "mailto:…") with the desktop's default program
// ("xdg-open" with the URL as its single argument). Blocks until the opener ends; call it from
// a worker thread. The error says why nothing opened ("no program is set up to open it",
// the opener missing), in words for the user.
std::expected<void, std::string> open_url(const std::string& url);

// Opens a file or folder with its default program. Windows' shell gets the path itself (in
// display form, without "\\?\"), as Explorer hands it over; how it would decode a "file:" URL
// of a name in another script is not ours to assume. Elsewhere "xdg-open" gets the path's
// "file://" URL, its bytes percent-encoded. Relative paths are made absolute. Blocks until the
// opener ends; call it from a worker thread. The error says why nothing opened.
std::expected<void, std::string> open_path(const std::filesystem::path& path);

// Asks the desktop's file manager over D-Bus (on Windows the shell) to show the folders
// holding `uris` ("file:" URIs), with those items selected; the items are never opened. False when no file manager answered. Any thread; blocks up to a few seconds.
bool show_items_in_file_manager(const std::vector<std::string>& uris);

}  // namespace platform
