// Picked items, held by folder entry or by text.
#include "file_ops/item_selection.h"

#include <algorithm>

#include "utils/paths.h"

namespace {

ItemPath entry_item(const ItemSelection::FolderPicks& f, size_t entry) {
  std::string text = f.folder;
  append_path_component(text, ItemSelection::entry_name(*f.node, entry));
  return ItemPath::from_text(std::move(text));
}

// The picked entries of `f` with the `n` first names (all when `n` is none), in name order:
// within one folder, path order is the order of the names' bytes.
std::vector<size_t> first_entries(const ItemSelection::FolderPicks& f, std::optional<size_t> n) {
  std::vector<size_t> entries;
  entries.reserve(f.count);
  for (size_t e = 0; e < f.picked.size(); ++e) {
    if (f.picked[e]) entries.push_back(e);
  }
  auto by_name = [&](size_t a, size_t b) {
    return ItemSelection::entry_name(*f.node, a) < ItemSelection::entry_name(*f.node, b);
  };
  if (n && *n < entries.size()) {
    std::partial_sort(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(*n), entries.end(), by_name);
    entries.resize(*n);
  } else {
    std::sort(entries.begin(), entries.end(), by_name);
  }
  return entries;
}

}  // namespace

ItemSelection::ItemSelection(std::initializer_list<ItemPath> items) {
  for (const ItemPath& p : items) insert(p);
}

ItemSelection::ItemSelection(std::initializer_list<std::filesystem::path> items) {
  for (const auto& p : items) insert(ItemPath(p));
}

ItemSelection::ItemSelection(const std::vector<std::filesystem::path>& items) {
  for (const auto& p : items) insert(ItemPath(p));
}

ItemSelection::ItemSelection(const std::set<ItemPath>& items) : m_items(items), m_count(items.size()) {}

void ItemSelection::clear() {
  m_items.clear();
  m_folders.clear();
  m_count = 0;
}

std::string_view ItemSelection::entry_name(const DirNode& node, size_t entry) {
  if (entry < node.children.size()) return node.children[entry]->raw_name();
  return node.files[entry - node.children.size()].raw_name;
}

std::optional<size_t> ItemSelection::entry_named(const DirNode& node, std::string_view name) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (node.children[i]->raw_name() == name) return i;
  }
  for (size_t i = 0; i < node.files.size(); ++i) {
    if (node.files[i].raw_name == name) return node.children.size() + i;
  }
  return std::nullopt;
}

std::optional<std::pair<const ItemSelection::FolderPicks*, size_t>> ItemSelection::held_entry(const ItemPath& item) const {
  if (m_folders.empty()) return std::nullopt;
  std::string_view folder = item.folder();
  for (const auto& [node, f] : m_folders) {
    if (f->folder != folder) continue;
    auto entry = entry_named(*node, item.name());
    if (entry && f->picked[*entry]) return std::pair{f.get(), *entry};
  }
  return std::nullopt;
}

bool ItemSelection::contains(const ItemPath& item) const { return m_items.contains(item) || held_entry(item).has_value(); }

bool ItemSelection::picks_entry(const DirNode* node, size_t entry) const {
  auto it = m_folders.find(node);
  return it != m_folders.end() && entry < it->second->picked.size() && it->second->picked[entry];
}

bool ItemSelection::insert(const ItemPath& item) {
  if (contains(item)) return false;
  m_items.insert(item);
  m_count += 1;
  return true;
}

ItemSelection::FolderPicks& ItemSelection::writable(const DirNode* node) {
  FolderPicksPtr& slot = m_folders.at(node);
  // Copies share their folders: the one changed is copied first.
  if (slot.use_count() > 1) slot = std::make_shared<FolderPicks>(*slot);
  return *slot;
}

size_t ItemSelection::erase(const ItemPath& item) {
  if (m_items.erase(item) != 0) {
    m_count -= 1;
    return 1;
  }
  auto held = held_entry(item);
  if (!held) return 0;
  const DirNode* node = held->first->node;
  FolderPicks& f = writable(node);
  f.picked[held->second] = false;
  f.count -= 1;
  m_count -= 1;
  if (f.count == 0) m_folders.erase(node);
  return 1;
}

void ItemSelection::insert_entries(std::shared_ptr<const void> owner, const DirNode& node, std::string folder,
                                   const std::vector<size_t>& entries) {
  if (entries.empty()) return;
  if (!m_folders.contains(&node)) {
    auto fresh = std::make_shared<FolderPicks>();
    fresh->owner = std::move(owner);
    fresh->node = &node;
    fresh->folder = std::move(folder);
    fresh->picked.assign(entry_count(node), false);
    m_folders.emplace(&node, std::move(fresh));
  }
  FolderPicks& f = writable(&node);
  for (size_t e : entries) {
    if (e >= f.picked.size() || f.picked[e]) continue;
    f.picked[e] = true;
    f.count += 1;
    m_count += 1;
  }
  // An item held by text that is now held by number too is held once.
  for (auto it = m_items.begin(); it != m_items.end();) {
    auto entry = it->folder() == f.folder ? entry_named(node, it->name()) : std::nullopt;
    if (entry && f.picked[*entry]) {
      it = m_items.erase(it);
      m_count -= 1;
    } else {
      ++it;
    }
  }
}

std::vector<ItemPath> ItemSelection::first(size_t n) const {
  std::vector<ItemPath> out;
  for (auto it = m_items.begin(); it != m_items.end() && out.size() < n; ++it) out.push_back(*it);
  for (const auto& [node, f] : m_folders) {
    for (size_t e : first_entries(*f, n)) out.push_back(entry_item(*f, e));
  }
  std::sort(out.begin(), out.end());
  if (out.size() > n) out.resize(n);
  return out;
}

std::vector<ItemPath> ItemSelection::items() const {
  std::vector<ItemPath> out(m_items.begin(), m_items.end());
  out.reserve(m_count);
  for (const auto& [node, f] : m_folders) {
    for (size_t e : first_entries(*f, std::nullopt)) out.push_back(entry_item(*f, e));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::filesystem::path> ItemSelection::paths() const {
  std::vector<std::filesystem::path> out;
  out.reserve(m_count);
  for (const ItemPath& p : items()) out.push_back(p.path());
  return out;
}

std::set<ItemPath> ItemSelection::as_set() const {
  auto all = items();
  return {all.begin(), all.end()};
}

std::vector<std::filesystem::path> ItemSelection::covering_paths() const {
  std::vector<std::filesystem::path> out;
  for (const auto& [node, f] : m_folders) out.push_back(path_from_utf8(f->folder));
  for (const ItemPath& p : m_items) out.push_back(p.path());
  return out;
}

bool ItemSelection::same_storage(const ItemSelection& other) const {
  if (m_count != other.m_count || m_items != other.m_items || m_folders.size() != other.m_folders.size()) return false;
  return std::equal(m_folders.begin(), m_folders.end(), other.m_folders.begin(), [](const auto& a, const auto& b) {
    return a.first == b.first && (a.second == b.second || a.second->picked == b.second->picked);
  });
}

bool ItemSelection::operator==(const ItemSelection& other) const {
  if (same_storage(other)) return true;
  return m_count == other.m_count && items() == other.items();
}
