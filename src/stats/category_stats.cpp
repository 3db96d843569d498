// Statistics of one folder subtree by file category and by extension.
#include "stats/category_stats.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>

#include "platform/child_path.h"
#include "utils/parallel.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/saturating.h"
#include "utils/utf8.h"
#include "utils/thread_scratch.h"

namespace {

// Extension totals by key; the empty optional is the no-extension entry.
struct ExtensionKeyHash {
  size_t operator()(const std::optional<std::string>& key) const {
    return key ? std::hash<std::string>{}(*key) : 0x9e3779b9u;
  }
};

float percent_of(uint64_t part, uint64_t whole) {
  if (whole == 0) return 0.0f;
  return static_cast<float>(part) / static_cast<float>(whole) * 100.0f;
}

// Splits the next component off `rest`; the leading separator of an absolute path is a
// component of its own ("/"). Empty when `rest` holds no more.
std::string_view next_component(std::string_view& rest, bool& at_start) {
  if (at_start) {
    at_start = false;
    if (!rest.empty() && is_path_separator(rest[0])) {
      while (!rest.empty() && is_path_separator(rest[0])) rest.remove_prefix(1);
      return "/";
    }
  }
  while (!rest.empty() && is_path_separator(rest[0])) rest.remove_prefix(1);
  size_t end = static_cast<size_t>(std::find_if(rest.begin(), rest.end(), is_path_separator) - rest.begin());
  std::string_view part = rest.substr(0, end);
  rest.remove_prefix(end);
  return part;
}

// Compares the components of folder `dir_a` followed by `name_a` with those of the other.
int compare_folder_and_name(std::string_view dir_a, std::string_view name_a,
                            std::string_view dir_b, std::string_view name_b) {
  bool start_a = true, start_b = true;
  bool name_used_a = name_a.empty(), name_used_b = name_b.empty();
  auto next = [](std::string_view& dir, bool& start, std::string_view name, bool& used) {
    std::string_view part = next_component(dir, start);
    if (!part.empty()) return part;
    if (!used) {
      used = true;
      return name;
    }
    return std::string_view();
  };
  for (;;) {
    std::string_view a = next(dir_a, start_a, name_a, name_used_a);
    std::string_view b = next(dir_b, start_b, name_b, name_used_b);
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    if (int c = a.compare(b); c != 0) return c < 0 ? -1 : 1;
  }
}

// The components of a folder's path followed by `name` (when not empty), into `out`: the
// root's own components, then one name per level below it. Views into the places.
void place_components(const FolderPlace& place, std::string_view name,
                      std::vector<std::string_view>& out) {
  out.clear();
  const FolderPlace* root = &place;
  for (const FolderPlace* p = &place; p->parent() != nullptr; p = p->parent()) {
    out.push_back(p->raw_name());
    root = p->parent();
  }
  size_t below_root = out.size();
  std::string_view rest = root->raw_name();
  bool start = true;
  for (std::string_view part = next_component(rest, start); !part.empty();
       part = next_component(rest, start)) {
    out.push_back(part);
  }
  // Names were gathered leaf first, the root's components after them in order.
  std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(below_root));
  std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(below_root), out.end());
  if (!name.empty()) out.push_back(name);
}

// `compare_folder_and_name` over the folders' places: nodes keep no whole path, and building
// two of them per comparison would make sorting large file lists slow.
int compare_places(const FolderPlace& a, std::string_view name_a, const FolderPlace& b,
                   std::string_view name_b) {
  struct A;
  struct B;
  auto& parts_a = thread_scratch<std::vector<std::string_view>, A>();
  auto& parts_b = thread_scratch<std::vector<std::string_view>, B>();
  place_components(a, name_a, parts_a);
  place_components(b, name_b, parts_b);
  for (size_t i = 0;; ++i) {
    bool end_a = i == parts_a.size(), end_b = i == parts_b.size();
    if (end_a || end_b) return end_a == end_b ? 0 : (end_a ? -1 : 1);
    if (int c = parts_a[i].compare(parts_b[i]); c != 0) return c < 0 ? -1 : 1;
  }
}

