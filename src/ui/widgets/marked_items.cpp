// The items a list marks on its rows.
#include "ui/widgets/marked_items.h"

#include <algorithm>
#include <functional>

MarkedItems::MarkedItems(ItemSelection items) : m_all(std::move(items)) {
  m_by_name.reserve(m_all.by_text().size());
  for (const ItemPath& p : m_all.by_text()) m_by_name.emplace_back(name_key(p.name()), &p);
  // Sorting by the name's hash puts the items that share a last name side by side, so first_named
  // can binary-search to the first of them and any_named walks only that run, comparing the real
  // name because two names can share a hash.
  std::sort(m_by_name.begin(), m_by_name.end());
}

uint64_t MarkedItems::name_key(std::string_view name) { return std::hash<std::string_view>{}(name); }

std::vector<std::pair<uint64_t, const ItemPath*>>::const_iterator MarkedItems::first_named(std::string_view name) const {
  return std::lower_bound(m_by_name.begin(), m_by_name.end(), name_key(name),
                          [](const auto& entry, uint64_t key) { return entry.first < key; });
}

bool MarkedItems::holds_name(std::string_view name) const {
  return any_named(name, [](const ItemPath&) { return true; });
}

MarkedItemsPtr marked_items(const ItemSelection& items, const MarkedItemsPtr& last) {
  // When the marks are the same stored items, the earlier object is reused and nothing is copied
  // or sorted again.
  if (last && last->same_as(items)) return last;
  return std::make_shared<const MarkedItems>(items);
}
