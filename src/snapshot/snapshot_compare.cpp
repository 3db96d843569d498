// Snapshot comparison: folder rows from per-path maps, file rows from a matched tree walk.
#include "snapshot/snapshot_compare.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <ostream>
#include <span>

#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_names.h"
#include "snapshot/snapshot_store.h"
#include "utils/parallel.h"
#include "utils/thread_scratch.h"

namespace {

constexpr uint32_t NONE = UINT32_MAX;

uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

int64_t signed_difference(uint64_t newer, uint64_t older) {
  // Unsigned subtraction wraps; the conversion then reads the bits as two's complement.
  return static_cast<int64_t>(newer - older);
}

uint64_t magnitude(int64_t delta) {
  return delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
}

double percent_of(int64_t delta, uint64_t base) {
  return base == 0 ? 0.0 : static_cast<double>(delta) / static_cast<double>(base) * 100.0;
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

// A kept file as the comparison reads it; the name lives in the snapshot's text store or in
// the caller's records.
struct KeptFile {
  std::string_view name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;
};

// Texts copied out of a body that is freed once decoded. Blocks never move, so the views stay
// valid as long as the store.
class TextStore {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (m_left < text.size()) {
      m_size = std::max(BLOCK_BYTES, text.size());
      m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_size));
      m_next = m_ready = m_blocks.back().get();
      if (m_size >= LARGE_PAGES_FROM_BYTES) platform::advise_large_pages(m_next, m_size);
      m_left = m_size;
    }
    if (m_next + text.size() > m_ready) prefault_ahead(text.size());
    std::memcpy(m_next, text.data(), text.size());
    std::string_view kept(m_next, text.size());
    m_next += text.size();
    m_left -= text.size();
    return kept;
  }

 private:
  // Large enough to lie in large pages.
  static constexpr size_t BLOCK_BYTES = size_t{8} << 20;
  // The block is filled from its start: its pages are faulted in this many bytes at a time.
  static constexpr size_t PREFAULT_BYTES = size_t{2} << 20;

  void prefault_ahead(size_t more) {
    char* start = m_blocks.back().get();
    const size_t used = static_cast<size_t>(m_next - start) + more;
    char* to = start + std::min(m_size, (used + PREFAULT_BYTES - 1) & ~(PREFAULT_BYTES - 1));
    platform::prefault_pages(m_ready, static_cast<size_t>(to - m_ready));
    m_ready = to;
  }

  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_next = nullptr;
  char* m_ready = nullptr;  // the end of the pages faulted in ahead
  size_t m_left = 0;
  size_t m_size = 0;  // of the newest block
};

// One snapshot as a comparison reads it: every folder path of its rows and its tree with
// size and time, and the tree's shape with the kept files for the file rows. The tree is in
// pre-order: a folder's subtree runs from the next node to `end`, and its next sibling
// starts there.
struct ComparedSnapshot {
  // The folder's name is read from its record in `paths`, which holds it anyway.
  struct Node {
    uint32_t path = 0;  // the folder's record in `paths`
    uint32_t end = 0;
    uint32_t first_file = 0;
    uint32_t file_count = 0;
  };

  TextStore names;
  SnapshotPathMap paths;
  GrowingArray<Node> nodes;
  GrowingArray<KeptFile> files;

  std::span<const KeptFile> files_of(uint32_t node) const {
    return files.span().subspan(nodes[node].first_file, nodes[node].file_count);
  }
  std::string_view name(uint32_t node) const { return paths.folders()[nodes[node].path].name(); }
  // The path nodes of `paths`' folders, in their order; set before the file rows are made.
  const RowPath::Node* path_nodes = nullptr;
  RowPath row_path(uint32_t node) const { return RowPath(&path_nodes[nodes[node].path]); }
  // Once the file rows and the row picks are made only the paths' records and texts are read.
  void drop_tree() {
    nodes.release();
    files.release();
    paths.drop_index();
  }
};

// Fills a ComparedSnapshot from a body's records. A folder's path joins the names from the top
// with "\", each written by `snapshot_path_component` as the builder writes folder rows; below
// a non-empty `prefix` the tree's folders get prefix + "\" + their path, the prefix itself
// being no folder of the snapshot.
class ComparedSnapshotBuilder final : public SnapshotBodyVisitor {
 public:
  explicit ComparedSnapshotBuilder(ComparedSnapshot& into, std::string_view prefix = {}) : m_into(into) {
    if (!prefix.empty()) {
      m_root = m_into.paths.append(SnapshotPathMap::NO_PARENT, m_into.names.keep(prefix), 0, std::nullopt, false);
    }
  }