// A folder's totals for one category, while it competes for the top folders.
struct DirCandidate {
  uint32_t folder;  // of `CategoryStats::folders`
  uint64_t total_size;
  uint64_t file_count;
};

// One category's running totals during the walk.
struct CategoryAccumulator {
  std::vector<CategoryFileRef> top_files;
  std::vector<DirCandidate> top_dirs;
  uint64_t total_size = 0;
  uint64_t file_count = 0;
};

// An extension key's totals and, computed once per key, its category.
struct ExtensionTotals {
  ExtensionStat stat;
  FileCategory category = FileCategory::Other;
};

using ExtensionMap = std::unordered_map<std::optional<std::string>, ExtensionTotals, ExtensionKeyHash>;

// Where the folders that hold files stand in path order: their ranks in a walk of the tree that
// meets subfolders by name. Equal sizes are ordered by path with a few lookups, where comparing
// two paths would take time in proportion to the depth, for every file of a deep tree.
class PathRanks {
 public:
  PathRanks(const CategoryStats& stats, const DirNode* root);

  bool folder_less(uint32_t a, uint32_t b) const { return m_rank[a] < m_rank[b]; }
  // Path order of the file named `name_a` in folder `a` and `name_b` in folder `b`.
  bool file_less(uint32_t a, std::string_view name_a, uint32_t b, std::string_view name_b) const {
    if (a == b) return name_a < name_b;
    if (below(b, a)) return rank_from(a, name_a) <= m_rank[b];
    if (below(a, b)) return rank_from(b, name_b) > m_rank[a];
    return m_rank[a] < m_rank[b];
  }

 private:
  bool below(uint32_t inner, uint32_t outer) const {
    return m_rank[outer] < m_rank[inner] && m_rank[inner] <= m_end[outer];
  }
  // The rank of the first subfolder of `folder` whose component is not less than `name`: where
  // a file of that name stands among them. Past the folder's subtree when none is.
  uint32_t rank_from(uint32_t folder, std::string_view name) const {
    auto first = m_children.begin() + m_children_first[folder];
    auto last = m_children.begin() + m_children_first[folder + 1];
    auto at = std::lower_bound(first, last, name, [](const auto& child, std::string_view n) { return child.first < n; });
    return at == last ? m_end[folder] + 1 : at->second;
  }

  std::vector<uint32_t> m_rank;  // per folder of `CategoryStats::folders`
  std::vector<uint32_t> m_end;   // the last rank in its subtree
  // Per folder, its subfolders by component with their ranks: [m_children_first[f], m_children_first[f + 1]).
  std::vector<uint32_t> m_children_first;
  std::vector<std::pair<std::string_view, uint32_t>> m_children;
  std::deque<std::string> m_made_components;  // components that are no node's own name
};

bool ref_order_less(const CategoryStats& stats, const PathRanks& ranks, CategoryFileRef a, CategoryFileRef b) {
  FileRef fa = stats.folders[a.folder]->files[a.index];
  FileRef fb = stats.folders[b.folder]->files[b.index];
  if (fa.size != fb.size) return fa.size > fb.size;
  return ranks.file_less(a.folder, fa.raw_name, b.folder, fb.raw_name);
}

bool dir_order_less(const PathRanks& ranks, const DirCandidate& a, const DirCandidate& b) {
  if (a.total_size != b.total_size) return a.total_size > b.total_size;
  return ranks.folder_less(a.folder, b.folder);
}

// Keeps `list` sorted by `less` and at most TOP_ENTRY_LIMIT long: constant work per item.
template <class T, class Less>
void offer_top(std::vector<T>& list, const T& item, Less less) {
  if (list.size() == TOP_ENTRY_LIMIT && !less(item, list.back())) return;
  list.insert(std::upper_bound(list.begin(), list.end(), item, less), item);
  if (list.size() > TOP_ENTRY_LIMIT) list.pop_back();
}

