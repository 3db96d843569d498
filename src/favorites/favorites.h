// The favourite folders and their file favorites.txt: one "name=…|path=…" line per favourite.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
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

// What a favorites.txt holds as the program reads it.
struct FavoritesFile {
  std::vector<Favorite> favorites;
  // The lines that give no favourite (blank ones left out), byte for byte: every save keeps
  // them, after the favourites, so that nothing the program cannot read is lost.
  std::vector<std::string> unparsed;
  // Set when a favorites.txt is there but cannot be read (another user's, no permission, not
  // a file): the system's reason. Its favourites are unknown then, and it is never written
  // over (see save_favorites).
  std::optional<std::string> unreadable;
};

// Reads favorites.txt from `dir`; a missing file holds nothing. Any thread.
FavoritesFile read_favorites(const std::filesystem::path& dir);

// The favourites of favorites.txt; a missing or unreadable file gives none. Any thread.
std::vector<Favorite> load_favorites();
std::vector<Favorite> load_favorites(const std::filesystem::path& dir);

// What the window says of a favorites.txt that is there but could not be read at start-up,
// naming the file and the reason.
std::string favorites_unreadable_text(const std::filesystem::path& dir, std::string_view reason);

// Replaces favorites.txt with the list, through a temporary file, creating the settings folder
// first when it is gone. A list that format_favorites refuses is not written at all. The file
// is read again first: its lines that give no favourite are written again after the list, and
// a favorites.txt that is there but cannot be read is first set aside as favorites.txt.bak
// (".bak.1" and so on when that is taken); when that fails nothing is written and the error
// says so. The value is nothing, or, when the file was set aside, a text for the user naming
// the file and where it went. A failed write names the file. Any thread; it may wait on a
// locked file, so never on the UI thread.
std::expected<std::optional<std::string>, std::string> save_favorites(const std::vector<Favorite>& favorites);
std::expected<std::optional<std::string>, std::string> save_favorites(const std::filesystem::path& dir,
                                                                      const std::vector<Favorite>& favorites);