  void entry(std::string_view rel_path, uint64_t total_size, uint64_t) override {
    m_into.paths.append(SnapshotPathMap::NO_PARENT, m_into.names.keep(rel_path), total_size, std::nullopt);
  }
  void open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    // A Linux name may hold "\": it is written as an escape, so that the path's "\" part names
    // only and the folder "x\y" is no folder "y" in "x".
    std::string_view kept = name.find('\\') == std::string_view::npos
                                ? m_into.names.keep(name)
                                : m_into.names.keep(snapshot_path_component(name));
    uint32_t parent = m_open.empty() ? m_root : m_into.nodes[m_open.back()].path;
    ComparedSnapshot::Node node;
    node.path = m_into.paths.append(parent, kept, size, modified);
    m_open.push_back(static_cast<uint32_t>(m_into.nodes.size()));
    m_into.nodes.push_back(node);
  }
  void file(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    // A folder's own files come after its whole subtree, so they are contiguous.
    ComparedSnapshot::Node& node = m_into.nodes[m_open.back()];
    if (node.file_count == 0) node.first_file = static_cast<uint32_t>(m_into.files.size());
    m_into.files.push_back({m_into.names.keep(name), size, modified});
    ++node.file_count;
  }
  void close_folder() override {
    m_into.nodes[m_open.back()].end = static_cast<uint32_t>(m_into.nodes.size());
    m_open.pop_back();
  }

 private:
  ComparedSnapshot& m_into;
  uint32_t m_root = SnapshotPathMap::NO_PARENT;
  std::vector<uint32_t> m_open;  // the folders being read, outermost first
};

// FNV-1a: a running hash, so that a child's path hash continues its parent's without the
// parent's text being read again.
constexpr uint64_t HASH_START = 0xcbf29ce484222325ull;

uint64_t hash_more(uint64_t state, std::string_view bytes) {
  for (unsigned char c : bytes) {
    state ^= c;
    state *= 0x100000001b3ull;
  }
  return state;
}

// Spreads a running hash over the low bits that pick a slot.
uint64_t slot_hash(uint64_t state) {
  state ^= state >> 33;
  state *= 0xff51afd7ed558ccdull;
  state ^= state >> 33;
  state *= 0xc4ceb9fe1a85ec53ull;
  return state ^ (state >> 33);
}

// A slot: the folder's index + 1 in the low half, the high half of its slot hash above.
uint64_t slot_value(uint32_t index, uint64_t slot_hash_value) {
  return (slot_hash_value & 0xFFFFFFFF00000000ull) | (static_cast<uint64_t>(index) + 1);
}

// The text after the last "/" or "\" of `path`.
std::string_view last_component_view(std::string_view path) {
  // A plain loop: the general search tests every byte against the whole set, a million times.
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  return path.substr(start);
}

// Whether a name is its path's last component as it is shown: no "/", "\" or NUL (which
// starts an escape). Eight bytes at a time, a million names in a row: a byte equal to one
// of the three leaves a zero byte in the word XORed with it.
bool is_plain_component(std::string_view name) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  auto holds = [](uint64_t word) {
    auto zero_byte = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    return (zero_byte(word) | zero_byte(word ^ (ONES * '/')) | zero_byte(word ^ (ONES * '\\'))) != 0;
  };
  const char* p = name.data();
  size_t n = name.size();
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '/' || p[i] == '\\' || p[i] == '\0') return false;
    }
    return true;
  }
  uint64_t word = 0;
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (holds(word)) return false;
  }
  std::memcpy(&word, p + n - 8, 8);  // the last eight bytes, some perhaps seen already
  return !holds(word);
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

