// Statistics of one folder subtree by file category and by extension.
#include "stats/category_stats.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "utils/paths.h"
#include "utils/thread_scratch.h"

namespace {

// Extension totals by key; the empty optional is the no-extension entry.
struct ExtensionKeyHash {
  size_t operator()(const std::optional<std::string>& key) const {
    return key ? std::hash<std::string>{}(*key) : 0x9e3779b9u;
  }
};

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<uint64_t>::max() : sum;
}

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
  const DirNode* node;
  uint64_t total_size;
  uint64_t file_count;
};

bool dir_order_less(const DirCandidate& a, const DirCandidate& b) {
  if (a.total_size != b.total_size) return a.total_size > b.total_size;
  return compare_places(a.node->place(), {}, b.node->place(), {}) < 0;
}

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

struct Walk {
  std::array<CategoryAccumulator, FILE_CATEGORY_COUNT> categories;
  std::unordered_map<std::optional<std::string>, ExtensionTotals, ExtensionKeyHash> extensions;
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  // The category of every file in walk order: one byte a file while the walk runs, so that
  // the per-category file lists can be made at their exact size afterwards.
  std::vector<uint8_t> file_categories;
};

bool ref_order_less(const CategoryStats& stats, CategoryFileRef a, CategoryFileRef b) {
  FileRef fa = stats.folders[a.folder]->files[a.index];
  FileRef fb = stats.folders[b.folder]->files[b.index];
  if (fa.size != fb.size) return fa.size > fb.size;
  return compare_file_paths(fa, fb) < 0;
}

// Keeps `list` sorted by `less` and at most TOP_ENTRY_LIMIT long: constant work per item.
template <class T, class Less>
void offer_top(std::vector<T>& list, const T& item, Less less) {
  if (list.size() == TOP_ENTRY_LIMIT && !less(item, list.back())) return;
  list.insert(std::upper_bound(list.begin(), list.end(), item, less), item);
  if (list.size() > TOP_ENTRY_LIMIT) list.pop_back();
}

// The key of a file: from its own name bytes, else (when those are not valid text in the
// extension) from its shown name.
std::optional<std::string> key_of(const FileRef& f) {
  auto key = file_extension_key(f.raw_name);
  if (!key) key = file_extension_key(f.name);
  return key;
}

// Counts the own files of one folder, then offers its per-category totals to the top folders.
void collect_folder(Walk& walk, CategoryStats& stats, const DirNode& node) {
  if (node.files.empty()) return;
  auto folder = static_cast<uint32_t>(stats.folders.size());
  stats.folders.push_back(&node);
  std::array<uint64_t, FILE_CATEGORY_COUNT> dir_size{};
  std::array<uint64_t, FILE_CATEGORY_COUNT> dir_count{};
  uint32_t index = 0;
  for (const FileRef f : node.files) {
    auto found = walk.extensions.find(key_of(f));
    if (found == walk.extensions.end()) {
      auto key = key_of(f);
      FileCategory category = category_of_extension(key);
      found = walk.extensions.emplace(key, ExtensionTotals{ExtensionStat{key, 0, 0, 0}, category})
                  .first;
    }
    // Every name is counted and listed with its size, but a file with several names adds its
    // bytes once, as the folder totals do: the cards then add up to the folder's total.
    const uint64_t bytes = f.counted ? f.size : 0;
    ExtensionTotals& ext = found->second;
    ext.stat.total_size = saturating_add(ext.stat.total_size, bytes);
    ext.stat.file_count = saturating_add(ext.stat.file_count, 1);
    walk.total_size = saturating_add(walk.total_size, bytes);
    walk.file_count = saturating_add(walk.file_count, 1);

    auto id = static_cast<size_t>(ext.category);
    CategoryAccumulator& acc = walk.categories[id];
    acc.total_size = saturating_add(acc.total_size, bytes);
    acc.file_count = saturating_add(acc.file_count, 1);
    CategoryFileRef ref{folder, index++};
    offer_top(acc.top_files, ref,
              [&](CategoryFileRef a, CategoryFileRef b) { return ref_order_less(stats, a, b); });
    dir_size[id] = saturating_add(dir_size[id], bytes);
    dir_count[id] = saturating_add(dir_count[id], 1);
    walk.file_categories.push_back(static_cast<uint8_t>(id));
  }
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) {
    if (dir_count[id] == 0) continue;
    offer_top(walk.categories[id].top_dirs, DirCandidate{&node, dir_size[id], dir_count[id]},
              dir_order_less);
  }
}

