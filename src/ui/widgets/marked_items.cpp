// The items a list marks on its rows.
#include "ui/widgets/marked_items.h"

#include <algorithm>
#include <functional>

MarkedItems::MarkedItems(std::vector<ItemPath> items) : m_items(std::move(items)) {
  m_by_name.reserve(m_items.size());
  for (const ItemPath& p : m_items) m_by_name.emplace_back(name_key(p.name()), &p);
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

bool MarkedItems::contains(const ItemPath& item) const { return std::binary_search(m_items.begin(), m_items.end(), item); }

bool MarkedItems::same_as(const std::set<ItemPath>& items) const {
  return m_items.size() == items.size() && std::equal(m_items.begin(), m_items.end(), items.begin());
}

MarkedItemsPtr marked_selection(const std::set<ItemPath>& selection, const MarkedItemsPtr& last) {
  if (last && last->same_as(selection)) return last;
  return std::make_shared<const MarkedItems>(std::vector<ItemPath>(selection.begin(), selection.end()));
}

MarkedItemsPtr marked_cut(const std::vector<std::filesystem::path>& cut, const MarkedItemsPtr& last) {
  std::set<ItemPath> items(cut.begin(), cut.end());
  if (last && last->same_as(items)) return last;
  return std::make_shared<const MarkedItems>(std::vector<ItemPath>(items.begin(), items.end()));
}
