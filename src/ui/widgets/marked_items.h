// The items a list marks on its rows (the selection, the cut items), taken out of the state once
// per change of them, not once per render.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/item_path.h"

class MarkedItems {
 public:
  // `items` in their set's order.
  explicit MarkedItems(std::vector<ItemPath> items);

  bool empty() const { return m_items.empty(); }
  bool contains(const ItemPath& item) const;
  // Whether the marks are these items.
  bool same_as(const std::set<ItemPath>& items) const;
  bool same_as(const MarkedItems& other) const { return m_items == other.m_items; }
  // False when no marked item has this last name: a row of another name is not marked, which is
  // told without building its path's text (in a deep folder each costs the folder's depth).
  bool holds_name(std::string_view name) const;
  // Whether `is_it` holds for one of the marked items of this last name; only those are asked.
  template <class Pred>
  bool any_named(std::string_view name, Pred is_it) const {
    const uint64_t key = name_key(name);
    for (auto it = first_named(name); it != m_by_name.end() && it->first == key; ++it) {
      if (it->second->name() == name && is_it(*it->second)) return true;
    }
    return false;
  }

 private:
  static uint64_t name_key(std::string_view name);
  std::vector<std::pair<uint64_t, const ItemPath*>>::const_iterator first_named(std::string_view name) const;

  // Two blocks, not a node per item: a selection of many thousand is taken in one go.
  std::vector<ItemPath> m_items;                              // in the set's order
  std::vector<std::pair<uint64_t, const ItemPath*>> m_by_name;  // by the hash of the last name
};

using MarkedItemsPtr = std::shared_ptr<const MarkedItems>;

// The selection's marks: `last` again while it holds the same items, so that a render after a
// sort, a scroll or a copy costs a comparison rather than a copy. UI thread.
MarkedItemsPtr marked_selection(const std::set<ItemPath>& selection, const MarkedItemsPtr& last);

// The marks of a cut's items. `last` again while it holds the same items.
MarkedItemsPtr marked_cut(const std::vector<std::filesystem::path>& cut, const MarkedItemsPtr& last);