// The key of a file, from its own name bytes.
std::optional<std::string> key_of(const FileRef& f) { return file_extension_key(f.raw_name); }

// A run of consecutive folders (of `CategoryStats::folders`) counted on one thread, and what
// it found: the parts are joined in order afterwards, so the result is the one walk's.
struct Piece {
  uint32_t first = 0;
  uint32_t end = 0;
  std::array<CategoryAccumulator, FILE_CATEGORY_COUNT> categories;
  std::array<size_t, FILE_CATEGORY_COUNT> listed{};  // files per category, for the lists
  ExtensionMap extensions;
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  std::string texts;  // the folders' lowered texts, one after the other
  std::vector<uint32_t> text_ends;
};

// The bytes all folders' lowered texts may take together. A path holds every name above it,
// so in a very deep tree the texts would outgrow the tree; a search then makes them anew.
size_t lowered_text_budget(size_t folders) { return std::max<size_t>(size_t{64} << 20, folders * 256); }

// What the pieces counted side by side share.
struct TextBudget {
  size_t limit = 0;
  std::atomic<size_t> used{0};
  std::atomic<bool> over{false};
};

// Below this many files a piece is not worth a thread of its own.
constexpr size_t PIECE_FILES = 16'384;

// The folders of the subtree that hold files, depth first: a folder, then each child in order.
// Walks with its own stack, so any depth is fine. Returns the bytes their paths take at least,
// all together: in a deep tree far more than the tree itself.
uint64_t list_folders(CategoryStats& stats, const DirNode& root) {
  struct Step {
    const DirNode* node;
    uint64_t path_bytes;  // at least
  };
  uint64_t total = 0;
  std::vector<Step> stack{{&root, root.raw_name().size()}};
  for (const FolderPlace* p = root.place().parent(); p != nullptr; p = p->parent()) {
    stack.back().path_bytes += p->raw_name().size();
  }
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    if (!step.node->files.empty()) {
      stats.folders.push_back(step.node);
      total += step.path_bytes;
    }
    for (auto it = step.node->children.rbegin(); it != step.node->children.rend(); ++it) {
      const DirNode& child = **it;
      bool below = child.place().parent() == &step.node->place();
      stack.push_back({&child, (below ? step.path_bytes + 1 : 0) + child.raw_name().size()});
    }
  }
  return total;
}

// Counts the own files of one folder, then offers its per-category totals to the top folders.
void collect_folder(Piece& piece, const CategoryStats& stats, const PathRanks& ranks, uint32_t folder,
                    TextBudget& budget) {
  const DirNode& node = *stats.folders[folder];
  std::array<uint64_t, FILE_CATEGORY_COUNT> dir_size{};
  std::array<uint64_t, FILE_CATEGORY_COUNT> dir_count{};
  uint32_t index = 0;
  for (const FileRef f : node.files) {
    auto key = key_of(f);
    auto found = piece.extensions.find(key);
    if (found == piece.extensions.end()) {
      FileCategory category = category_of_extension(key);
      found = piece.extensions.emplace(key, ExtensionTotals{ExtensionStat{key, 0, 0, 0}, category}).first;
    }
    // Every name is counted and listed with its size, but a file with several names adds its
    // bytes once, as the folder totals do: the cards then add up to the folder's total.
    const uint64_t bytes = f.counted ? f.size : 0;
    ExtensionTotals& ext = found->second;
    ext.stat.total_size = saturating_add(ext.stat.total_size, bytes);
    ext.stat.file_count = saturating_add(ext.stat.file_count, 1);
    piece.total_size = saturating_add(piece.total_size, bytes);
    piece.file_count = saturating_add(piece.file_count, 1);

    auto id = static_cast<size_t>(ext.category);
    CategoryAccumulator& acc = piece.categories[id];
    acc.total_size = saturating_add(acc.total_size, bytes);
    acc.file_count = saturating_add(acc.file_count, 1);
    piece.listed[id] += 1;
    CategoryFileRef ref{folder, index++};
    offer_top(acc.top_files, ref, [&](CategoryFileRef a, CategoryFileRef b) { return ref_order_less(stats, ranks, a, b); });
    dir_size[id] = saturating_add(dir_size[id], bytes);
    dir_count[id] = saturating_add(dir_count[id], 1);
  }
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) {
    if (dir_count[id] == 0) continue;
    offer_top(piece.categories[id].top_dirs, DirCandidate{folder, dir_size[id], dir_count[id]},
              [&](const DirCandidate& a, const DirCandidate& b) { return dir_order_less(ranks, a, b); });
  }
  if (budget.over.load(std::memory_order_relaxed)) return;
  size_t at = piece.texts.size();
  append_lowered_text(node, piece.texts);
  size_t bytes = piece.texts.size() - at;
  if (budget.used.fetch_add(bytes, std::memory_order_relaxed) + bytes > budget.limit ||
      piece.texts.size() > UINT32_MAX) {
    budget.over.store(true, std::memory_order_relaxed);
    return;
  }
  piece.text_ends.push_back(static_cast<uint32_t>(piece.texts.size()));
}

