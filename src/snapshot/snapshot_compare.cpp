// Snapshot comparison: folder rows from per-path maps, file rows from a matched tree walk.
#include "snapshot/snapshot_compare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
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

size_t count_folders(const std::vector<SnapDir>& dirs) {
  size_t n = dirs.size();
  for (const SnapDir& d : dirs) n += count_folders(d.children);
  return n;
}

void flatten_into(const std::vector<SnapDir>& dirs, uint32_t parent, SnapshotPathMap& map) {
  for (const SnapDir& d : dirs) {
    uint32_t index = map.insert(parent, d.name, d.size, d.modified);
    flatten_into(d.children, index, map);
  }
}

// The combined map of one snapshot: its folder rows, then its tree, which wins where both
// have a path.
void build_combined_map(const DailySnapshot& s, SnapshotPathMap& map) {
  map.reserve(s.entries.size() + count_folders(s.tree));
  for (const DirSizeEntry& e : s.entries) {
    map.insert(SnapshotPathMap::NO_PARENT, e.rel_path, e.total_size, std::nullopt);
  }
  flatten_snapshot_tree(s.tree, "", map);
}

DirChange make_dir_change(const SnapshotPathMap& old_map, const SnapshotPathMap::Folder* older,
                          const SnapshotPathMap& new_map, const SnapshotPathMap::Folder* newer) {
  DirChange row;
  row.path = older ? old_map.text(*older) : new_map.text(*newer);
  row.name = last_path_component(row.path);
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
std::vector<Pick> pick_rows(const SnapshotPathMap& older, const SnapshotPathMap& newer) {
  const auto& old_folders = older.folders();
  std::vector<Pick> picks(old_folders.size());
  std::vector<uint8_t> matched(newer.folders().size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, old_folders.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t i = range.begin(); i != range.end(); ++i) {
                        const auto* n = newer.find(older, old_folders[i]);
                        // Paths are unique within a map, so no two old paths mark one new path.
                        if (n) matched[newer.index_of(n)] = 1;
                        picks[i] = {n ? n->size : 0, static_cast<uint32_t>(i),
                                    n ? static_cast<uint32_t>(newer.index_of(n)) : NONE};
                      }
                    });
  std::erase_if(picks, [&](const Pick& p) { return !old_folders[p.old_index].listed; });
  for (size_t j = 0; j < newer.folders().size(); ++j) {
    if (!matched[j] && newer.folders()[j].listed) {
      picks.push_back({newer.folders()[j].size, NONE, static_cast<uint32_t>(j)});
    }
  }
  std::stable_sort(picks.begin(), picks.end(),
                   [](const Pick& a, const Pick& b) { return a.new_size > b.new_size; });
  return picks;
}

std::vector<DirChange> dir_rows(SnapshotPathMap& older, SnapshotPathMap& newer) {
  std::vector<Pick> picks = pick_rows(older, newer);
  // The rows take a million strings more; the indexes are done with by now.
  older.drop_index();
  newer.drop_index();
  std::vector<DirChange> rows(picks.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, picks.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t i = range.begin(); i != range.end(); ++i) {
                        const Pick& p = picks[i];
                        rows[i] = make_dir_change(
                            older, p.old_index == NONE ? nullptr : &older.folders()[p.old_index],
                            newer, p.new_index == NONE ? nullptr : &newer.folders()[p.new_index]);
                      }
                    });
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