// How many lookups ahead the index slot of a path is fetched: far enough for the fetch to
// land, near enough for the fetched lines to stay cached.
constexpr size_t LOOKUP_AHEAD = 16;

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
  parallel::for_each_index(old_folders.size(), 4096, [&](size_t i) {
    if (i + LOOKUP_AHEAD < old_folders.size()) newer.prefetch(old_folders[i + LOOKUP_AHEAD]);
    const auto* n = old_folders[i].alias ? nullptr : newer.find(older, old_folders[i]);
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

// The whole comparison; the trees' shapes are dropped as soon as they are done with, before
// the folder rows are made. The rows read their paths and names from the snapshots' names,
// which the comparison keeps.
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

std::vector<KeptFile> kept_files(const SnapFiles& files) {
  std::vector<KeptFile> kept;
  kept.reserve(files.size());
  for (SnapFileRef f : files) kept.push_back({f.name, f.size, f.modified});
  return kept;
}

}  // namespace

namespace {

// A path's text read backwards in pieces: its last piece, "\", its parent's piece, and so on.
// `Links` gives a node's piece and its parent: none at the top, nor where the parent's text is
// empty, since a path below an empty one starts with its own piece.
template <class Links>
class ReverseReader {
 public:
  using Node = typename Links::Node;

  ReverseReader(Links links, const Node* node) : m_links(links), m_at(node) {
    if (m_at) m_piece = m_links.piece(*m_at);
    skip_finished();
  }
  bool done() const { return m_piece.empty(); }
  std::string_view tail() const { return m_piece; }
  void drop(size_t n) {
    m_piece.remove_suffix(n);
    skip_finished();
  }

 private:
  void skip_finished() {
    while (m_piece.empty() && m_at) {
      if (m_in_separator) {
        m_in_separator = false;
        m_at = m_links.parent(*m_at);
        m_piece = m_links.piece(*m_at);
        continue;
      }
      if (m_links.parent(*m_at) == nullptr) return;
      m_in_separator = true;
      m_piece = std::string_view("\\", 1);
    }
  }

  Links m_links;
  const Node* m_at;
  std::string_view m_piece;
  bool m_in_separator = false;
};

// Whether the texts read by `a` and `b` go on alike to their ends.
template <class Links>
bool same_rest(ReverseReader<Links> a, ReverseReader<Links> b) {
  while (!a.done() && !b.done()) {
    std::string_view pa = a.tail(), pb = b.tail();
    size_t n = std::min(pa.size(), pb.size());
    if (pa.substr(pa.size() - n) != pb.substr(pb.size() - n)) return false;
    a.drop(n);
    b.drop(n);
  }
  return a.done() && b.done();
}

// The links of the rows' path nodes.
struct RowLinks {
  using Node = RowPath::Node;
  static std::string_view piece(const Node& n) { return n.piece_text(); }
  static const Node* parent(const Node& n) { return n.parent; }
};

using ReversePath = ReverseReader<RowLinks>;

ReversePath reverse_path(const RowPath::Node* node) { return ReversePath(RowLinks{}, node); }

std::strong_ordering order_of_bytes(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

void RowPath::append_to(std::string& out) const {
  size_t start = out.size();
  out.resize(start + size());
  size_t pos = out.size();
  for (const Node* at = m_node; at; at = at->parent) {
    std::string_view piece = at->piece_text();
    pos -= piece.size();
    if (!piece.empty()) std::memcpy(out.data() + pos, piece.data(), piece.size());
    if (at->parent) out[--pos] = '\\';
  }
}

std::string RowPath::text() const {
  std::string out;
  append_to(out);
  return out;
}

bool RowPath::is_top_level() const {
  return m_node == nullptr || (m_node->parent == nullptr && m_node->piece_text().find('\\') == std::string_view::npos);
}

bool RowPath::starts_as(std::string_view text, size_t drop) const {
  if (drop > size() || size() - drop != text.size()) return false;
  ReversePath mine = reverse_path(m_node);
  while (drop > 0 && !mine.done()) {
    size_t n = std::min(drop, mine.tail().size());
    mine.drop(n);
    drop -= n;
  }
  while (!mine.done()) {
    std::string_view piece = mine.tail();
    if (!text.ends_with(piece)) return false;
    text.remove_suffix(piece.size());
    mine.drop(piece.size());
  }
  return text.empty();
}

bool RowPath::is_child_of(std::string_view folder) const {
  if (m_node == nullptr) return false;
  // The last name runs from the last "\" on: inside the last piece, or the whole piece.
  std::string_view piece = m_node->piece_text();
  size_t cut = piece.rfind('\\');
  size_t last_name;
  if (cut != std::string_view::npos) {
    last_name = piece.size() - cut - 1;
  } else if (m_node->parent) {
    last_name = piece.size();
  } else {
    return false;
  }
  return last_name > 0 && size() == folder.size() + 1 + last_name && starts_as(folder, last_name + 1);
}

bool RowPath::operator==(const RowPath& other) const {
  if (m_node == other.m_node) return true;
  if (size() != other.size()) return false;
  return same_rest(reverse_path(m_node), reverse_path(other.m_node));
}

std::strong_ordering RowPath::operator<=>(const RowPath& other) const {
  const Node* a = m_node;
  const Node* b = other.m_node;
  if (a == b) return std::strong_ordering::equal;
  if (a == nullptr || b == nullptr) return a == nullptr ? 0 <=> other.size() : size() <=> 0;
  // Below their nearest common node (or from the top) the texts go on with "\" and one
  // piece each, then more of the same: the first pieces that differ decide, unless one is
  // the other's beginning.
  const Node* a_top = a;
  const Node* b_top = b;
  while (a_top->depth > b_top->depth) a_top = a_top->parent;
  while (b_top->depth > a_top->depth) b_top = b_top->parent;
  if (a_top == b_top) return a_top == a ? std::strong_ordering::less : std::strong_ordering::greater;
  while (a_top->parent != b_top->parent) {
    a_top = a_top->parent;
    b_top = b_top->parent;
  }
  std::string_view pa = a_top->piece_text(), pb = b_top->piece_text();
  size_t n = std::min(pa.size(), pb.size());
  if (auto c = order_of_bytes(pa.substr(0, n), pb.substr(0, n)); c != 0) return c;
  if (pa.size() != pb.size()) {
    // One piece is the other's beginning: the shorter text goes on with "\" or ends there.
    bool a_shorter = pa.size() < pb.size();
    const Node* shorter = a_shorter ? a_top : b_top;
    const Node* end = a_shorter ? a : b;
    unsigned char next = static_cast<unsigned char>(a_shorter ? pb[n] : pa[n]);
    std::strong_ordering shorter_first =
        shorter == end || static_cast<unsigned char>('\\') < next ? std::strong_ordering::less
        : static_cast<unsigned char>('\\') > next                  ? std::strong_ordering::greater
                                                                    : std::strong_ordering::equal;
    if (shorter_first != 0) return a_shorter ? shorter_first : 0 <=> shorter_first;
  }
  // Two nodes of one text, or a tie that lies further on: the whole texts decide.
  return order_of_bytes(text(), other.text());
}

std::ostream& operator<<(std::ostream& out, RowPath path) { return out << path.text(); }

RowPath RowPathStore::path(std::string_view text) {
  if (text.empty()) return {};
  if (auto known = m_known.find(text); known != m_known.end()) return RowPath(known->second);
  std::string_view kept = m_texts.emplace_back(text);
  RowPath::Node node;
  size_t cut = kept.rfind('\\');
  if (cut != std::string_view::npos && cut > 0) {
    node.parent = path(kept.substr(0, cut)).node();
    node.depth = node.parent->depth + 1;
  }
  node.piece = node.parent ? kept.data() + cut + 1 : kept.data();
  node.length = static_cast<uint32_t>(kept.size());
  const RowPath::Node* at = &m_nodes.emplace_back(node);
  m_known.emplace(kept, at);
  return RowPath(at);
}

void SnapshotPathMap::reserve(size_t folders) {
  m_folders.reserve(folders);
  if (m_slots.size() < folders * 2) {
    const size_t slots = std::bit_ceil(std::max<size_t>(folders * 2, 64));
    std::vector<uint64_t>().swap(m_slots);
    reserve_in_large_pages(m_slots, slots);
    m_slots.assign(slots, 0);
    const size_t mask = m_slots.size() - 1;
    for (uint32_t i = 0; i < m_settled; ++i) {
      if (i + LOOKUP_AHEAD < m_settled) prefetch(m_folders[i + LOOKUP_AHEAD]);
      if (m_folders[i].alias) continue;
      uint64_t sh = slot_hash(m_folders[i].hash_state);
      size_t h = sh & mask;
      while (m_slots[h] != 0) h = (h + 1) & mask;
      m_slots[h] = slot_value(i, sh);
    }
  }
}

void SnapshotPathMap::drop_index() { std::vector<uint64_t>().swap(m_slots); }

void SnapshotPathMap::grow() { reserve(std::max<size_t>(m_folders.size() * 2, 32)); }

void SnapshotPathMap::text_into(const Folder& folder, std::string& out) const {
  out.resize(folder.text_length);
  size_t pos = folder.text_length;
  for (const Folder* at = &folder;;) {
    pos -= at->name_length;
    if (at->name_length != 0) std::memcpy(out.data() + pos, at->name_data, at->name_length);
    if (at->parent == NO_PARENT || m_folders[at->parent].text_length == 0) break;
    out[--pos] = '\\';
    at = &m_folders[at->parent];
  }
}

std::string SnapshotPathMap::text(const Folder& folder) const {
  std::string out;
  text_into(folder, out);
  return out;
}

template <class Equal>
const SnapshotPathMap::Folder* SnapshotPathMap::probe(uint64_t state, uint32_t length,
                                                      Equal&& equal) const {
  if (m_slots.empty()) return nullptr;
  const size_t mask = m_slots.size() - 1;
  const uint64_t sh = slot_hash(state);
  const uint32_t tag = static_cast<uint32_t>(sh >> 32);
  for (size_t h = sh & mask; m_slots[h] != 0; h = (h + 1) & mask) {
    // The tag in the slot spares a visit to the folder record for most non-matching slots.
    if (static_cast<uint32_t>(m_slots[h] >> 32) != tag) continue;
    const Folder& f = m_folders[static_cast<uint32_t>(m_slots[h]) - 1];
    if (f.hash_state == state && f.text_length == length && equal(f)) return &f;
  }
  return nullptr;
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(std::string_view path) const {
  std::string& candidate = thread_scratch<std::string>();
  return probe(hash_more(HASH_START, path), static_cast<uint32_t>(path.size()), [&](const Folder& f) {
    text_into(f, candidate);
    return candidate == path;
  });
}

namespace {

// The links of a snapshot's folder records, for reading their path texts backwards.
struct FolderLinks {
  using Node = SnapshotPathMap::Folder;
  std::span<const Node> folders;
  std::string_view piece(const Node& f) const { return f.name(); }
  const Node* parent(const Node& f) const {
    if (f.parent == SnapshotPathMap::NO_PARENT || folders[f.parent].text_length == 0) return nullptr;
    return &folders[f.parent];
  }
};

}  // namespace

bool SnapshotPathMap::same_text(const Folder& mine, const SnapshotPathMap& other, const Folder& theirs) const {
  if (mine.text_length != theirs.text_length) return false;
  return same_rest(ReverseReader(FolderLinks{folders()}, &mine), ReverseReader(FolderLinks{other.folders()}, &theirs));
}

void SnapshotPathMap::prefetch(const Folder& folder) const {
  if (!m_slots.empty()) __builtin_prefetch(&m_slots[slot_hash(folder.hash_state) & (m_slots.size() - 1)]);
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(const SnapshotPathMap& other,
                                                     const Folder& folder) const {
  return probe(folder.hash_state, folder.text_length,
               [&](const Folder& f) { return same_text(f, other, folder); });
}

uint32_t SnapshotPathMap::insert(uint32_t parent, std::string_view name, uint64_t size,
                                 std::optional<uint64_t> modified, bool listed) {
  finish();
  uint32_t i = append(parent, name, size, modified, listed);
  if (m_folders.size() * 2 > m_slots.size()) grow();
  const Folder* same = settle(i);
  if (same == nullptr) {
    m_settled = i + 1;
    return i;
  }
  m_folders.pop_back();  // no alias is kept here
  m_settled = i;
  return static_cast<uint32_t>(index_of(same));
}

uint32_t SnapshotPathMap::append(uint32_t parent, std::string_view name, uint64_t size,
                                 std::optional<uint64_t> modified, bool listed) {
  Folder f;
  f.hash_state = HASH_START;
  f.name_data = name.data();
  f.name_length = static_cast<uint32_t>(name.size());
  f.parent = parent;
  f.text_length = f.name_length;
  f.listed = listed;
  f.has_modified = modified.has_value();
  f.plain_name = is_plain_component(name);
  f.size = size;
  f.modified_value = modified.value_or(0);
  if (parent != NO_PARENT && m_folders[parent].text_length != 0) {
    const Folder& p = m_folders[parent];
    f.hash_state = hash_more(hash_more(p.hash_state, "\\"), name);
    f.text_length = p.text_length + 1 + f.text_length;
  } else {
    f.hash_state = hash_more(HASH_START, name);
  }
  m_folders.push_back(f);
  return static_cast<uint32_t>(m_folders.size() - 1);
}

void SnapshotPathMap::finish() {
  const size_t count = m_folders.size();
  if (m_settled == count) return;
  // The index is made once for all pending records, at the size they need: growing it as they
  // come would fill every smaller table too, and each table is fresh memory.
  if (count * 2 > m_slots.size()) reserve(count);
  for (size_t i = m_settled; i < count; ++i) {
    if (i + LOOKUP_AHEAD < count) prefetch(m_folders[i + LOOKUP_AHEAD]);
    settle(static_cast<uint32_t>(i));
  }
  m_settled = static_cast<uint32_t>(count);
}

const SnapshotPathMap::Folder* SnapshotPathMap::settle(uint32_t i) {
  Folder& f = m_folders[i];
  // Only settled records are in the index, so `f` cannot find itself.
  const Folder* same = probe(f.hash_state, f.text_length,
                             [&](const Folder& other) { return same_text(other, *this, f); });
  if (same != nullptr) {
    auto& existing = const_cast<Folder&>(*same);
    if (f.listed) {
      existing.size = f.size;
      existing.has_modified = f.has_modified;
      existing.modified_value = f.modified_value;
      existing.listed = true;
    }
    f.alias = true;
    f.listed = false;
    return same;
  }
  const size_t mask = m_slots.size() - 1;
  const uint64_t sh = slot_hash(f.hash_state);
  size_t h = sh & mask;
  while (m_slots[h] != 0) h = (h + 1) & mask;
  m_slots[h] = slot_value(i, sh);
  return nullptr;
}

void diff_file_lists(const SnapFiles& new_files, const SnapFiles& old_files, RowPath dir_path,
                     std::vector<FileChange>& out) {
  append_file_rows(kept_files(new_files), kept_files(old_files), dir_path, out);
}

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

SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older) {
  ComparedSnapshot new_side, old_side;
  parallel::invoke(
      [&] {
        ComparedSnapshotBuilder builder(new_side);
        visit_snapshot_records(newer.entries, newer.tree, builder);
        new_side.paths.finish();
      },
      [&] {
        ComparedSnapshotBuilder builder(old_side);
        visit_snapshot_records(older.entries, older.tree, builder);
        old_side.paths.finish();
      });
  SnapshotComparison c = compare_prepared(new_side, old_side);
  c.total_delta = signed_difference(newer.total_size, older.total_size);
  c.total_delta_pct = percent_of(c.total_delta, older.total_size);
  return c;
}

namespace {

// Loads both files side by side straight into their comparison form and compares them.
ComparisonReply load_and_compare(const std::filesystem::path& new_path, const std::filesystem::path& old_path) {
  ComparedSnapshot new_side, old_side;
  std::expected<DailySnapshot, std::string> newer, older;
  parallel::invoke(
      [&] {
        ComparedSnapshotBuilder builder(new_side);
        newer = visit_snapshot(new_path, builder);
        new_side.paths.finish();
      },
      [&] {
        ComparedSnapshotBuilder builder(old_side);
        older = visit_snapshot(old_path, builder);
        old_side.paths.finish();
      });
  if (!newer) return ComparisonReply{ComparisonReply::Failed{new_path, std::move(newer.error())}};
  if (!older) return ComparisonReply{ComparisonReply::Failed{old_path, std::move(older.error())}};
  SnapshotComparison c = compare_prepared(new_side, old_side);
  c.total_delta = signed_difference(newer->total_size, older->total_size);
  c.total_delta_pct = percent_of(c.total_delta, older->total_size);
  return ComparisonReply{ComparisonReply::Loaded{std::move(*newer), std::move(*older), std::move(c)}};
}

}  // namespace

void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path) {
  try {
    reply.send(load_and_compare(new_path, old_path));
  } catch (const std::exception& ex) {
    // Out of memory on a huge pair of snapshots: the comparison fails, the program goes on.
    reply.send(ComparisonReply{ComparisonReply::Failed{{}, ex.what()}});
  } catch (...) {
    reply.send(ComparisonReply{ComparisonReply::Failed{{}, "the comparison could not be completed"}});
  }
}
