// The diff of two snapshots: folder rows from their matched path maps, file rows from a matched tree walk.
#include "snapshot/snapshot_diff.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <span>

#include "snapshot/compare_detail.h"
#include "snapshot/snapshot_names.h"
#include "utils/growing_array.h"
#include "utils/parallel.h"

using compare_detail::ComparedSnapshot;
using compare_detail::ComparedSnapshotBuilder;
using compare_detail::KeptFile;
using compare_detail::LOOKUP_AHEAD;
using compare_detail::TextStore;
using compare_detail::percent_of;
using compare_detail::signed_difference;

namespace {

constexpr uint32_t NONE = UINT32_MAX;

uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

uint64_t magnitude(int64_t delta) {
  return delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
}

// Items of one list found by exact name, each item a key that `name_of` turns into its name;
// a repeated name finds its last item. Small lists keep their slots inline, so the walk over a
// large tree allocates little.
template <class NameOf>
class NameIndex {
 public:
  NameIndex(size_t count, NameOf name_of) : m_name_of(name_of) {
    if (count == 0) return;
    m_mask = std::bit_ceil(count * 2) - 1;
    if (m_mask >= m_inline.size()) {
      m_heap.assign(m_mask + 1, 0);
      m_slots = m_heap.data();
    } else {
      m_inline.fill(0);
      m_slots = m_inline.data();
    }
  }
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Room was made for it by the count given.
  void add(uint32_t key) { *slot_for(m_name_of(key)) = key + 1; }

  // The key of the item named `name`, or NONE.
  uint32_t find(std::string_view name) const {
    if (m_slots == nullptr) return NONE;
    return *const_cast<NameIndex*>(this)->slot_for(name) - 1;
  }

 private:
  uint32_t* slot_for(std::string_view name) {
    size_t h = hash_text(name) & m_mask;
    while (m_slots[h] != 0 && m_name_of(m_slots[h] - 1) != name) h = (h + 1) & m_mask;
    return &m_slots[h];
  }

