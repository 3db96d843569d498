// favorites.txt: reading, checking and writing the favourite folders.
#include "favorites/favorites.h"

#include <fmt/format.h>

#include <optional>

#include "settings/app_data.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NAME_PREFIX = "name=";
constexpr std::string_view PATH_PREFIX = "path=";

// The rest of the first part, counted from the left, that begins with `prefix`.
std::optional<std::string_view> find_part(std::string_view line, std::string_view prefix) {
  while (true) {
    size_t bar = line.find('|');
    std::string_view part = line.substr(0, bar);
    if (part.starts_with(prefix)) return part.substr(prefix.size());
    if (bar == std::string_view::npos) return std::nullopt;
    line.remove_prefix(bar + 1);
  }
}

std::optional<Favorite> parse_line(std::string_view raw) {
  // A line that is not UTF-8 is skipped alone: the favourites around it still load.
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::string_view line = trim_unicode_space(raw);
  if (line.empty()) return std::nullopt;
  auto name = find_part(line, NAME_PREFIX);
  if (!name) return std::nullopt;
  auto path = find_part(line, PATH_PREFIX);
  if (!path) return std::nullopt;
  return Favorite{std::string(*name), std::string(*path)};
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// The path ends its line, and lines are trimmed when read.
bool ends_with_white_space(std::string_view text) {
  std::string anchored = "x" + std::string(text);
  return trim_unicode_space(anchored).size() != anchored.size();
}

// The favourites of a favorites.txt text and its lines that give none (blank lines left out).
FavoritesFile parse_file(std::string_view text) {
  FavoritesFile out;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A carriage return before the line feed goes with it; trimming removes it anyway.
    if (auto fav = parse_line(line)) {
      out.favorites.push_back(std::move(*fav));
    } else if (!is_valid_utf8(line) || !trim_unicode_space(line).empty()) {
      out.unparsed.emplace_back(line);
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

std::string shown_path(const fs::path& path) { return isolate_path_names(display_path(path)); }

}  // namespace

fs::path favorites_path() { return favorites_path(app_data_dir()); }

fs::path favorites_path(const fs::path& dir) { return dir / "favorites.txt"; }

std::vector<Favorite> parse_favorites(std::string_view text) { return parse_file(text).favorites; }

std::expected<void, std::string> check_favorite(const Favorite& favorite) {
  if (has_line_break(favorite.name)) {
    return std::unexpected("A favourite's name cannot contain a line break.");
  }
  if (has_line_break(favorite.path)) {
    return std::unexpected("A favourite's path cannot contain a line break.");
  }
  // The bar separates the parts of a line: a name holding one reads back cut at it.
  if (favorite.name.find('|') != std::string::npos) {
    return std::unexpected("A favourite's name cannot contain \"|\".");
  }
  if (favorite.path.find('|') != std::string::npos) {
    return std::unexpected("A favourite's path cannot contain \"|\".");
  }
  // The file is read as UTF-8 text, line by line: a line in other bytes is not read back.
  if (!is_valid_utf8(favorite.name)) {
    return std::unexpected("A favourite's name must be valid UTF-8 text.");
  }
  if (!is_valid_utf8(favorite.path)) {
    return std::unexpected("A favourite's path must be valid UTF-8 text.");
  }
  if (ends_with_white_space(favorite.path)) {
    return std::unexpected("A favourite's path cannot end with white space.");
  }
  return {};
}

std::expected<std::string, std::string> format_favorites(const std::vector<Favorite>& favorites) {
  std::string text;
  for (const Favorite& f : favorites) {
    if (auto ok = check_favorite(f); !ok) return std::unexpected(ok.error());
    text.append(NAME_PREFIX).append(f.name).append("|").append(PATH_PREFIX).append(f.path);
    text.push_back('\n');
  }
  return text;
}

std::vector<Favorite> load_favorites() { return load_favorites(app_data_dir()); }

FavoritesFile read_favorites(const fs::path& dir) {
  const fs::path path = favorites_path(dir);
  auto bytes = read_whole_file(path);
  if (bytes) return parse_file(*bytes);
  FavoritesFile out;
  if (bytes.error() == ReadFailure::Unreadable) {
    // The system's own words, where a second read gives them; a folder or a device in its
    // place reads without an error of the system's.
    auto again = read_file_bytes(path);
    out.unreadable = again ? std::string("not a regular file") : again.error();
  }
  return out;
}

std::vector<Favorite> load_favorites(const fs::path& dir) { return read_favorites(dir).favorites; }

std::string favorites_unreadable_text(const fs::path& dir, std::string_view reason) {
  return fmt::format(
      "{} could not be read ({}): its favourites are not shown, and it is kept as favorites.txt.bak "
      "at the next save",
      shown_path(favorites_path(dir)), reason);
}

std::expected<std::optional<std::string>, std::string> save_favorites(const std::vector<Favorite>& favorites) {
  return save_favorites(app_data_dir(), favorites);
}

std::expected<std::optional<std::string>, std::string> save_favorites(const fs::path& dir,
                                                                      const std::vector<Favorite>& favorites) {
  auto text = format_favorites(favorites);
  if (!text) return std::unexpected(text.error());
  const fs::path path = favorites_path(dir);
  FavoritesFile current = read_favorites(dir);
  std::optional<std::string> said;
  if (current.unreadable) {
    auto kept = set_aside_unreadable(path, "favorites.txt");
    if (!kept) return std::unexpected(kept.error() + "; the favourites were not saved");
    said = fmt::format("{} could not be read ({}): it was kept as {}, and a new one holds the favourites shown",
                       shown_path(path), *current.unreadable, isolate_name(utf8_from_path(kept->filename())));
  }
  for (const std::string& line : current.unparsed) text->append(line).push_back('\n');
  if (auto written = write_app_data_file(path, *text); !written) return std::unexpected(written.error());
  return said;
}
