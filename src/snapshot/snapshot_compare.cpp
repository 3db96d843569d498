// Snapshot comparison: folder rows from per-path maps, file rows from a matched tree walk.
#include "snapshot/snapshot_compare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>

#include <tbb/parallel_invoke.h>

#include "snapshot/snapshot_store.h"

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

// Items of one list found by exact name; a repeated name finds its last item. Small lists
// keep their slots inline, so the walk over a large tree allocates little.
template <class T>
class NameIndex {
 public:
  explicit NameIndex(const std::vector<T>& items) : m_items(items) {
    if (items.empty()) return;
    m_mask = std::bit_ceil(items.size() * 2) - 1;
    if (m_mask >= m_inline.size()) {
      m_heap.assign(m_mask + 1, 0);
      m_slots = m_heap.data();
    } else {
      m_inline.fill(0);
      m_slots = m_inline.data();
    }
    for (uint32_t i = 0; i < items.size(); ++i) *slot_for(items[i].name) = i + 1;
  }

  const T* find(std::string_view name) const {
    if (m_slots == nullptr) return nullptr;
    uint32_t s = *const_cast<NameIndex*>(this)->slot_for(name);
    return s == 0 ? nullptr : &m_items[s - 1];
  }

 private:
  uint32_t* slot_for(std::string_view name) {
    size_t h = hash_text(name) & m_mask;
    while (m_slots[h] != 0 && m_items[m_slots[h] - 1].name != name) h = (h + 1) & m_mask;
    return &m_slots[h];
  }

  const std::vector<T>& m_items;
  std::array<uint32_t, 16> m_inline;
  std::vector<uint32_t> m_heap;
  uint32_t* m_slots = nullptr;
  size_t m_mask = 0;
};

std::string join_path(std::string_view prefix, std::string_view name) {
  std::string path;
  path.reserve(prefix.size() + 1 + name.size());
  path += prefix;
  if (!prefix.empty()) path += '\\';
  path += name;
  return path;
}

void flatten_into(const std::vector<SnapDir>& dirs, std::string& path, SnapshotPathMap& map) {
  const size_t base = path.size();
  for (const SnapDir& d : dirs) {
    path.resize(base);
    if (base != 0) path += '\\';
    path += d.name;
    map.insert(path, d.size, d.modified);
    flatten_into(d.children, path, map);
  }
  path.resize(base);
}

// The combined map of one snapshot: its folder rows, then its tree, which wins where both
// have a path.
SnapshotPathMap combined_map(const DailySnapshot& s) {
  SnapshotPathMap map;
  for (const DirSizeEntry& e : s.entries) map.insert(e.rel_path, e.total_size, std::nullopt);
  flatten_snapshot_tree(s.tree, "", map);
  return map;
}

DirChange make_dir_change(const SnapshotPathMap::Folder* older, const SnapshotPathMap::Folder* newer) {
  DirChange row;
  std::string_view path = older ? older->path : newer->path;
  row.path.assign(path);
  row.name = last_path_component(path);
  if (older) {
    row.old_size = older->size;
    row.old_modified = older->modified;
  }
  if (newer) {
    row.new_size = newer->size;
    row.new_modified = newer->modified;
  }
  row.delta = signed_difference(row.new_size, row.old_size);
  row.delta_pct = percent_of(row.delta, row.old_size);
  return row;
}

// Old paths first, then new-only paths, each in first-insertion order, then a stable sort by
// new size: ties keep that order.
std::vector<DirChange> dir_rows(const SnapshotPathMap& older, const SnapshotPathMap& newer) {
  struct Pick {
    uint64_t new_size;
    uint32_t old_index;
    uint32_t new_index;
  };
  std::vector<Pick> picks;
  picks.reserve(older.folders().size() + newer.folders().size() / 8);
  std::vector<bool> matched(newer.folders().size());
  for (size_t i = 0; i < older.folders().size(); ++i) {
    const auto* n = newer.find(older.folders()[i].path);
    if (n) matched[newer.index_of(n)] = true;
    picks.push_back({n ? n->size : 0, static_cast<uint32_t>(i),
                     n ? static_cast<uint32_t>(newer.index_of(n)) : NONE});
  }
  for (size_t j = 0; j < newer.folders().size(); ++j) {
    if (!matched[j]) picks.push_back({newer.folders()[j].size, NONE, static_cast<uint32_t>(j)});
  }
  std::stable_sort(picks.begin(), picks.end(),
                   [](const Pick& a, const Pick& b) { return a.new_size > b.new_size; });
  std::vector<DirChange> rows;
  rows.reserve(picks.size());
  for (const Pick& p : picks) {
    rows.push_back(make_dir_change(p.old_index == NONE ? nullptr : &older.folders()[p.old_index],
                                   p.new_index == NONE ? nullptr : &newer.folders()[p.new_index]));
  }
  return rows;
}

std::vector<FileChange> file_rows(const DailySnapshot& newer, const DailySnapshot& older) {
  std::vector<FileChange> rows;
  diff_snapshot_trees(newer.tree, older.tree, "", rows);
  std::stable_sort(rows.begin(), rows.end(), [](const FileChange& a, const FileChange& b) {
    return magnitude(a.delta) > magnitude(b.delta);
  });
  return rows;
}

}  // namespace

SnapshotPathMap::SnapshotPathMap() = default;
SnapshotPathMap::SnapshotPathMap(SnapshotPathMap&&) noexcept = default;
SnapshotPathMap& SnapshotPathMap::operator=(SnapshotPathMap&&) noexcept = default;
SnapshotPathMap::~SnapshotPathMap() = default;

