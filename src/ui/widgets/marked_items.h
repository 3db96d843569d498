// The items a list marks on its rows (the selection, the cut items), taken out of the state once
// per change of them, not once per render.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "file_ops/item_selection.h"
#include "utils/item_path.h"

class MarkedItems {
 public:
  explicit MarkedItems(ItemSelection items);

  bool empty() const { return m_all.empty(); }
  bool contains(const ItemPath& item) const { return m_all.contains(item); }
  // Whether entry `entry` of `node` is marked by number: a row of the shown folder or of a
  // detail list is told so without a path's text.
  bool picks_entry(const DirNode* node, size_t entry) const { return m_all.picks_entry(node, entry); }
  // Whether the marks are these items, held the same way.
  bool same_as(const ItemSelection& items) const { return m_all.same_storage(items); }
  bool same_as(const MarkedItems& other) const { return m_all.same_storage(other.m_all); }
  // False when no item marked by its text has this last name: a row of another name is not
  // marked so, which is told without building its path's text (in a deep folder each costs the
  // folder's depth). Rows marked by number are asked with `picks_entry`.
  bool holds_name(std::string_view name) const;
  // Whether `is_it` holds for one of the items marked by text with this last name; only those
  // are asked.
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

  ItemSelection m_all;
  // The items held by text, by the hash of the last name (pointing into `m_all`).
  std::vector<std::pair<uint64_t, const ItemPath*>> m_by_name;
};

using MarkedItemsPtr = std::shared_ptr<const MarkedItems>;

// The marks of `items` (the selection, or the cut): `last` again while it holds the same items,
// so that a render after a sort, a scroll or a copy costs a comparison rather than a copy. UI
// thread.
MarkedItemsPtr marked_items(const ItemSelection& items, const MarkedItemsPtr& last);