  NameOf m_name_of;
  std::array<uint32_t, 16> m_inline;
  std::vector<uint32_t> m_heap;
  uint32_t* m_slots = nullptr;
  size_t m_mask = 0;
};

// The text after the last "/" or "\" of `path`.
std::string_view last_component_view(std::string_view path) {
  // A plain loop: the general search tests every byte against the whole set, a million times.
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  return path.substr(start);
}

// `path` is the path of `older`, or of `newer` when there is no `older`. The row's name is the
// path's last component as it stands; the caller undoes the escapes of one that holds any.
DirChange make_dir_change(const SnapshotPathMap::Folder* older, const SnapshotPathMap::Folder* newer, RowPath path) {
  DirChange row;
  row.path = path;
  // A plain name is the whole last piece; a piece with separators (a folder row's whole path)
  // ends with the name.
  std::string_view piece = path.node() ? path.node()->piece_text() : std::string_view();
  const SnapshotPathMap::Folder& own = older ? *older : *newer;
  row.name = own.plain_name ? piece : last_component_view(piece);
  if (older) {
    row.old_size = older->size;
    row.old_modified = older->modified();
  }
  if (newer) {
    row.new_size = newer->size;
    row.new_modified = newer->modified();
  }
  row.delta = signed_difference(row.new_size, row.old_size);
  row.delta_pct = percent_of(row.delta, row.old_size);
  return row;
}

struct Pick {
  uint64_t new_size;
  uint32_t old_index;
  uint32_t new_index;
};

// Old paths first, then new-only paths, each in first-insertion order, then a stable sort by
// new size: ties keep that order.
// `old_of_new` gets, for each new path, the index of the same path in the old map or NONE.
std::vector<Pick> pick_rows(const SnapshotPathMap& older, const SnapshotPathMap& newer,
                            std::vector<uint32_t>& old_of_new) {
  const auto& old_folders = older.folders();
  std::vector<Pick> picks;
  // Room for the new-only paths too, so that adding them copies nothing.
  reserve_in_large_pages(picks, old_folders.size() + newer.folders().size());
  picks.resize(old_folders.size());
  reserve_in_large_pages(old_of_new, newer.folders().size());
  old_of_new.assign(newer.folders().size(), NONE);
  // Each old folder's match in the new map, once found: a folder whose parent's match is known
  // is matched by its name, not by its whole text. Parents come before their folders, mostly
  // in the same piece of the loop; one matched on another thread meanwhile may be missed,
  // which only costs the reading of the whole text.
  std::vector<uint32_t> new_of_old(old_folders.size(), NONE);
  parallel::for_each_index(old_folders.size(), 4096, [&](size_t i) {
    if (i + LOOKUP_AHEAD < old_folders.size()) newer.prefetch(old_folders[i + LOOKUP_AHEAD]);
    const auto& old_folder = old_folders[i];
    uint32_t parent_new = NONE;
    if (old_folder.parent != SnapshotPathMap::NO_PARENT) {
      parent_new = std::atomic_ref<uint32_t>(new_of_old[old_folder.parent]).load(std::memory_order_relaxed);
    }
    const auto* n = old_folder.alias ? nullptr : newer.find(older, old_folder, parent_new);
    if (n) std::atomic_ref<uint32_t>(new_of_old[i]).store(static_cast<uint32_t>(newer.index_of(n)), std::memory_order_relaxed);
    // Paths are unique within a map, so no two old paths mark one new path.
    if (n) old_of_new[newer.index_of(n)] = static_cast<uint32_t>(i);
    picks[i] = {n ? n->size : 0, static_cast<uint32_t>(i),
                n ? static_cast<uint32_t>(newer.index_of(n)) : NONE};
  });
  std::erase_if(picks, [&](const Pick& p) { return !old_folders[p.old_index].listed; });
  for (size_t j = 0; j < newer.folders().size(); ++j) {
    if (old_of_new[j] == NONE && newer.folders()[j].listed) {
      picks.push_back({newer.folders()[j].size, NONE, static_cast<uint32_t>(j)});
    }
  }
  // A stable sort by new size, done in parallel: the place before the sort breaks every tie,
  // and old paths (by old index) came before new-only ones (by new index).
  const uint64_t old_count = old_folders.size();
  auto place = [old_count](const Pick& p) {
    return p.old_index != NONE ? uint64_t{p.old_index} : old_count + p.new_index;
  };
  parallel::sort(picks.begin(), picks.end(), [&](const Pick& a, const Pick& b) {
    return a.new_size != b.new_size ? a.new_size > b.new_size : place(a) < place(b);
  });
  return picks;
}

// What the rows of a comparison read their paths and names from: the names of both snapshots
// as they were read, one path node per folder record of both maps (the old map's first), and
// the rows' names whose escapes were undone.
struct RowTextStore {
  TextStore old_names;
  TextStore new_names;
  std::vector<RowPath::Node> nodes;
  std::unique_ptr<char[]> names;
};

// The path nodes of both maps' folders. A folder's node is its parent's plus its name, so
// they take room in proportion to the folders, at any depth. Once the maps are matched,
// `settle` gives each path text one node, that of its first folder in the old map, or in the
// new one when the old lacks it, so that rows of one folder hold the same node.
class PathNodes {
 public:
  PathNodes(const SnapshotPathMap& older, const SnapshotPathMap& newer, std::vector<RowPath::Node>& nodes)
      : m_older(older), m_newer(newer), m_nodes(nodes), m_old_count(older.folders().size()) {
    reserve_in_large_pages(m_nodes, m_old_count + newer.folders().size());
    m_nodes.resize(m_old_count + newer.folders().size());
    fill(older, 0);
    fill(newer, m_old_count);
  }

  const RowPath::Node* old_node(uint32_t i) const { return m_nodes.data() + i; }
  const RowPath::Node* new_node(uint32_t j) const { return m_nodes.data() + m_old_count + j; }
  const RowPath::Node* settled(const RowPath::Node* node) const { return m_settled[node - m_nodes.data()]; }

  // `old_of_new` gives each new path's old folder or NONE. Needs the maps' indexes.
  void settle(const std::vector<uint32_t>& old_of_new) {
    std::vector<const RowPath::Node*>& to = m_settled;
    reserve_in_large_pages(to, m_nodes.size());
    to.resize(m_nodes.size());
    const auto& old_folders = m_older.folders();
    const auto& new_folders = m_newer.folders();
    for (size_t i = 0; i < old_folders.size(); ++i) {
      to[i] = old_folders[i].alias ? to[m_older.index_of(m_older.find(m_older, old_folders[i]))] : &m_nodes[i];
    }
    for (size_t j = 0; j < new_folders.size(); ++j) {
      size_t first = new_folders[j].alias ? m_newer.index_of(m_newer.find(m_newer, new_folders[j])) : j;
      to[m_old_count + j] = first != j                    ? to[m_old_count + first]
                            : old_of_new[first] != NONE ? to[old_of_new[first]]
                                                        : &m_nodes[m_old_count + j];
    }
    // Parents come before their children, so each parent's depth is final by its turn.
    for (RowPath::Node& node : m_nodes) {
      if (node.parent == nullptr) continue;
      node.parent = settled(node.parent);
      node.depth = node.parent->depth + 1;
    }
  }

