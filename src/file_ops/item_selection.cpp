// Picked items, held by folder entry or by text.
#include "file_ops/item_selection.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <cstdint>
#include <utility>

#include "utils/paths.h"

namespace {

using Picks = ItemSelection::FolderPicks;

ItemPath entry_item(const std::string& folder, const DirNode& node, size_t entry) {
  std::string text = folder;
  append_path_component(text, ItemSelection::entry_name(node, entry));
  return ItemPath::from_text(std::move(text));
}

// Numbers of places by their address: open addressing in one array, since a deep tree's ways
// add a place per level and a node per entry would cost an allocation each.
class PlaceIndex {
 public:
  static constexpr size_t NONE = SIZE_MAX;

  // The number of `place`, or `fresh` (then given to it) when it has none yet; whether it was.
  // Room for `n` places without growing: a table grown from small by doubling moves every
  // place it holds at each step.
  void reserve(size_t n) {
    size_t slots = 64;
    while (slots < 2 * (n + 1)) slots *= 2;
    if (slots > m_slots.size()) grow_to(slots);
  }

  std::pair<size_t, bool> find_or_add(const FolderPlace* place, size_t fresh) {
    if (2 * (m_count + 1) > m_slots.size()) grow();
    size_t mask = m_slots.size() - 1;
    for (size_t i = slot_of(place, mask);; i = (i + 1) & mask) {
      Slot& slot = m_slots[i];
      if (slot.place == place) return {slot.number, false};
      if (slot.place == nullptr) {
        slot = {place, fresh};
        m_count += 1;
        return {fresh, true};
      }
    }
  }

 private:
  struct Slot {
    const FolderPlace* place = nullptr;
    size_t number = NONE;
  };

  static size_t slot_of(const FolderPlace* place, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(place) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
  }

  void grow() { grow_to(std::max<size_t>(64, m_slots.size() * 2)); }

  void grow_to(size_t slots) {
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
    size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.place == nullptr) continue;
      size_t i = slot_of(slot.place, mask);
      while (m_slots[i].place != nullptr) i = (i + 1) & mask;
      m_slots[i] = slot;
    }
  }

  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

// The places of the folders held by number and of every folder above them, each once. The
// ways up from many folders of one deep tree share their upper parts: this costs the places up
// to where the ways meet, where a path text per folder would cost each one's whole depth. Path
// order and what holds what are read off it without a text.
class HeldPlaces {
 public:
  static constexpr size_t NONE = SIZE_MAX;

  explicit HeldPlaces(const std::map<const DirNode*, ItemSelection::FolderPicksPtr>& folders) {
    m_held.reserve(folders.size());
    // Every held folder has a place of its own, and most ways up meet soon above them.
    m_places.reserve(folders.size() + 1);
    m_index.reserve(folders.size() + 1);
    // The ways up are walked a step each in turn, and one ends where it meets a place known.
    // Once a single way is left and every other one has ended in a place known, that way holds
    // them all, so nothing held lies above it and the folders above it would only lead to it.
    // A way that ends at a root leaves no such proof: the last way then goes on to its root or
    // to a place known. Many deep folders of one tree cost their places up to where their ways
    // meet, never the whole depth above.
    struct Way {
      const FolderPlace* next;
      size_t below;
    };
    std::vector<Way> ways;
    for (const auto& [node, picks] : folders) {
      auto [at, fresh] = place_number(&node->place());
      m_held.push_back({picks.get(), m_places[at].first_held});
      m_places[at].first_held = m_held.size() - 1;
      if (fresh) ways.push_back({node->place().parent(), at});
    }
    while (ways.size() > 1 || (ways.size() == 1 && !m_tops.empty())) {
      std::erase_if(ways, [&](Way& way) {
        if (way.next == nullptr) {
          m_tops.push_back(way.below);
          return true;
        }
        auto [at, fresh] = place_number(way.next);
        m_places[way.below].next_sibling = m_places[at].first_child;
        m_places[at].first_child = way.below;
        way = {way.next->parent(), at};
        return !fresh;
      });
    }
    for (const Way& way : ways) m_tops.push_back(way.below);
  }