void SnapshotPathMap::reserve(size_t folders) {
  m_folders.reserve(folders);
  if (m_slots.size() < folders * 2) {
    m_slots.assign(std::bit_ceil(std::max<size_t>(folders * 2, 64)), 0);
    const size_t mask = m_slots.size() - 1;
    for (uint32_t i = 0; i < m_folders.size(); ++i) {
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
    std::memcpy(out.data() + pos, at->name_data, at->name_length);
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
  thread_local std::string candidate;
  return probe(hash_more(HASH_START, path), static_cast<uint32_t>(path.size()), [&](const Folder& f) {
    text_into(f, candidate);
    return candidate == path;
  });
}

namespace {

// A folder's path text read backwards in pieces: its name, "\", its parent's name, and so on.
class ReverseText {
 public:
  using Folder = SnapshotPathMap::Folder;

  ReverseText(const std::vector<Folder>& folders, const Folder& f)
      : m_folders(folders), m_at(&f), m_piece(f.name()) {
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
    while (m_piece.empty()) {
      if (m_in_separator) {
        m_in_separator = false;
        m_at = &m_folders[m_at->parent];
        m_piece = m_at->name();
        continue;
      }
      if (m_at->parent == SnapshotPathMap::NO_PARENT || m_folders[m_at->parent].text_length == 0) return;
      m_in_separator = true;
      m_piece = std::string_view("\\", 1);
    }
  }

  const std::vector<Folder>& m_folders;
  const Folder* m_at;
  std::string_view m_piece;
  bool m_in_separator = false;
};

}  // namespace

bool SnapshotPathMap::same_text(const Folder& mine, const SnapshotPathMap& other, const Folder& theirs) const {
  if (mine.text_length != theirs.text_length) return false;
  ReverseText a(m_folders, mine), b(other.m_folders, theirs);
  while (!a.done() && !b.done()) {
    std::string_view pa = a.tail(), pb = b.tail();
    size_t n = std::min(pa.size(), pb.size());
    if (pa.substr(pa.size() - n) != pb.substr(pb.size() - n)) return false;
    a.drop(n);
    b.drop(n);
  }
  return a.done() && b.done();
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(const SnapshotPathMap& other,
                                                     const Folder& folder) const {
  return probe(folder.hash_state, folder.text_length,
               [&](const Folder& f) { return same_text(f, other, folder); });
}

uint32_t SnapshotPathMap::insert(uint32_t parent, std::string_view name, uint64_t size,
                                 std::optional<uint64_t> modified, bool listed) {
  Folder f;
  f.hash_state = HASH_START;
  f.name_data = name.data();
  f.name_length = static_cast<uint32_t>(name.size());
  f.parent = parent;
  f.text_length = f.name_length;
  f.listed = listed;
  f.has_modified = modified.has_value();
  f.size = size;
  f.modified_value = modified.value_or(0);
  if (parent != NO_PARENT && m_folders[parent].text_length != 0) {
    const Folder& p = m_folders[parent];
    f.hash_state = hash_more(hash_more(p.hash_state, "\\"), name);
    f.text_length = p.text_length + 1 + f.text_length;
  } else {
    f.hash_state = hash_more(HASH_START, name);
  }
  m_folders.push_back(f);  // placed first so that its text can be compared like any other
  const Folder* same = probe(f.hash_state, f.text_length, [&](const Folder& other) {
    return &other != &m_folders.back() && same_text(other, *this, m_folders.back());
  });
  if (same != nullptr) {
    m_folders.pop_back();
    auto& existing = const_cast<Folder&>(*same);
    if (listed) {
      existing.size = size;
      existing.has_modified = modified.has_value();
      existing.modified_value = modified.value_or(0);
      existing.listed = true;
    }
    return static_cast<uint32_t>(index_of(same));
  }
  if (m_folders.size() * 2 > m_slots.size()) grow();
  const size_t mask = m_slots.size() - 1;
  const uint64_t sh = slot_hash(f.hash_state);
  size_t h = sh & mask;
  while (m_slots[h] != 0) h = (h + 1) & mask;
  m_slots[h] = slot_value(static_cast<uint32_t>(m_folders.size() - 1), sh);
  return static_cast<uint32_t>(m_folders.size() - 1);
}

void flatten_snapshot_tree(const std::vector<SnapDir>& dirs, std::string_view prefix,
                           SnapshotPathMap& map) {
  uint32_t parent = SnapshotPathMap::NO_PARENT;
  if (!prefix.empty()) parent = map.insert(SnapshotPathMap::NO_PARENT, prefix, 0, std::nullopt, false);
  flatten_into(dirs, parent, map);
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
  tbb::parallel_invoke([&] { build_combined_map(older, old_map); },
                       [&] { build_combined_map(newer, new_map); });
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