 private:
  void fill(const SnapshotPathMap& map, size_t base) {
    const auto& folders = map.folders();
    for (size_t i = 0; i < folders.size(); ++i) {
      const SnapshotPathMap::Folder& f = folders[i];
      RowPath::Node& node = m_nodes[base + i];
      node.piece = f.name_data;
      node.length = f.text_length;
      if (f.parent != SnapshotPathMap::NO_PARENT && folders[f.parent].text_length != 0) {
        node.parent = &m_nodes[base + f.parent];
        node.depth = node.parent->depth + 1;
      }
    }
  }

  const SnapshotPathMap& m_older;
  const SnapshotPathMap& m_newer;
  std::vector<RowPath::Node>& m_nodes;
  size_t m_old_count;
  std::vector<const RowPath::Node*> m_settled;
};

// The folder rows of the picks, reading their paths from the settled nodes.
std::vector<DirChange> dir_rows(const std::vector<Pick>& picks, const SnapshotPathMap& older,
                                const SnapshotPathMap& newer, const PathNodes& nodes, RowTextStore& texts) {
  // A name is never longer than the escaped one, so each row of a name that is no plain name
  // sets aside its escaped length for its bytes.
  size_t names = 0;
  for (const Pick& p : picks) {
    const auto& own = p.old_index != NONE ? older.folders()[p.old_index] : newer.folders()[p.new_index];
    if (!own.plain_name) names += own.name_length;
  }
  texts.names = std::make_unique_for_overwrite<char[]>(std::max<size_t>(names, 1));
  std::atomic<size_t> names_used{0};
  std::vector<DirChange> rows;
  reserve_in_large_pages(rows, picks.size());
  rows.resize(picks.size());
  auto prefetch_folder = [](const SnapshotPathMap::Folder& f) {
    __builtin_prefetch(&f);
    __builtin_prefetch(reinterpret_cast<const char*>(&f) + sizeof f - 1);
  };
  parallel::for_each_index(picks.size(), 4096, [&](size_t i) {
    // Rows go by size, so each reads records from all over both maps: those of a row a few
    // places on are fetched now, to have arrived by its turn.
    constexpr size_t AHEAD = 8;
    if (i + AHEAD < picks.size()) {
      const Pick& next = picks[i + AHEAD];
      if (next.old_index != NONE) {
        prefetch_folder(older.folders()[next.old_index]);
        __builtin_prefetch(nodes.old_node(next.old_index));
      }
      if (next.new_index != NONE) {
        prefetch_folder(newer.folders()[next.new_index]);
        if (next.old_index == NONE) __builtin_prefetch(nodes.new_node(next.new_index));
      }
    }
    const Pick& p = picks[i];
    const auto* older_folder = p.old_index == NONE ? nullptr : &older.folders()[p.old_index];
    const auto* newer_folder = p.new_index == NONE ? nullptr : &newer.folders()[p.new_index];
    // A listed old folder is no alias, and a new-only one has no old node: each is its own.
    DirChange& row = rows[i];
    row = make_dir_change(older_folder, newer_folder,
                          RowPath(older_folder ? nodes.old_node(p.old_index) : nodes.new_node(p.new_index)));
    const auto& own = older_folder ? *older_folder : *newer_folder;
    if (!own.plain_name && row.name.find('\0') != std::string_view::npos) {
      std::string bytes = snapshot_name_bytes(row.name);
      size_t at = names_used.fetch_add(bytes.size(), std::memory_order_relaxed);
      std::memcpy(texts.names.get() + at, bytes.data(), bytes.size());
      row.name = {texts.names.get() + at, bytes.size()};
    }
  });
  return rows;
}

void append_file_rows(std::span<const KeptFile> new_files, std::span<const KeptFile> old_files, RowPath dir_path,
                      std::vector<FileChange>& out) {
  if (new_files.empty() && old_files.empty()) return;
  auto name_in = [](std::span<const KeptFile> files) { return [files](uint32_t i) { return files[i].name; }; };
  NameIndex old_index(old_files.size(), name_in(old_files));
  for (uint32_t i = 0; i < old_files.size(); ++i) old_index.add(i);
  for (const KeptFile& n : new_files) {
    uint32_t found = old_index.find(n.name);
    const KeptFile* o = found == NONE ? nullptr : &old_files[found];
    // A kept file of size 0 on both sides is always recorded.
    if (o && o->size == n.size && n.size != 0) continue;
    FileChange row{o ? o->modified : std::nullopt, n.modified, dir_path, snapshot_name_bytes(n.name),
                   o ? o->size : 0, n.size, 0};
    row.delta = signed_difference(row.new_size, row.old_size);
    out.push_back(std::move(row));
  }
  if (old_files.empty()) return;
  NameIndex new_index(new_files.size(), name_in(new_files));
  for (uint32_t i = 0; i < new_files.size(); ++i) new_index.add(i);
  for (const KeptFile& o : old_files) {
    if (new_index.find(o.name) != NONE) continue;
    out.push_back({o.modified, std::nullopt, dir_path, snapshot_name_bytes(o.name), o.size, 0,
                   signed_difference(0, o.size)});
  }
}

// One folder list of a tree: the siblings from `begin` up to `end`.
struct Level {
  const ComparedSnapshot* s;
  uint32_t begin = 0;
  uint32_t end = 0;

