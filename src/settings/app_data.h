// The application-data folder that holds config.txt, favorites.txt and the snapshots.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// "$APPDATA/Zorvilane" when APPDATA is set, else "$XDG_CONFIG_HOME/Zorvilane", else
// "~/.config/Zorvilane" (inside the current directory when none of them is known). Windows
// looks at APPDATA only: without it the folder is inside the current directory. Created with
// its parents on every call; a failure to create it is ignored. Any thread.
std::filesystem::path app_data_dir();

// Replaces `file`, a file of the application-data folder, with `text` (write_file_atomic),
// first creating its folder with any missing parents: a clean-up tool or the user may have
// removed the folder since start-up, and a setting must not be lost for that. A failure names
// the file in the system's words: "Could not write {file}: {reason}". Any thread.
std::expected<void, std::string> write_app_data_file(const std::filesystem::path& file, std::string_view text);

// "{file}.bak", or when that is taken, "{file}.bak.1", ".2", …: where a settings file that
// could not be read is set aside before a new one is written, so that an earlier kept original
// is never replaced. Any thread.
std::filesystem::path free_backup_name(const std::filesystem::path& file);

// Moves `file`, which is there but could not be read as `what` ("config.txt"), to
// `free_backup_name`; the backup's path, or a text naming the file and why it could not be
// kept (nothing must then be written in its place). Any thread.
std::expected<std::filesystem::path, std::string> set_aside_unreadable(const std::filesystem::path& file,
                                                                       std::string_view what);