// Depth first with an explicit stack: a folder's own files, then each child in order.
void collect_category_stats(Walk& walk, CategoryStats& stats, const DirNode& root) {
  std::vector<const DirNode*> stack{&root};
  while (!stack.empty()) {
    const DirNode* node = stack.back();
    stack.pop_back();
    collect_folder(walk, stats, *node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back(it->get());
    }
  }
}

// Fills each record's file list, in walk order, without ever growing a list.
void distribute_files(Walk& walk, CategoryStats& stats) {
  for (auto& record : stats.categories) record.files.reserve(record.file_count);
  size_t k = 0;
  for (uint32_t folder = 0; folder < stats.folders.size(); ++folder) {
    auto count = static_cast<uint32_t>(stats.folders[folder]->files.size());
    for (uint32_t index = 0; index < count; ++index) {
      stats.categories[walk.file_categories[k++]].files.push_back({folder, index});
    }
  }
  walk.file_categories = {};
}

std::vector<ExtensionStat> sorted_extensions(std::vector<ExtensionStat> list, uint64_t divisor) {
  for (auto& e : list) e.percent = percent_of(e.total_size, divisor);
  std::sort(list.begin(), list.end(), extension_order_less);
  return list;
}

CategoryRecord build_record(Walk& walk, size_t id, uint64_t subtree_total) {
  CategoryAccumulator& acc = walk.categories[id];
  CategoryRecord record;
  record.category = static_cast<FileCategory>(id);
  record.top_files = std::move(acc.top_files);
  record.total_size = acc.total_size;
  record.file_count = acc.file_count;
  for (const DirCandidate& d : acc.top_dirs) {
    record.top_dirs.push_back({d.node->path(), d.total_size, d.file_count});
  }
  std::vector<ExtensionStat> own;
  for (const auto& [key, totals] : walk.extensions) {
    if (static_cast<size_t>(totals.category) == id) own.push_back(totals.stat);
  }
  record.extensions = sorted_extensions(std::move(own), record.total_size);
  record.extension_list = category_extension_list(record.category);
  record.percent = percent_of(record.total_size, subtree_total);
  return record;
}

}  // namespace

int compare_path_components(std::string_view a, std::string_view b) {
  return compare_folder_and_name(a, {}, b, {});
}

bool file_order_less(const CategoryFile& a, const CategoryFile& b) {
  if (a.size != b.size) return a.size > b.size;
  return compare_places(a.folder->place(), a.raw_name, b.folder->place(), b.raw_name) < 0;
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
  std::filesystem::path p = folder->path();
  p /= path_from_utf8(raw_name);
  return p;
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
  Walk walk;
  if (node) {
    walk.file_categories.reserve(node->file_count);
    collect_category_stats(walk, stats, *node);
    stats.path = node->path();
    stats.total_size = node->total_size != 0 ? node->total_size : walk.total_size;
    stats.total_files = node->file_count != 0 ? node->file_count : walk.file_count;
  }
  stats.folders.shrink_to_fit();
  stats.categories.reserve(FILE_CATEGORY_COUNT);
  for (size_t id = 0; id < FILE_CATEGORY_COUNT; ++id) {
    stats.categories.push_back(build_record(walk, id, stats.total_size));
  }
  distribute_files(walk, stats);
  std::vector<ExtensionStat> all;
  all.reserve(walk.extensions.size());
  for (const auto& [key, totals] : walk.extensions) all.push_back(totals.stat);
  stats.extensions = sorted_extensions(std::move(all), stats.total_size);
  stats.tree = std::move(node);
  return stats;
}