// Runs of consecutive folders of about PIECE_FILES files each.
std::vector<Piece> cut_pieces(const CategoryStats& stats) {
  std::vector<Piece> pieces;
  auto count = static_cast<uint32_t>(stats.folders.size());
  for (uint32_t first = 0; first < count;) {
    uint32_t end = first + 1;
    while (end < count && stats.folder_first[end] - stats.folder_first[first] < PIECE_FILES) ++end;
    Piece& piece = pieces.emplace_back();
    piece.first = first;
    piece.end = end;
    first = end;
  }
  return pieces;
}

// Adds a piece's findings to the first piece's, in walk order.
void join_piece(Piece& into, Piece& piece, const CategoryStats& stats, const PathRanks& ranks) {
  into.total_size = saturating_add(into.total_size, piece.total_size);
  into.file_count = saturating_add(into.file_count, piece.file_count);
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) {
    CategoryAccumulator& to = into.categories[id];
    CategoryAccumulator& from = piece.categories[id];
    to.total_size = saturating_add(to.total_size, from.total_size);
    to.file_count = saturating_add(to.file_count, from.file_count);
    into.listed[id] += piece.listed[id];
    for (CategoryFileRef ref : from.top_files) {
      offer_top(to.top_files, ref, [&](CategoryFileRef a, CategoryFileRef b) { return ref_order_less(stats, ranks, a, b); });
    }
    for (const DirCandidate& d : from.top_dirs) {
      offer_top(to.top_dirs, d, [&](const DirCandidate& x, const DirCandidate& y) { return dir_order_less(ranks, x, y); });
    }
  }
  for (auto& [key, totals] : piece.extensions) {
    auto [it, added] = into.extensions.try_emplace(key, totals);
    if (added) continue;
    ExtensionStat& stat = it->second.stat;
    stat.total_size = saturating_add(stat.total_size, totals.stat.total_size);
    stat.file_count = saturating_add(stat.file_count, totals.stat.file_count);
  }
}

// The component a child adds to its parent's path: its own name, or for a node made with a
// whole path of its own, that path's component right below the parent's.
std::string child_component(const DirNode& parent, const DirNode& child) {
  if (child.place().parent() == &parent.place()) return std::string(child.raw_name());
  std::string parent_text = utf8_from_path(parent.path());
  std::string child_text = utf8_from_path(child.path());
  auto above = path_components(parent_text);
  auto parts = path_components(child_text);
  return parts.size() > above.size() ? std::string(parts[above.size()]) : std::string(child.raw_name());
}