  // The roots of the trees the held folders belong to, each once. Walks up from where the
  // ways ended: costs the depth of the topmost held folders.
  std::vector<const FolderPlace*> roots() const {
    std::vector<const FolderPlace*> out;
    for (size_t top : m_tops) {
      const FolderPlace* p = &root_place(*m_places[top].place);
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
  }

  // The held folders that no other held folder is above.
  std::vector<const Picks*> topmost() const {
    std::vector<const Picks*> out;
    std::vector<size_t> todo(m_tops.begin(), m_tops.end());
    while (!todo.empty()) {
      const Place& at = m_places[todo.back()];
      todo.pop_back();
      if (at.first_held != NONE) {
        for (size_t h = at.first_held; h != NONE; h = m_held[h].next) out.push_back(m_held[h].picks);
        continue;
      }
      for (size_t c = at.first_child; c != NONE; c = m_places[c].next_sibling) todo.push_back(c);
    }
    return out;
  }

  // Calls `emit(picks, entry)` for the picked entries below each top (where the ways up ended)
  // in path order, at most `limit` per top, top by top (tops in no order: their texts decide).
  template <class Emit>
  void each_in_order(std::optional<size_t> limit, Emit emit) const {
    // What a folder lists in path order: its picked entries and the ways down to held folders
    // below it, by name; an entry goes before what lies below the subfolder of its name. The
    // steps of every open folder share one buffer: a chain of 100,000 open folders makes no
    // allocation per folder.
    struct Step {
      std::string_view name;
      const Picks* picks = nullptr;  // an entry of these picks, or else a way down
      size_t index = 0;              // the entry's number, or the place below
    };
    struct Frame {
      size_t begin = 0, next = 0, end = 0;
    };
    std::vector<Step> steps;
    std::vector<Frame> stack;
    std::vector<size_t> entries;
    auto open = [&](size_t at) {
      // A folder that only leads to one below it lists nothing but that way: it is passed
      // without reading its name, which on a deep chain is most of its folders.
      while (m_places[at].first_held == NONE && m_places[at].first_child != NONE &&
             m_places[m_places[at].first_child].next_sibling == NONE) {
        at = m_places[at].first_child;
      }
      size_t begin = steps.size();
      const Place& place = m_places[at];
      for (size_t h = place.first_held; h != NONE; h = m_held[h].next) {
        const Picks& picks = *m_held[h].picks;
        first_entries(picks, limit, entries);
        for (size_t e : entries) steps.push_back({ItemSelection::entry_name(*picks.node, e), &picks, e});
      }
      for (size_t c = place.first_child; c != NONE; c = m_places[c].next_sibling) {
        steps.push_back({m_places[c].place->raw_name(), nullptr, c});
      }
      if (steps.size() - begin > 1) {
        std::stable_sort(steps.begin() + static_cast<ptrdiff_t>(begin), steps.end(), [](const Step& x, const Step& y) {
          return x.name != y.name ? x.name < y.name : x.picks != nullptr && y.picks == nullptr;
        });
      }
      stack.push_back({begin, begin, steps.size()});
    };
    for (size_t top : m_tops) {
      size_t emitted = 0;
      open(top);
      while (!stack.empty() && (!limit || emitted < *limit)) {
        Frame& frame = stack.back();
        if (frame.next == frame.end) {
          steps.resize(frame.begin);
          stack.pop_back();
          continue;
        }
        Step step = steps[frame.next++];
        if (step.picks != nullptr) {
          emit(*step.picks, step.index);
          emitted += 1;
        } else {
          open(step.index);
        }
      }
      steps.clear();
      stack.clear();
    }
  }

  size_t tops() const { return m_tops.size(); }

 private:
  struct Place {
    const FolderPlace* place = nullptr;
    size_t first_child = NONE;
    size_t next_sibling = NONE;
    size_t first_held = NONE;  // into `m_held`
  };
  // A held folder at a place; two nodes of one folder may share it.
  struct Held {
    const Picks* picks = nullptr;
    size_t next = NONE;
  };

  // The picked entries of `f` with the `n` first names (all when `n` is none), in name order:
  // within one folder, path order is the order of the names' bytes.
  static void first_entries(const Picks& f, std::optional<size_t> n, std::vector<size_t>& entries) {
    entries.clear();
    for (size_t e = 0; e < f.picked.size(); ++e) {
      if (f.picked[e]) entries.push_back(e);
    }
    auto by_name = [&](size_t a, size_t b) {
      return ItemSelection::entry_name(*f.node, a) < ItemSelection::entry_name(*f.node, b);
    };
    if (n && *n < entries.size()) {
      std::partial_sort(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(*n), entries.end(), by_name);
      entries.resize(*n);
    } else if (entries.size() > 1) {
      std::sort(entries.begin(), entries.end(), by_name);
    }
  }

  // The number of `place`, and whether it was new.
  std::pair<size_t, bool> place_number(const FolderPlace* place) {
    auto [at, fresh] = m_index.find_or_add(place, m_places.size());
    if (fresh) m_places.push_back(Place{place, NONE, NONE, NONE});
    return {at, fresh};
  }

  std::vector<Place> m_places;
  std::vector<Held> m_held;
  PlaceIndex m_index;
  std::vector<size_t> m_tops;
};

// Texts of the held folders, each made once however many of its entries are named.
class FolderTexts {
 public:
  ItemPath item(const Picks& picks, size_t entry) {
    if (&picks != m_last) {
      if (m_last == nullptr || !cut_to(picks.node->place())) m_text = picks.folder_text();
      m_last = &picks;
    }
    return entry_item(m_text, *picks.node, entry);
  }