  static Level children(const ComparedSnapshot& s, uint32_t node) { return {&s, node + 1, s.nodes[node].end}; }
  static Level none(const ComparedSnapshot& s) { return {&s, 0, 0}; }
  uint32_t next(uint32_t node) const { return s->nodes[node].end; }
  size_t count() const {
    size_t n = 0;
    for (uint32_t i = begin; i < end; i = next(i)) ++n;
    return n;
  }
};

using FolderPair = std::pair<uint32_t, uint32_t>;  // a new folder and its old namesake; either may be NONE

// Appends the folders of two lists matched by exact name: each new folder in order with its
// old namesake, then each old folder whose name the new list lacks.
void match_folders(Level newer, Level older, std::vector<FolderPair>& out) {
  auto name_in = [](Level level) { return [s = level.s](uint32_t i) { return s->name(i); }; };
  NameIndex old_index(older.count(), name_in(older));
  for (uint32_t i = older.begin; i < older.end; i = older.next(i)) old_index.add(i);
  for (uint32_t n = newer.begin; n < newer.end; n = newer.next(n)) {
    out.emplace_back(n, old_index.find(newer.s->name(n)));
  }
  if (older.begin == older.end) return;
  NameIndex new_index(newer.count(), name_in(newer));
  for (uint32_t i = newer.begin; i < newer.end; i = newer.next(i)) new_index.add(i);
  for (uint32_t o = older.begin; o < older.end; o = older.next(o)) {
    if (new_index.find(older.s->name(o)) == NONE) out.emplace_back(NONE, o);
  }
}

// The file rows of one matched folder, without its subfolders.
void append_folder_rows(const ComparedSnapshot& newer, const ComparedSnapshot& older, FolderPair pair,
                        std::vector<FileChange>& out) {
  auto [n, o] = pair;
  auto new_files = n == NONE ? std::span<const KeptFile>() : newer.files_of(n);
  auto old_files = o == NONE ? std::span<const KeptFile>() : older.files_of(o);
  if (!new_files.empty() || !old_files.empty()) {
    append_file_rows(new_files, old_files, n == NONE ? older.row_path(o) : newer.row_path(n), out);
  }
}

Level children_of(const ComparedSnapshot& s, uint32_t node) {
  return node == NONE ? Level::none(s) : Level::children(s, node);
}

// The file rows of two folder lists and all their subfolders, depth first: a folder's rows,
// then its subfolders', then the next folder's. The first `split` levels hand their folders to
// the worker pool and join the rows in the same order; below them one thread walks an
// explicit stack, so no depth of tree recurses.
void diff_levels(Level newer, Level older, std::vector<FileChange>& out, int split) {
  const ComparedSnapshot& new_side = *newer.s;
  const ComparedSnapshot& old_side = *older.s;
  std::vector<FolderPair> pairs;
  match_folders(newer, older, pairs);
  if (split > 0) {
    std::vector<std::vector<FileChange>> parts(pairs.size());
    parallel::for_each_index(pairs.size(), 1, [&](size_t k) {
      append_folder_rows(new_side, old_side, pairs[k], parts[k]);
      diff_levels(children_of(new_side, pairs[k].first), children_of(old_side, pairs[k].second), parts[k],
                  split - 1);
    });
    for (auto& part : parts) out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return;
  }
  // Every open level's pairs lie in `pairs`, the deepest last; a level's frame marks where its
  // pairs start and which one comes next.
  struct Frame {
    size_t begin;
    size_t next;
  };
  std::vector<Frame> open{{0, 0}};
  while (!open.empty()) {
    Frame& level = open.back();
    if (level.next == pairs.size()) {
      pairs.resize(level.begin);
      open.pop_back();
      continue;
    }
    FolderPair pair = pairs[level.next++];
    append_folder_rows(new_side, old_side, pair, out);
    size_t below = pairs.size();
    match_folders(children_of(new_side, pair.first), children_of(old_side, pair.second), pairs);
    if (pairs.size() != below) open.push_back({below, below});
  }
}

std::vector<FileChange> file_rows(const ComparedSnapshot& newer, const ComparedSnapshot& older) {
  std::vector<FileChange> rows;
  // Two levels of tasks: a drive's top folders differ widely in size.
  diff_levels({&newer, 0, static_cast<uint32_t>(newer.nodes.size())},
              {&older, 0, static_cast<uint32_t>(older.nodes.size())}, rows, 2);
  std::stable_sort(rows.begin(), rows.end(), [](const FileChange& a, const FileChange& b) {
    return magnitude(a.delta) > magnitude(b.delta);
  });
  return rows;
}

// Indexes both snapshots' folder paths and gives each snapshot its path nodes.
PathNodes index_paths(ComparedSnapshot& newer, ComparedSnapshot& older, RowTextStore& texts) {
  newer.paths.finish();
  older.paths.finish();
  PathNodes nodes(older.paths, newer.paths, texts.nodes);
  older.path_nodes = nodes.old_node(0);
  newer.path_nodes = nodes.new_node(0);
  return nodes;
}

}  // namespace