PathRanks::PathRanks(const CategoryStats& stats, const DirNode* root) {
  const size_t folders = stats.folders.size();
  m_rank.assign(folders, 0);
  m_end.assign(folders, 0);
  m_children_first.assign(folders + 1, 0);
  if (root == nullptr) return;
  // The folders by node, to find a node's folder number as the walk meets it.
  std::vector<std::pair<const DirNode*, uint32_t>> index(folders);
  for (uint32_t i = 0; i < folders; ++i) index[i] = {stats.folders[i], i};
  std::sort(index.begin(), index.end());
  auto folder_of = [&](const DirNode& node) {
    auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(&node, uint32_t{0}));
    return found != index.end() && found->first == &node ? found->second : UINT32_MAX;
  };
  // Each folder's subfolders are listed where its number puts them: the counts first.
  for (uint32_t f = 0; f < folders; ++f) m_children_first[f + 1] = m_children_first[f] + stats.folders[f]->children.size();
  m_children.resize(m_children_first[folders]);

  struct Frame {
    std::vector<std::pair<std::string_view, const DirNode*>> children;  // by component
    size_t next_child = 0;
    uint32_t folder = UINT32_MAX;  // none: the folder holds no files
  };
  uint32_t rank = 0;
  auto open = [&](const DirNode& node) {
    Frame f;
    f.folder = folder_of(node);
    if (f.folder != UINT32_MAX) m_rank[f.folder] = rank;
    ++rank;
    f.children.reserve(node.children.size());
    for (const auto& child : node.children) {
      std::string_view component = child->raw_name();
      if (child->place().parent() != &node.place()) component = m_made_components.emplace_back(child_component(node, *child));
      f.children.emplace_back(component, child.get());
    }
    std::sort(f.children.begin(), f.children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return f;
  };
  std::vector<Frame> stack;
  stack.push_back(open(*root));
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next_child == f.children.size()) {
      if (f.folder != UINT32_MAX) m_end[f.folder] = rank - 1;
      stack.pop_back();
      continue;
    }
    size_t k = f.next_child++;
    if (f.folder != UINT32_MAX) m_children[m_children_first[f.folder] + k] = {f.children[k].first, rank};
    const DirNode* child = f.children[k].second;
    stack.push_back(open(*child));
  }
}

// Every file's place in path order (`CategoryStats::path_place`): a walk of the tree that
// meets each folder's files and subfolders by name, as the paths compare.
void place_paths(const CategoryStats& stats, const DirNode& root, std::vector<uint32_t>& places) {
  const size_t files = stats.folder_first.back();
  places.resize(files);
  // Each folder's files by name, side by side: file indices within the folder, held where the
  // folder's places go until the walk reaches the folder and takes them out.
  parallel::for_each_index(stats.folders.size(), 64, [&](size_t folder) {
    const FileList& list = stats.folders[folder]->files;
    uint32_t* order = places.data() + stats.folder_first[folder];
    std::vector<std::pair<std::string_view, uint32_t>> names(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) names[i] = {list[i].raw_name, i};
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) order[i] = names[i].second;
  });
  // The folders by node, to find a node's folder number as the walk meets it.
  std::vector<std::pair<const DirNode*, uint32_t>> index(stats.folders.size());
  for (uint32_t i = 0; i < stats.folders.size(); ++i) index[i] = {stats.folders[i], i};
  std::sort(index.begin(), index.end());

  struct Frame {
    std::vector<std::pair<std::string, const DirNode*>> children;  // by component
    size_t next_child = 0;
    uint32_t folder = UINT32_MAX;  // none: the folder holds no files
    std::vector<uint32_t> by_name;  // the folder's files by name
    uint32_t next_file = 0;
  };
  auto open = [&](const DirNode& node) {
    Frame f;
    for (const auto& child : node.children) f.children.emplace_back(child_component(node, *child), child.get());
    std::sort(f.children.begin(), f.children.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(&node, uint32_t{0}));
    if (found != index.end() && found->first == &node) {
      f.folder = found->second;
      const uint32_t* order = places.data() + stats.folder_first[f.folder];
      f.by_name.assign(order, order + node.files.size());
    }
    return f;
  };
  std::vector<Frame> stack;
  stack.push_back(open(root));
  uint32_t place = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    bool file_left = f.next_file < f.by_name.size();
    bool child_left = f.next_child < f.children.size();
    if (!file_left && !child_left) {
      stack.pop_back();
      continue;
    }
    if (file_left) {
      uint32_t first = stats.folder_first[f.folder];
      uint32_t file = f.by_name[f.next_file];
      // A file goes before the next subfolder when its name sorts first; the names differ.
      if (!child_left || stats.folders[f.folder]->files[file].raw_name < f.children[f.next_child].first) {
        places[first + file] = place++;
        f.next_file += 1;
        continue;
      }
    }
    const DirNode* child = f.children[f.next_child++].second;
    stack.push_back(open(*child));
  }
}