 private:
  // Takes the text of `place` off the end of the last folder's text when `place` lies a few
  // levels above it: in path order a folder's own items come after its subfolders', so on a
  // deep chain the next folder named is mostly the one above, and its text need not be made
  // from its whole depth again. A root's spelling is left to `folder_text`.
  bool cut_to(const FolderPlace& place) {
    constexpr int MOST_LEVELS = 64;
    size_t cut = m_text.size();
    const FolderPlace* p = &m_last->node->place();
    for (int level = 0; p != &place; ++level, p = p->parent()) {
      if (level == MOST_LEVELS || p->parent() == nullptr || p->parent()->parent() == nullptr) return false;
      std::string_view name = p->raw_name();
      if (name.empty() || std::any_of(name.begin(), name.end(), is_path_separator) || cut < name.size() + 1) return false;
      cut -= name.size();
      if (std::string_view(m_text).substr(cut, name.size()) != name || m_text[cut - 1] != PATH_SEPARATOR) return false;
      cut -= 1;
    }
    m_text.resize(cut);
    return true;
  }

  const Picks* m_last = nullptr;
  std::string m_text;
};

}  // namespace

std::string ItemSelection::FolderPicks::folder_text() const { return ItemPath::from_text(place_text(node->place())).text(); }

bool ItemSelection::FolderPicks::folder_is(std::string_view text) const { return place_text_is(node->place(), {}, text); }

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
  // By the name first: a folder's places are read only where a picked entry has the item's name.
  std::string_view folder = item.folder();
  for (const auto& [node, f] : m_folders) {
    auto entry = entry_named(*node, item.name());
    if (entry && f->picked[*entry] && f->folder_is(folder)) return std::pair{f.get(), *entry};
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

void ItemSelection::insert_entries(std::shared_ptr<const void> owner, const DirNode& node, const std::vector<size_t>& entries) {
  if (entries.empty()) return;
  // Folders put in by address, as the map orders them, each go in at its end without a search.
  auto at = m_folders.end();
  if (!m_folders.empty() && !std::less<const DirNode*>{}(std::prev(at)->first, &node)) at = m_folders.lower_bound(&node);
  if (at == m_folders.end() || at->first != &node) {
    auto fresh = std::make_shared<FolderPicks>();
    fresh->owner = std::move(owner);
    fresh->node = &node;
    fresh->picked.assign(entry_count(node), false);
    at = m_folders.emplace_hint(at, &node, std::move(fresh));
  } else if (at->second.use_count() > 1) {
    at->second = std::make_shared<FolderPicks>(*at->second);  // shared with a copy: copied first
  }
  FolderPicks& f = *at->second;
  for (size_t e : entries) {
    if (e >= f.picked.size() || f.picked[e]) continue;
    f.picked[e] = true;
    f.count += 1;
    m_count += 1;
  }
  // An item held by text that is now held by number too is held once.
  for (auto it = m_items.begin(); it != m_items.end();) {
    auto entry = entry_named(node, it->name());
    if (entry && f.picked[*entry] && f.folder_is(it->folder())) {
      it = m_items.erase(it);
      m_count -= 1;
    } else {
      ++it;
    }
  }
}

std::vector<ItemPath> ItemSelection::first(size_t n) const { return first_and_maybe_roots(n, false).first; }

ItemSelection::FirstAndRoots ItemSelection::first_and_roots(size_t n) const { return first_and_maybe_roots(n, true); }

ItemSelection::FirstAndRoots ItemSelection::first_and_maybe_roots(size_t n, bool roots) const {
  FirstAndRoots out;
  for (auto it = m_items.begin(); it != m_items.end() && out.first.size() < n; ++it) out.first.push_back(*it);
  if (!m_folders.empty()) {
    HeldPlaces held(m_folders);
    if (n > 0) {
      FolderTexts texts;
      held.each_in_order(n, [&](const FolderPicks& f, size_t e) { out.first.push_back(texts.item(f, e)); });
    }
    if (roots) out.roots = held.roots();
  }
  std::sort(out.first.begin(), out.first.end());
  if (out.first.size() > n) out.first.resize(n);
  return out;
}

std::vector<ItemPath> ItemSelection::items() const {
  std::vector<ItemPath> out(m_items.begin(), m_items.end());
  out.reserve(m_count);
  if (m_folders.empty()) return out;
  HeldPlaces held(m_folders);
  FolderTexts texts;
  held.each_in_order(std::nullopt, [&](const FolderPicks& f, size_t e) { out.push_back(texts.item(f, e)); });
  // One tree's entries come in order already: texts are compared only where two orders meet.
  if (!m_items.empty() || held.tops() > 1) std::sort(out.begin(), out.end());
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

std::vector<const ItemSelection::FolderPicks*> ItemSelection::topmost_folders() const {
  if (m_folders.empty()) return {};
  return HeldPlaces(m_folders).topmost();
}

std::vector<std::string> ItemSelection::covering_paths() const {
  std::vector<std::string> out;
  for (const FolderPicks* f : topmost_folders()) out.push_back(f->folder_text());
  for (const ItemPath& p : m_items) out.push_back(p.text());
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
