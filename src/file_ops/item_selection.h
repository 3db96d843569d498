// The items the user picked (the Files tab's selection, the clipboard, a delete confirmation):
// rows of a folder the size tree holds are kept as that folder's node and the numbers of its
// entries, anything else as the text of its path. A range of 200,000 rows then costs a bit per
// row, and the text of each path is made only where it is needed: on the worker that acts on
// them, or for the few a dialog names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scan/dir_node.h"
#include "utils/item_path.h"

class ItemSelection {
 public:
  ItemSelection() = default;
  ItemSelection(std::initializer_list<ItemPath> items);
  ItemSelection(std::initializer_list<std::filesystem::path> items);
  ItemSelection(const std::vector<std::filesystem::path>& items);  // NOLINT: a list of paths is a selection
  ItemSelection(const std::set<ItemPath>& items);                  // NOLINT: so is a set of items

  bool empty() const { return m_count == 0; }
  size_t size() const { return m_count; }
  void clear();

  // Whether the item is picked. An item of a folder held by entry is looked for by its name
  // among that folder's entries.
  bool contains(const ItemPath& item) const;
  // Whether entry `entry` of `node` (its subfolders first, then its files) is picked by number:
  // what the lists ask per drawn row, without a path's text.
  bool picks_entry(const DirNode* node, size_t entry) const;
  // Adds the item; false when it was picked already.
  bool insert(const ItemPath& item);
  // Takes the item out; the number taken (0 or 1).
  size_t erase(const ItemPath& item);
  // Picks the entries `entries` of `node`. `owner` keeps the node alive as long as the selection
  // holds it. The folder's path text is not made: in a deep tree a range over many folders
  // would cost each one's depth.
  void insert_entries(std::shared_ptr<const void> owner, const DirNode& node, const std::vector<size_t>& entries);

  // The first `n` items in path order (the order a set of their paths has), with their texts.
  // The folders held by number are put in order by their places, so only the `n` texts are
  // made, whatever the depth and the number of folders.
  std::vector<ItemPath> first(size_t n) const;
  // `first(n)`, and the roots of the trees whose folders hold entries picked by number, each
  // once: what a delete's check and its confirmation need, from one map of the held folders'
  // places.
  struct FirstAndRoots {
    std::vector<ItemPath> first;
    std::vector<const FolderPlace*> roots;
  };
  FirstAndRoots first_and_roots(size_t n) const;
  // Every item in path order. Costs a text per item: for workers and the few that need them all.
  std::vector<ItemPath> items() const;
  std::vector<std::filesystem::path> paths() const;
  std::set<ItemPath> as_set() const;
  // The paths of the folders whose entries are held by number, but for one below another of
  // them, and the items held by text: what covers every picked item from above, for telling
  // which held trees an operation touches. Texts, not path objects: a path object of a folder
  // 100,000 levels deep splits into as many names, each of them allocated.
  std::vector<std::string> covering_paths() const;

  // The same items, whatever way each is held. Costs a text per item when the two hold them
  // differently.
  bool operator==(const ItemSelection& other) const;
  // Whether the two hold their items the same way (the same folders' entries, the same texts):
  // a cheap test for a copy that has not changed.
  bool same_storage(const ItemSelection& other) const;

  // The items held by text, in path order.
  const std::set<ItemPath>& by_text() const { return m_items; }

  // Entries of one folder node, picked by number.
  struct FolderPicks {
    std::shared_ptr<const void> owner;
    const DirNode* node = nullptr;
    std::vector<bool> picked;  // one per entry: the subfolders, then the files
    size_t count = 0;

    // The folder's path text, in the spelling `ItemPath` gives: costs the folder's depth.
    std::string folder_text() const;
    // Whether the folder's path text is `text`, read off the folder's places without making it.
    bool folder_is(std::string_view text) const;
  };
  using FolderPicksPtr = std::shared_ptr<FolderPicks>;
  const std::map<const DirNode*, FolderPicksPtr>& by_entry() const { return m_folders; }
  // The folders held by number that no other of them holds: a range over every level of a deep
  // chain is covered by its top one. Costs the folders' places up to where their ways meet.
  std::vector<const FolderPicks*> topmost_folders() const;

  // The name of entry `entry` of `node` as stored, and the number of the entry named `name`.
  static std::string_view entry_name(const DirNode& node, size_t entry);
  static std::optional<size_t> entry_named(const DirNode& node, std::string_view name);
  static size_t entry_count(const DirNode& node) { return node.children.size() + node.files.size(); }

 private:
  FirstAndRoots first_and_maybe_roots(size_t n, bool roots) const;
  // The folder held by number that `item` would be an entry of, with its entry's number.
  std::optional<std::pair<const FolderPicks*, size_t>> held_entry(const ItemPath& item) const;
  FolderPicks& writable(const DirNode* node);

  std::set<ItemPath> m_items;
  // Shared between copies and copied on a change: a copy for the clipboard or a dialog costs a
  // pointer per folder.
  std::map<const DirNode*, FolderPicksPtr> m_folders;
  size_t m_count = 0;
};

inline std::ostream& operator<<(std::ostream& out, const ItemSelection& s) {
  out << "{";
  for (const ItemPath& p : s.first(20)) out << " " << p;
  return out << (s.size() > 20 ? " ... }" : " }");
}