// Counts the subtree's folders piece by piece side by side, then joins the pieces and fills
// each record's file list, in walk order, without ever growing a list.
Piece count_folders(CategoryStats& stats, const PathRanks& ranks, uint64_t path_bytes) {
  std::vector<Piece> pieces = cut_pieces(stats);
  TextBudget budget;
  budget.limit = lowered_text_budget(stats.folders.size());
  // Texts that could never all be kept are not made at all.
  if (path_bytes > budget.limit) budget.over = true;
  parallel::for_each_index(pieces.size(), 1, [&](size_t i) {
    Piece& piece = pieces[i];
    for (uint32_t folder = piece.first; folder < piece.end; ++folder) collect_folder(piece, stats, ranks, folder, budget);
  });
  Piece all;
  for (Piece& piece : pieces) join_piece(all, piece, stats, ranks);
  // Where each piece's files start in each category's list.
  std::vector<std::array<size_t, FILE_CATEGORY_COUNT>> starts(pieces.size());
  std::array<size_t, FILE_CATEGORY_COUNT> next{};
  for (size_t i = 0; i < pieces.size(); ++i) {
    starts[i] = next;
    for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) next[id] += pieces[i].listed[id];
  }
  stats.categories.resize(FILE_CATEGORY_COUNT);
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) stats.categories[id].files.resize(next[id]);
  parallel::for_each_index(pieces.size(), 1, [&](size_t i) {
    std::array<size_t, FILE_CATEGORY_COUNT> at = starts[i];
    for (uint32_t folder = pieces[i].first; folder < pieces[i].end; ++folder) {
      // The category again rather than kept from the count: a byte per file held meanwhile
      // costs more than finding it twice.
      const FileList& files = stats.folders[folder]->files;
      auto count = static_cast<uint32_t>(files.size());
      for (uint32_t index = 0; index < count; ++index) {
        auto id = static_cast<size_t>(category_of_extension(key_of(files[index])));
        stats.categories[id].files[at[id]++] = {folder, index};
      }
    }
  });
  // The texts stay in their pieces: copied into one they would be held twice for a while.
  if (!budget.over.load()) {
    stats.lowered_ends.reserve(stats.folders.size());
    for (Piece& piece : pieces) {
      stats.lowered_piece_first.push_back(piece.first);
      stats.lowered_ends.insert(stats.lowered_ends.end(), piece.text_ends.begin(), piece.text_ends.end());
      stats.lowered_pieces.push_back(std::move(piece.texts));
    }
  }
  return all;
}

std::vector<ExtensionStat> sorted_extensions(std::vector<ExtensionStat> list, uint64_t divisor) {
  for (auto& e : list) e.percent = percent_of(e.total_size, divisor);
  std::sort(list.begin(), list.end(), extension_order_less);
  return list;
}

CategoryRecord build_record(const CategoryStats& stats, CategoryRecord record, Piece& all, size_t id,
                            uint64_t subtree_total) {
  CategoryAccumulator& acc = all.categories[id];
  record.category = static_cast<FileCategory>(id);
  record.top_files = std::move(acc.top_files);
  record.total_size = acc.total_size;
  record.file_count = acc.file_count;
  for (const DirCandidate& d : acc.top_dirs) {
    record.top_dirs.push_back({stats.folders[d.folder]->path(), d.total_size, d.file_count});
  }
  std::vector<ExtensionStat> own;
  for (const auto& [key, totals] : all.extensions) {
    if (static_cast<size_t>(totals.category) == id) own.push_back(totals.stat);
  }
  record.extensions = sorted_extensions(std::move(own), record.total_size);
  record.extension_list = category_extension_list(record.category);
  record.percent = percent_of(record.total_size, subtree_total);
  return record;
}

}  // namespace

