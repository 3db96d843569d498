// The favourite folders and their file favorites.txt: one "name=…|path=…" line per favourite.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct Favorite {
  std::string name;  // the label shown in the sidebar; may be empty, need not be unique
  std::string path;  // the folder it opens; not checked for existence

  bool operator==(const Favorite&) const = default;
};

// `dir` (the application-data folder when not given, created when missing) joined with
// "favorites.txt".
std::filesystem::path favorites_path();
std::filesystem::path favorites_path(const std::filesystem::path& dir);

// The favourites a favorites.txt text holds, in file order. Lines are trimmed of Unicode white
// space and split at every "|"; the first part beginning "name=" gives the name and the first
// beginning "path=" the path. A line lacking either, or one that is not UTF-8, is skipped.
std::vector<Favorite> parse_favorites(std::string_view text);

// Nothing when the favourite's line reads back as it was written; otherwise a text for the
// user saying why not: a line break, a "|" or bytes that are not UTF-8 in the name or the path,
// or white space at the path's end.
std::expected<void, std::string> check_favorite(const Favorite& favorite);

// The file text: "name=", the name, "|path=", the path and a line feed for each favourite.
// Refuses the whole list with check_favorite's text when one favourite cannot be written.
std::expected<std::string, std::string> format_favorites(const std::vector<Favorite>& favorites);

// Reads favorites.txt; a missing or unreadable file gives no favourites. Any thread.
std::vector<Favorite> load_favorites();
std::vector<Favorite> load_favorites(const std::filesystem::path& dir);

// Replaces favorites.txt with the list, through a temporary file, creating the settings folder
// first when it is gone. A list that format_favorites refuses is not written at all. A failed
// write names the file. Any thread; it may wait on a locked file, so never on the UI thread.
std::expected<void, std::string> save_favorites(const std::vector<Favorite>& favorites);
std::expected<void, std::string> save_favorites(const std::filesystem::path& dir,
                                                const std::vector<Favorite>& favorites);
