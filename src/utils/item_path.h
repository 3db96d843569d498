// A file or folder the user picked, kept as the program's text of its path: what the selection
// and the row clicks hold, so that a path 100,000 folders deep costs a copy of its text, never a
// path object that splits it into a part per folder.
#pragma once

#include <compare>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

class ItemPath {
 public:
  ItemPath() = default;
  // From a path, by its text (`utf8_from_path`): no name of it is split off.
  ItemPath(const std::filesystem::path& path);  // implicit: a path stands for its item
  // From the program's text of a path, as `utf8_from_path` and `place_text` give it.
  static ItemPath from_text(std::string text);

  // The text, its separators as this platform writes them, none repeated after the first two
  // (which start a network or extended-length path on Windows) and none trailing but a root's.
  const std::string& text() const { return m_text; }
  // The path object, for what reaches the file system: costs a part per folder of the path.
  std::filesystem::path path() const;
  // The last name: the text after the last separator, empty after a trailing one.
  std::string_view name() const;
  // The text before the last separator (the root's own separator kept): the folder that holds
  // the item, as a text of the same form.
  std::string_view folder() const;

  bool operator==(const ItemPath&) const = default;
  // Name by name, as paths order: a name goes before every longer name that starts with it, so a
  // set of items lists them in the order a set of their paths does.
  std::strong_ordering operator<=>(const ItemPath& other) const;
  friend bool operator==(const ItemPath& a, const std::filesystem::path& b) { return a == ItemPath(b); }
  friend std::ostream& operator<<(std::ostream& out, const ItemPath& p) { return out << p.m_text; }

 private:
  std::string m_text;
};