std::string_view SnapshotPathMap::keep(std::string_view text) {
  if (text.empty()) return {};
  if (m_chunks.empty() || m_chunk_size - m_chunk_used < text.size()) {
    m_chunk_size = std::max<size_t>(1 << 20, text.size());
    m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_chunk_size));
    m_chunk_used = 0;
  }
  char* at = m_chunks.back().get() + m_chunk_used;
  std::memcpy(at, text.data(), text.size());
  m_chunk_used += text.size();
  return {at, text.size()};
}

void SnapshotPathMap::grow() {
  m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
  const size_t mask = m_slots.size() - 1;
  for (uint32_t i = 0; i < m_folders.size(); ++i) {
    size_t h = m_folders[i].hash & mask;
    while (m_slots[h] != 0) h = (h + 1) & mask;
    m_slots[h] = i + 1;
  }
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(std::string_view path) const {
  if (m_slots.empty()) return nullptr;
  const uint64_t hash = hash_text(path);
  const size_t mask = m_slots.size() - 1;
  for (size_t h = hash & mask; m_slots[h] != 0; h = (h + 1) & mask) {
    const Folder& f = m_folders[m_slots[h] - 1];
    if (f.hash == hash && f.path == path) return &f;
  }
  return nullptr;
}

void SnapshotPathMap::insert(std::string_view path, uint64_t size, std::optional<uint64_t> modified) {
  if (auto* found = const_cast<Folder*>(find(path))) {
    found->size = size;
    found->modified = modified;
    return;
  }
  if ((m_folders.size() + 1) * 2 > m_slots.size()) grow();
  const uint64_t hash = hash_text(path);
  m_folders.push_back({keep(path), size, modified, hash});
  const size_t mask = m_slots.size() - 1;
  size_t h = hash & mask;
  while (m_slots[h] != 0) h = (h + 1) & mask;
  m_slots[h] = static_cast<uint32_t>(m_folders.size());
}

void flatten_snapshot_tree(const std::vector<SnapDir>& dirs, std::string_view prefix,
                           SnapshotPathMap& map) {
  std::string path(prefix);
  flatten_into(dirs, path, map);
}

void diff_file_lists(const std::vector<SnapFile>& new_files, const std::vector<SnapFile>& old_files,
                     std::string_view dir_path, std::vector<FileChange>& out) {
  if (new_files.empty() && old_files.empty()) return;
  NameIndex<SnapFile> old_index(old_files);
  for (const SnapFile& n : new_files) {
    const SnapFile* o = old_index.find(n.name);
    // A kept file of size 0 on both sides is always recorded.
    if (o && o->size == n.size && n.size != 0) continue;
    FileChange row{o ? o->modified : std::nullopt, n.modified, std::string(dir_path), n.name,
                   o ? o->size : 0, n.size, 0};
    row.delta = signed_difference(row.new_size, row.old_size);
    out.push_back(std::move(row));
  }
  if (old_files.empty()) return;
  NameIndex<SnapFile> new_index(new_files);
  for (const SnapFile& o : old_files) {
    if (new_index.find(o.name)) continue;
    out.push_back({o.modified, std::nullopt, std::string(dir_path), o.name, o.size, 0,
                   signed_difference(0, o.size)});
  }
}

void diff_snapshot_trees(const std::vector<SnapDir>& new_dirs, const std::vector<SnapDir>& old_dirs,
                         std::string_view prefix, std::vector<FileChange>& out) {
  static const std::vector<SnapDir> NO_DIRS;
  static const std::vector<SnapFile> NO_FILES;
  NameIndex<SnapDir> old_index(old_dirs);
  for (const SnapDir& n : new_dirs) {
    std::string path = join_path(prefix, n.name);
    const SnapDir* o = old_index.find(n.name);
    diff_file_lists(n.files, o ? o->files : NO_FILES, path, out);
    diff_snapshot_trees(n.children, o ? o->children : NO_DIRS, path, out);
  }
  if (old_dirs.empty()) return;
  NameIndex<SnapDir> new_index(new_dirs);
  for (const SnapDir& o : old_dirs) {
    if (new_index.find(o.name)) continue;
    std::string path = join_path(prefix, o.name);
    diff_file_lists(NO_FILES, o.files, path, out);
    diff_snapshot_trees(NO_DIRS, o.children, path, out);
  }
}

std::string last_path_component(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older) {
  SnapshotPathMap old_map, new_map;
  tbb::parallel_invoke([&] { old_map = combined_map(older); }, [&] { new_map = combined_map(newer); });
  SnapshotComparison c;
  tbb::parallel_invoke([&] { c.dir_changes = dir_rows(old_map, new_map); },
                       [&] { c.file_changes = file_rows(newer, older); });
  c.total_delta = signed_difference(newer.total_size, older.total_size);
  c.total_delta_pct = percent_of(c.total_delta, older.total_size);
  return c;
}

void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path) {
  try {
    std::expected<DailySnapshot, std::string> newer, older;
    tbb::parallel_invoke([&] { newer = load_snapshot(new_path); },
                         [&] { older = load_snapshot(old_path); });
    if (!newer || !older) {
      reply.send(ComparisonReply{ComparisonReply::Failed{}});
      return;
    }
    SnapshotComparison comparison = compare_loaded_snapshots(*newer, *older);
    reply.send(ComparisonReply{
        ComparisonReply::Loaded{std::move(*newer), std::move(*older), std::move(comparison)}});
  } catch (...) {
    // Out of memory on a huge pair of snapshots: the comparison fails quietly.
    reply.send(ComparisonReply{ComparisonReply::Failed{}});
  }
}