namespace compare_detail {

SnapshotComparison compare_prepared(ComparedSnapshot& newer, ComparedSnapshot& older) {
  auto texts = std::make_shared<RowTextStore>();
  PathNodes nodes = index_paths(newer, older, *texts);
  SnapshotComparison c;
  std::vector<Pick> picks;
  std::vector<uint32_t> old_of_new;
  parallel::invoke([&] { picks = pick_rows(older.paths, newer.paths, old_of_new); },
                   [&] { c.file_changes = file_rows(newer, older); });
  nodes.settle(old_of_new);
  std::vector<uint32_t>().swap(old_of_new);
  parallel::for_each_index(c.file_changes.size(), 4096, [&](size_t i) {
    RowPath& dir = c.file_changes[i].dir_path;
    dir = RowPath(nodes.settled(dir.node()));
  });
  newer.drop_tree();
  older.drop_tree();
  c.dir_changes = dir_rows(picks, older.paths, newer.paths, nodes, *texts);
  texts->old_names = std::move(older.names);
  texts->new_names = std::move(newer.names);
  c.texts = std::move(texts);
  return c;
}

}  // namespace compare_detail

SnapshotComparison diff_snapshot_trees(const SnapTree& new_tree, const SnapTree& old_tree, std::string_view prefix) {
  ComparedSnapshot newer, older;
  ComparedSnapshotBuilder new_builder(newer, prefix), old_builder(older, prefix);
  visit_snapshot_records({}, new_tree, new_builder);
  visit_snapshot_records({}, old_tree, old_builder);
  auto texts = std::make_shared<RowTextStore>();
  PathNodes nodes = index_paths(newer, older, *texts);
  SnapshotComparison c;
  diff_levels({&newer, 0, static_cast<uint32_t>(newer.nodes.size())},
              {&older, 0, static_cast<uint32_t>(older.nodes.size())}, c.file_changes, 0);
  texts->old_names = std::move(older.names);
  texts->new_names = std::move(newer.names);
  c.texts = std::move(texts);
  return c;
}

std::string last_path_component(std::string_view path) { return std::string(last_component_view(path)); }