void append_lowered_text(const DirNode& node, std::string& out) {
  size_t at = out.size();
  // Joined from the places' names: a path object would split a deep folder's path into
  // thousands of components first.
  out += bytes_as_text(place_text(node.place()));
  if (out.size() == at || !is_path_separator(out.back())) out += PATH_SEPARATOR;
  for (size_t i = at; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

int compare_path_components(std::string_view a, std::string_view b) {
  return compare_folder_and_name(a, {}, b, {});
}

int compare_file_paths(const FileRef& a, const FileRef& b) {
  return compare_places(a.folder->place(), a.raw_name, b.folder->place(), b.raw_name);
}

bool extension_order_less(const ExtensionStat& a, const ExtensionStat& b) {
  if (a.total_size != b.total_size) return a.total_size > b.total_size;
  if (!a.extension || !b.extension) return !a.extension && b.extension;
  return *a.extension < *b.extension;
}

std::filesystem::path CategoryFile::path() const {
  return platform::child_path(folder->path(), raw_name);
}

std::string_view CategoryStats::lowered_text(uint32_t folder, std::string& scratch) const {
  if (lowered_pieces.empty()) {
    scratch.clear();
    append_lowered_text(*folders[folder], scratch);
    return scratch;
  }
  size_t piece = std::upper_bound(lowered_piece_first.begin(), lowered_piece_first.end(), folder) -
                 lowered_piece_first.begin() - 1;
  uint32_t begin = folder == lowered_piece_first[piece] ? 0 : lowered_ends[folder - 1];
  return std::string_view(lowered_pieces[piece]).substr(begin, lowered_ends[folder] - begin);
}

void CategoryStats::make_path_order() const {
  std::call_once(path_order->made, [&] {
    if (tree) parallel::isolate([&] { place_paths(*this, *tree, path_order->places); });
    path_order->ready.store(true, std::memory_order_release);
  });
}

CategoryFile CategoryStats::file(CategoryFileRef ref) const {
  FileRef f = folders[ref.folder]->files[ref.index];
  CategoryFile out;
  out.folder = f.folder;
  out.name = f.name;
  out.raw_name = f.raw_name;
  out.size = f.size;
  out.modified = f.modified;
  out.extension = key_of(f);
  out.category = category_of_extension(out.extension);
  return out;
}

CategoryStats compute_category_stats(DirNodePtr node) {
  CategoryStats stats;
  uint64_t path_bytes = 0;
  if (node) {
    path_bytes = list_folders(stats, *node);
    stats.folders.shrink_to_fit();
  }
  stats.folder_first.resize(stats.folders.size() + 1);
  for (size_t i = 0; i < stats.folders.size(); ++i) {
    stats.folder_first[i + 1] = stats.folder_first[i] + static_cast<uint32_t>(stats.folders[i]->files.size());
  }
  Piece all = count_folders(stats, PathRanks(stats, node.get()), path_bytes);
  if (node) {
    stats.path = node->path();
    stats.total_size = node->total_size != 0 ? node->total_size : all.total_size;
    stats.total_files = node->file_count != 0 ? node->file_count : all.file_count;
  }
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) {
    stats.categories[id] = build_record(stats, std::move(stats.categories[id]), all, id, stats.total_size);
  }
  std::vector<ExtensionStat> list;
  list.reserve(all.extensions.size());
  for (const auto& [key, totals] : all.extensions) list.push_back(totals.stat);
  stats.extensions = sorted_extensions(std::move(list), stats.total_size);
  stats.tree = std::move(node);
  return stats;
}
