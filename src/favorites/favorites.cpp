// favorites.txt: reading, checking and writing the favourite folders.
#include "favorites/favorites.h"

#include <optional>

#include "settings/app_data.h"
#include "utils/atomic_file.h"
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

}  // namespace

fs::path favorites_path() { return favorites_path(app_data_dir()); }

fs::path favorites_path(const fs::path& dir) { return dir / "favorites.txt"; }

std::vector<Favorite> parse_favorites(std::string_view text) {
  std::vector<Favorite> out;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A carriage return before the line feed goes with it; trimming removes it anyway.
    if (auto fav = parse_line(line)) out.push_back(std::move(*fav));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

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

std::vector<Favorite> load_favorites(const fs::path& dir) {
  auto bytes = read_whole_file(favorites_path(dir));
  if (!bytes) return {};
  return parse_favorites(*bytes);
}

std::expected<void, std::string> save_favorites(const std::vector<Favorite>& favorites) {
  return save_favorites(app_data_dir(), favorites);
}

std::expected<void, std::string> save_favorites(const fs::path& dir,
                                                const std::vector<Favorite>& favorites) {
  auto text = format_favorites(favorites);
  if (!text) return std::unexpected(text.error());
  return write_app_data_file(favorites_path(dir), *text);
}
