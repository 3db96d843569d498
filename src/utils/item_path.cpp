// Items the user picked, kept as the text of their path.
#include "utils/item_path.h"

#include <algorithm>
#include <cstring>

#include "utils/path_text.h"
#include "utils/paths.h"

ItemPath::ItemPath(const std::filesystem::path& path) : ItemPath(from_text(utf8_from_path(path))) {}

ItemPath ItemPath::from_text(std::string text) {
  // One spelling per path, so that equal texts are equal paths, as `paths_equal` takes them: "/"
  // for "\" on Windows is the same separator, and a repeated one names nothing.
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    char c = is_path_separator(text[in]) ? PATH_SEPARATOR : text[in];
    if (c == PATH_SEPARATOR && out >= 2 && text[out - 1] == PATH_SEPARATOR) continue;
    text[out++] = c;
  }
  // A trailing separator names nothing either, but the one of a root ("/", "C:\") stays.
  while (out > 1 && text[out - 1] == PATH_SEPARATOR && text[out - 2] != ':' && text[out - 2] != PATH_SEPARATOR) --out;
  text.resize(out);
  ItemPath p;
  p.m_text = std::move(text);
  return p;
}

std::filesystem::path ItemPath::path() const { return path_from_utf8(m_text); }

std::string_view ItemPath::name() const {
  size_t cut = m_text.find_last_of(PATH_SEPARATOR);
  return cut == std::string::npos ? std::string_view(m_text) : std::string_view(m_text).substr(cut + 1);
}

std::string_view ItemPath::folder() const {
  size_t cut = m_text.find_last_of(PATH_SEPARATOR);
  if (cut == std::string::npos) return {};
  // The root's separator stays: the folder of "/a" is "/", of "C:\a" is "C:\".
  size_t first = m_text.find_first_of(PATH_SEPARATOR);
  return std::string_view(m_text).substr(0, cut == first ? cut + 1 : cut);
}

std::strong_ordering ItemPath::operator<=>(const ItemPath& other) const {
  // A separator ends a name, so it sorts before every character a name can hold.
  auto rank = [](char c) { return c == PATH_SEPARATOR ? 0 : static_cast<unsigned char>(c) + 1; };
  size_t n = std::min(m_text.size(), other.m_text.size());
  // Equal runs are passed a block at a time: the texts of a deep item and of itself, or of its
  // neighbours in a set, share hundreds of kilobytes.
  constexpr size_t BLOCK = 64;
  size_t i = 0;
  while (i + BLOCK <= n && std::memcmp(m_text.data() + i, other.m_text.data() + i, BLOCK) == 0) i += BLOCK;
  // And a word at a time within a block: the items of one folder share its whole text.
  constexpr size_t WORD = 8;
  while (i + WORD <= n && std::memcmp(m_text.data() + i, other.m_text.data() + i, WORD) == 0) i += WORD;
  for (; i < n; ++i) {
    if (m_text[i] == other.m_text[i]) continue;
    return rank(m_text[i]) <=> rank(other.m_text[i]);
  }
  return m_text.size() <=> other.m_text.size();
}
