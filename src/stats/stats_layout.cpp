// Card orders, chips, and the detail list's filter, sort and row window.
#include "stats/stats_layout.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/platform.h"
#include "utils/parallel.h"
#include "utils/paths.h"
#include "utils/saturating.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace {

constexpr uint64_t MIB = 1'048'576;
// Below this many files a plain loop or sort beats starting the pool.
constexpr size_t PARALLEL_FROM = 20'000;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of the characters of UTF-8 text.
std::vector<size_t> char_starts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation(text[i])) starts.push_back(i);
  }
  return starts;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void lower_into(std::string& out, std::string_view text) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) out[i] = ascii_lower(text[i]);
}

// A floor of a non-negative quotient as an unsigned count; negative or not a number gives 0.
size_t floor_count(double value) {
  if (!(value > 0)) return 0;
  double f = std::floor(value);
  if (f >= static_cast<double>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(f);
}

// The file a reference names, without its extension key (the filter computes that only when
// it tests the extension).
FileRef file_ref(const CategoryStats& stats, CategoryFileRef ref) { return stats.folders[ref.folder]->files[ref.index]; }

// Sorts by a key (`key_compare` gives -1, 0 or 1), then by path. The keys and names are
// materialised and the folders' path order comes from the statistics, so that comparing
// millions of files, ties included, stays cheap.
// A name's bytes where a sort item can hold them without a constructor: items are made by the
// million and filled side by side.
struct NameBytes {
  const char* data;
  size_t size;
  std::string_view view() const { return {data, size}; }
};

// Sort items by the million: in a block that asks for large pages, so that filling it costs
// a few page faults rather than one per 4 KiB.
template <class T>
class ItemBlock {
 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  explicit ItemBlock(size_t n) : m_bytes(std::max<size_t>(1, n * sizeof(T))) {
    m_data = static_cast<T*>(large() ? platform::allocate_aligned_block(m_bytes) : ::operator new(m_bytes));
    if (m_data == nullptr) throw std::bad_alloc();
  }
  ItemBlock(const ItemBlock&) = delete;
  ItemBlock& operator=(const ItemBlock&) = delete;
  ~ItemBlock() {
    if (large()) {
      platform::free_aligned_block(m_data, m_bytes);
    } else {
      ::operator delete(m_data);
    }
  }
  T* get() const { return m_data; }
  T& operator[](size_t i) const { return m_data[i]; }

 private:
  bool large() const { return m_bytes >= (size_t{4} << 20); }

  size_t m_bytes;
  T* m_data;
};

template <class Key, class KeyOf, class KeyCompare>
void sort_by_key_then_path(const CategoryStats& stats, std::vector<CategoryFileRef>& files, KeyOf key_of,
                           KeyCompare key_compare) {
  static_assert(std::is_trivially_default_constructible_v<Key>);
  struct Item {
    Key key;
    uint32_t place;  // in path order, for ties
    CategoryFileRef ref;
  };
  const size_t n = files.size();
  stats.make_path_order();
  ItemBlock<Item> items(n);
  auto fill = [&](size_t i) {
    FileRef f = file_ref(stats, files[i]);
    items[i] = Item{key_of(i, f), stats.path_place(files[i]), files[i]};
  };
  auto less = [&](const Item& a, const Item& b) {
    if (int c = key_compare(a.key, b.key); c != 0) return c < 0;
    return a.place < b.place;
  };
  if (n >= PARALLEL_FROM) {
    parallel::for_each_index(n, 4096, fill);
    parallel::sort(items.get(), items.get() + n, less);
    parallel::for_each_index(n, 4096, [&](size_t i) { files[i] = items[i].ref; });
  } else {
    for (size_t i = 0; i < n; ++i) fill(i);
    std::sort(items.get(), items.get() + n, less);
    for (size_t i = 0; i < n; ++i) files[i] = items[i].ref;
  }
}

// Card order of two entries: by size (total, then file count) or by files (count, then total),
// both descending; 0 when both are equal.
template <class T>
int card_compare(const T& a, const T& b, StatsSort sort) {
  auto descending = [](uint64_t x, uint64_t y) { return x > y ? -1 : (x < y ? 1 : 0); };
  int size = descending(a.total_size, b.total_size);
  int count = descending(a.file_count, b.file_count);
  if (sort == StatsSort::Files) return count != 0 ? count : size;
  return size != 0 ? size : count;
}

// The indices of `list` in card order, then by `tie_less`. Stable.
template <class T, class TieLess>
std::vector<size_t> card_order(const std::vector<T>& list, StatsSort sort, TieLess tie_less) {
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t ia, size_t ib) {
    if (int c = card_compare(list[ia], list[ib], sort); c != 0) return c < 0;
    return tie_less(list[ia], list[ib]);
  });
  return order;
}

}  // namespace

float usage_ratio(float percent) {
  if (!(percent > 0)) return 0;
  return std::min(percent / 100.0f, 1.0f);
}

std::string shorten_middle(std::string_view text) {
  std::vector<size_t> starts = char_starts(text);
  if (starts.size() <= 20) return std::string(text);
  std::string out(text.substr(0, starts[11]));
  out += "...";
  out += text.substr(starts[starts.size() - 6]);
  return out;
}

std::vector<size_t> category_card_order(const std::vector<CategoryRecord>& records, StatsSort sort) {
  return card_order(records, sort, [](const CategoryRecord& a, const CategoryRecord& b) { return a.category < b.category; });
}

std::optional<size_t> selected_category(const std::vector<CategoryRecord>& records, uint8_t stats_category) {
  if (stats_category != NO_CATEGORY) {
    for (size_t i = 0; i < records.size(); ++i) {
      if (static_cast<uint8_t>(records[i].category) == stats_category) return i;
    }
  }
  std::optional<size_t> best;
  for (size_t i = 0; i < records.size(); ++i) {
    const CategoryRecord& r = records[i];
    if (r.file_count == 0) continue;
    if (!best) {
      best = i;
      continue;
    }
    const CategoryRecord& b = records[*best];
    if (r.total_size > b.total_size || (r.total_size == b.total_size && r.category < b.category)) best = i;
  }
  return best;
}

std::string_view extension_text(const ExtensionStat& stat) {
  return stat.extension ? std::string_view(*stat.extension) : std::string_view();
}

std::vector<size_t> extension_card_order(const std::vector<ExtensionStat>& list, StatsSort sort) {
  return card_order(list, sort,
                    [](const ExtensionStat& a, const ExtensionStat& b) { return extension_text(a) < extension_text(b); });
}

std::optional<size_t> opened_extension(const std::vector<ExtensionStat>& list, StatsSort sort,
                                       const std::optional<std::string>& stored) {
  if (stored) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (extension_text(list[i]) == *stored) return i;
    }
  }
  // The first card with a file: the least in card order, the earlier entry on a full tie as
  // the stable order has it.
  std::optional<size_t> best;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].file_count == 0) continue;
    if (!best) {
      best = i;
      continue;
    }
    int c = card_compare(list[i], list[*best], sort);
    if (c < 0 || (c == 0 && extension_text(list[i]) < extension_text(list[*best]))) best = i;
  }
  return best;
}

std::optional<size_t> opened_extension(const std::vector<ExtensionStat>& list, const std::vector<size_t>& order,
                                       const std::optional<std::string>& stored) {
  if (stored) {
    for (size_t i : order) {
      if (extension_text(list[i]) == *stored) return i;
    }
  }
  for (size_t i : order) {
    if (list[i].file_count > 0) return i;
  }
  return std::nullopt;
}

std::optional<std::string> active_extension_chip(const CategoryRecord& record, const std::optional<std::string>& stored_chip) {
  if (!stored_chip) return std::nullopt;
  for (const ExtensionStat& e : record.extensions) {
    if (e.extension && *e.extension == *stored_chip) return stored_chip;
  }
  return std::nullopt;
}

ChipStrip extension_chip_strip(const CategoryRecord& record, const std::optional<std::string>& stored_chip) {
  ChipStrip strip;
  strip.active = active_extension_chip(record, stored_chip);
  std::vector<ExtensionChip> candidates;
  for (const ExtensionStat& e : record.extensions) {
    if (!e.extension) continue;
    candidates.push_back({*e.extension, e.total_size});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const ExtensionChip& a, const ExtensionChip& b) {
    if (a.total_size != b.total_size) return a.total_size > b.total_size;
    return a.text < b.text;
  });
  if (candidates.size() > EXTENSION_CHIP_LIMIT) candidates.resize(EXTENSION_CHIP_LIMIT);
  if (strip.active) {
    bool kept = std::any_of(candidates.begin(), candidates.end(),
                            [&](const ExtensionChip& c) { return c.text == *strip.active; });
    if (!kept) candidates.push_back({*strip.active, 0});
  }
  strip.chips = std::move(candidates);
  return strip;
}

std::string detail_search_query(std::string_view search) {
  std::string out;
  lower_into(out, trim_unicode_space(search));
  return out;
}

uint64_t min_size_bytes(uint64_t mb) {
  if (mb > std::numeric_limits<uint64_t>::max() / MIB) return std::numeric_limits<uint64_t>::max();
  return mb * MIB;
}

DetailFilter category_detail_filter(const std::optional<std::string>& active_chip, uint64_t min_size_mb,
                                    std::string_view search) {
  DetailFilter f;
  if (active_chip) {
    f.test = ExtensionTest::Equals;
    f.extension = *active_chip;
  }
  f.min_bytes = min_size_bytes(min_size_mb);
  f.query = detail_search_query(search);
  return f;
}

DetailFilter extension_detail_filter(std::string_view opened, uint64_t min_size_mb, std::string_view search) {
  DetailFilter f;
  f.test = opened.empty() ? ExtensionTest::NoExtension : ExtensionTest::Equals;
  f.extension = std::string(opened);
  f.min_bytes = min_size_bytes(min_size_mb);
  f.query = detail_search_query(search);
  return f;
}

namespace {

bool extension_passes(const std::optional<std::string>& key, const DetailFilter& filter) {
  switch (filter.test) {
    case ExtensionTest::Equals: return key && *key == filter.extension;
    case ExtensionTest::NoExtension: return !key;
    default: return true;
  }
}

// Whether a folder's lowered text holds the query, as stored or as it is shown.
bool folder_text_holds(std::string_view lowered_dir, const std::string& query) {
  if (lowered_dir.find(query) != std::string_view::npos) return true;
  if (!path_holds_hidden_character(lowered_dir)) return false;
  std::string shown;
  lower_into(shown, show_path_characters(lowered_dir));
  return shown.find(query) != std::string::npos;
}

// The text test with reusable buffers: the lowered name, then the lowered path.
class TextMatcher {
 public:
  explicit TextMatcher(const std::string& q) : query(q), query_has_slash(q.find(PATH_SEPARATOR) != std::string::npos) {}

  // `dir_native` is asked for only when `dir` differs from the last folder (or is null): a
  // folder's path is built once for all its files.
  template <class DirText>
  bool matches(const DirNode* dir, DirText&& dir_native, std::string_view name) {
    if (dir != folder || dir == nullptr) {
      folder = dir;
      lower_into(folder_text, bytes_as_text(dir_native()));
      if (folder_text.empty() || !is_path_separator(folder_text.back())) folder_text += PATH_SEPARATOR;
      folder_matches = folder_text_holds(folder_text, query);
    }
    return matches_in(folder_text, folder_matches, name);
  }

  // The same test with the folder's lowered text (with its trailing separator) at hand.
  bool matches_in(std::string_view dir_text, bool dir_matches, std::string_view name) {
    // The folder part of the path holds the query: every file of the folder passes.
    if (dir_matches) return true;
    lower_into(lowered, name);
    if (name_matches(dir_text, lowered)) return true;
    // A name with a hidden character is found by the text it is shown as, too.
    if (!holds_hidden_character(name)) return false;
    lower_into(lowered, show_hidden_characters(name));
    return name_matches(dir_text, lowered);
  }

 private:
  bool name_matches(std::string_view dir_text, std::string_view lowered_name) {
    if (lowered_name.find(query) != std::string::npos) return true;
    // Elsewhere a match in the path must span the separator, so the query holds a "/". The
    // folder's text holds none, so a match starts in its last bytes, one fewer than the query's:
    // a deep folder's whole text is not copied for each of its files.
    if (!query_has_slash) return false;
    size_t keep = std::min(dir_text.size(), query.size() - 1);
    path.assign(dir_text.substr(dir_text.size() - keep));
    path += lowered_name;
    return path.find(query) != std::string::npos;
  }

  const std::string& query;
  bool query_has_slash = false;
  std::string lowered;
  // The lowered folder text with its trailing "/", kept while files of one folder follow.
  const DirNode* folder = nullptr;
  std::string folder_text;
  bool folder_matches = false;
  std::string path;
};

// Whether each folder's lowered text holds the query: worked out once for a long list, whose
// files (in a sorted list) change folders at almost every file.
std::vector<uint8_t> folders_holding(const CategoryStats& stats, const std::string& query) {
  std::vector<uint8_t> holds(stats.folders.size());
  parallel::for_each_index(stats.folders.size(), 1024, [&](size_t i) {
    std::string scratch;
    holds[i] = folder_text_holds(stats.lowered_text(static_cast<uint32_t>(i), scratch), query);
  });
  return holds;
}

// What a search needs of each folder where the statistics keep no folder texts (a tree so deep
// that its paths together would outgrow it): whether the folder's lowered text holds the
// query, and the text's last bytes, one fewer than the query's, through which a match in a
// path may run on into a file's name (where the text itself holds none). Made in one walk
// that extends one text folder by folder: making each folder's text anew would take time in
// proportion to the depth for every folder.
struct FolderMatches {
  std::vector<uint8_t> holds;
  std::vector<std::string> tails;
};

FolderMatches match_folders(const CategoryStats& stats, const std::string& query) {
  FolderMatches m;
  m.holds.assign(stats.folders.size(), 0);
  m.tails.resize(stats.folders.size());
  if (!stats.tree) return m;
  std::vector<std::pair<const DirNode*, uint32_t>> index(stats.folders.size());
  for (uint32_t i = 0; i < stats.folders.size(); ++i) index[i] = {stats.folders[i], i};
  std::sort(index.begin(), index.end());
  struct Frame {
    const DirNode* node;
    size_t length;        // of its text
    size_t shown_length;  // of its shown text
    bool holds;           // the text or its shown form holds the query
  };
  // The lowered text, and beside it the same text with every name as it is shown (hidden
  // characters visible), both extended name by name: a folder below a name with a hidden
  // character has its text shown once, not its whole path again for every folder below.
  std::string text;
  std::string shown;
  std::string name;
  std::string shown_name;
  std::vector<Frame> stack;
  auto visit = [&](const DirNode& node, const Frame* parent) {
    size_t start = 0;
    size_t shown_start = 0;
    bool below_parent = parent != nullptr && node.place().parent() == &parent->node->place();
    if (below_parent) {
      // A name below its parent: the parent's text, the name, a separator.
      text.resize(parent->length);
      shown.resize(parent->shown_length);
      size_t at = text.size();
      size_t shown_at = shown.size();
      lower_into(name, bytes_as_text(node.raw_name()));
      text += name;
      if (text.size() == at || !is_path_separator(text.back())) text += PATH_SEPARATOR;
      std::string_view piece = std::string_view(text).substr(at);
      if (path_holds_hidden_character(piece)) {
        lower_into(shown_name, show_path_characters(piece));
        shown += shown_name;
      } else {
        shown += piece;
      }
      // The parent's texts hold no match (else it holds, and so does this one): a new one ends
      // in this name.
      start = at + 1 >= query.size() ? at + 1 - query.size() : 0;
      shown_start = shown_at + 1 >= query.size() ? shown_at + 1 - query.size() : 0;
    } else {
      // The walk's root, or a node made with a whole path of its own.
      text.clear();
      append_lowered_text(node, text);
      lower_into(shown, show_path_characters(text));
    }
    bool holds = (below_parent && parent->holds) || text.find(query, start) != std::string::npos ||
                 shown.find(query, shown_start) != std::string::npos;
    auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(&node, uint32_t{0}));
    if (found != index.end() && found->first == &node) {
      m.holds[found->second] = holds;
      size_t keep = std::min(text.size(), query.empty() ? size_t{0} : query.size() - 1);
      m.tails[found->second] = text.substr(text.size() - keep);
    }
    stack.push_back({&node, text.size(), shown.size(), holds});
  };
  // Each folder is visited from its parent's text, which the walk keeps as it goes down: the
  // stack holds the folders whose subfolders are still to come, with their place in the text.
  struct Pending {
    const DirNode* node;
    size_t parent;  // index in `stack` of its parent's frame, or SIZE_MAX
  };
  std::vector<Pending> pending{{stats.tree.get(), SIZE_MAX}};
  while (!pending.empty()) {
    Pending p = pending.back();
    pending.pop_back();
    stack.resize(p.parent == SIZE_MAX ? 0 : p.parent + 1);
    visit(*p.node, stack.empty() ? nullptr : &stack.back());
    for (auto it = p.node->children.rbegin(); it != p.node->children.rend(); ++it) {
      pending.push_back({it->get(), stack.size() - 1});
    }
  }
  return m;
}

// Whether each folder's lowered text holds the query, worked out the first time a file of the
// folder is tested: in a sorted list the files of one folder lie far apart, and a deep folder's
// text and its shown form are not read again for each of them. Shared by the pieces of a
// filter run side by side; any thread.
class FolderHoldsMemo {
 public:
  explicit FolderHoldsMemo(size_t folders) : m_known(std::make_unique<std::atomic<uint8_t>[]>(folders)) {}

  bool holds(uint32_t folder, std::string_view lowered_dir, const std::string& query) {
    uint8_t known = m_known[folder].load(std::memory_order_relaxed);
    if (known == 0) {
      known = folder_text_holds(lowered_dir, query) ? 2 : 1;
      m_known[folder].store(known, std::memory_order_relaxed);
    }
    return known == 2;
  }

 private:
  std::unique_ptr<std::atomic<uint8_t>[]> m_known;  // 0: not yet, 1: no, 2: yes
};

// What a search knows of the folders before it tests files: whether each folder's text holds
// the query (all at once for a long list, else as its files come), or, where the statistics
// keep no folder texts, the folder matches. Empty without a query.
struct FolderTests {
  std::optional<std::vector<uint8_t>> holds;
  std::optional<FolderMatches> matches;
  std::optional<FolderHoldsMemo> memo;
};

FolderTests folder_tests_for(const CategoryStats& stats, const DetailFilter& filter, size_t files) {
  FolderTests t;
  if (filter.query.empty() || stats.folders.empty()) return t;
  if (stats.lowered_pieces.empty()) {
    t.matches = match_folders(stats, filter.query);
  } else if (files >= PARALLEL_FROM && files > stats.folders.size()) {
    t.holds = folders_holding(stats, filter.query);
  } else {
    t.memo.emplace(stats.folders.size());
  }
  return t;
}

// Whether one file passes, with what `tests` knows of the folders.
class FilePass {
 public:
  FilePass(const CategoryStats& stats, const DetailFilter& filter, FolderTests& tests)
      : m_stats(stats), m_filter(filter), m_tests(tests), m_matcher(filter.query) {}

  bool operator()(CategoryFileRef ref) {
    FileRef f = file_ref(m_stats, ref);
    if (m_filter.test != ExtensionTest::Any) {
      if (!extension_passes(file_extension_key(f.raw_name), m_filter)) return false;
    }
    if (f.size < m_filter.min_bytes) return false;
    if (m_filter.query.empty()) return true;
    if (ref.folder != m_folder) {
      m_folder = ref.folder;
      if (m_tests.matches) {
        m_dir = m_tests.matches->tails[ref.folder];
        m_folder_holds = m_tests.matches->holds[ref.folder] != 0;
      } else {
        m_dir = m_stats.lowered_text(ref.folder, m_scratch);
        if (m_tests.holds) m_folder_holds = (*m_tests.holds)[ref.folder] != 0;
        else if (m_tests.memo) m_folder_holds = m_tests.memo->holds(ref.folder, m_dir, m_filter.query);
        else m_folder_holds = folder_text_holds(m_dir, m_filter.query);
      }
    }
    return m_matcher.matches_in(m_dir, m_folder_holds, f.name);
  }

 private:
  const CategoryStats& m_stats;
  const DetailFilter& m_filter;
  FolderTests& m_tests;
  TextMatcher m_matcher;
  // The last file's folder, its text (in `m_scratch` where the statistics keep none) and
  // whether that holds the query.
  uint32_t m_folder = UINT32_MAX;
  std::string_view m_dir;
  bool m_folder_holds = false;
  std::string m_scratch;
};

// The files of `files` that pass, in order, tested on one thread.
void filter_range(const CategoryStats& stats, std::span<const CategoryFileRef> files, const DetailFilter& filter,
                  std::vector<CategoryFileRef>& out, FolderTests& tests) {
  FilePass passes(stats, filter, tests);
  for (CategoryFileRef ref : files) {
    if (passes(ref)) out.push_back(ref);
  }
}

// A list of `n` files to be overwritten; a long one asks for large pages before it is first
// written, so that it costs a few page faults rather than one per 4 KiB.
std::vector<CategoryFileRef> list_of_size(size_t n) {
  std::vector<CategoryFileRef> out;
  out.reserve(n);
  if (n * sizeof(CategoryFileRef) >= (size_t{4} << 20)) platform::advise_large_pages(out.data(), n * sizeof(CategoryFileRef));
  out.resize(n);
  return out;
}

// Pieces of a long list tested side by side.
constexpr size_t FILTER_PIECES = 64;

// The files of `files` whose `keep` is true, in order, joined from pieces kept side by side.
template <class Keep>
std::vector<CategoryFileRef> keep_in_pieces(std::span<const CategoryFileRef> files, Keep keep) {
  std::vector<std::vector<CategoryFileRef>> parts(FILTER_PIECES);
  size_t chunk = (files.size() + FILTER_PIECES - 1) / FILTER_PIECES;
  parallel::for_each_index(FILTER_PIECES, 1, [&](size_t i) {
    size_t begin = std::min(files.size(), i * chunk);
    keep(i, files.subspan(begin, std::min(chunk, files.size() - begin)), parts[i]);
  });
  std::vector<size_t> starts(FILTER_PIECES + 1, 0);
  for (size_t i = 0; i < FILTER_PIECES; ++i) starts[i + 1] = starts[i] + parts[i].size();
  std::vector<CategoryFileRef> out = list_of_size(starts.back());
  parallel::for_each_index(FILTER_PIECES, 1, [&](size_t i) {
    std::copy(parts[i].begin(), parts[i].end(), out.begin() + static_cast<std::ptrdiff_t>(starts[i]));
    parts[i] = {};
  });
  return out;
}

}  // namespace

bool detail_file_passes(const CategoryFile& file, const DetailFilter& filter) {
  if (!extension_passes(file.extension, filter)) return false;
  if (file.size < filter.min_bytes) return false;
  if (filter.query.empty()) return true;
  TextMatcher matcher(filter.query);
  return matcher.matches(nullptr, [&] { return utf8_from_path(file.dir()); }, file.name);
}

std::vector<CategoryFileRef> filter_detail_files(const CategoryStats& stats, std::span<const CategoryFileRef> files,
                                                 const DetailFilter& filter) {
  std::vector<CategoryFileRef> out;
  FolderTests tests = folder_tests_for(stats, filter, files.size());
  if (files.size() < PARALLEL_FROM) {
    filter_range(stats, files, filter, out, tests);
    return out;
  }
  return keep_in_pieces(files, [&](size_t, std::span<const CategoryFileRef> part, std::vector<CategoryFileRef>& kept) {
    filter_range(stats, part, filter, kept, tests);
  });
}

std::optional<std::vector<CategoryFileRef>> filter_ordered_files(const CategoryStats& stats,
                                                                 std::span<const CategoryFileRef> source,
                                                                 std::span<const CategoryFileRef> ordered,
                                                                 const DetailFilter& filter) {
  if (ordered.size() < PARALLEL_FROM) {
    auto out = filter_detail_files(stats, ordered, filter);
    if (out.size() == ordered.size()) return std::nullopt;
    return out;
  }
  // One bit per file of the statistics, set for the files of `source` that pass. Pieces share
  // the words at their edges, so bits are set atomically.
  const size_t words = (stats.folder_first.back() + 63) / 64;
  auto bits = std::make_unique<std::atomic<uint64_t>[]>(words);
  FolderTests tests = folder_tests_for(stats, filter, source.size());
  size_t chunk = (source.size() + FILTER_PIECES - 1) / FILTER_PIECES;
  parallel::for_each_index(FILTER_PIECES, 1, [&](size_t i) {
    size_t begin = std::min(source.size(), i * chunk);
    FilePass passes(stats, filter, tests);
    uint64_t word = 0;
    size_t at = SIZE_MAX;
    for (CategoryFileRef ref : source.subspan(begin, std::min(chunk, source.size() - begin))) {
      if (!passes(ref)) continue;
      size_t number = stats.file_number(ref);
      if (number / 64 != at) {
        if (word != 0) bits[at].fetch_or(word, std::memory_order_relaxed);
        at = number / 64;
        word = 0;
      }
      word |= uint64_t{1} << (number % 64);
    }
    if (word != 0) bits[at].fetch_or(word, std::memory_order_relaxed);
  });
  auto kept = [&](CategoryFileRef ref) {
    size_t number = stats.file_number(ref);
    return ((bits[number / 64].load(std::memory_order_relaxed) >> (number % 64)) & 1) != 0;
  };
  // Counted first, so that a list every file passes is not copied, and the others are written
  // in place at each piece's start.
  chunk = (ordered.size() + FILTER_PIECES - 1) / FILTER_PIECES;
  auto piece = [&](size_t i) {
    size_t begin = std::min(ordered.size(), i * chunk);
    return ordered.subspan(begin, std::min(chunk, ordered.size() - begin));
  };
  std::vector<size_t> starts(FILTER_PIECES + 1, 0);
  parallel::for_each_index(FILTER_PIECES, 1, [&](size_t i) {
    starts[i + 1] = static_cast<size_t>(std::count_if(piece(i).begin(), piece(i).end(), kept));
  });
  for (size_t i = 0; i < FILTER_PIECES; ++i) starts[i + 1] += starts[i];
  if (starts.back() == ordered.size()) return std::nullopt;
  std::vector<CategoryFileRef> out = list_of_size(starts.back());
  parallel::for_each_index(FILTER_PIECES, 1, [&](size_t i) {
    std::copy_if(piece(i).begin(), piece(i).end(), out.begin() + static_cast<std::ptrdiff_t>(starts[i]), kept);
  });
  return out;
}

std::span<const CategoryFileRef> extension_view_files(const CategoryStats& stats, std::string_view opened) {
  std::optional<std::string> key;
  if (!opened.empty()) key = std::string(opened);
  auto id = static_cast<size_t>(category_of_extension(key));
  if (id >= stats.categories.size()) return {};
  return stats.categories[id].files;
}

int compare_names_ascii_lower(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
    auto cb = static_cast<unsigned char>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void sort_detail_files(const CategoryStats& stats, std::vector<CategoryFileRef>& files, DetailSort sort) {
  auto descending = [](auto a, auto b) { return a > b ? -1 : (a < b ? 1 : 0); };
  switch (sort) {
    case DetailSort::Time:
      sort_by_key_then_path<int64_t>(
          stats, files, [](size_t, const FileRef& f) { return f.modified.value_or(0); }, descending);
      break;
    case DetailSort::Name: {
      // The lowered names, made once into one buffer, compare by their bytes: the same order as
      // compare_names_ascii_lower at the cost of a plain comparison.
      const size_t n = files.size();
      auto starts = std::make_unique_for_overwrite<size_t[]>(n + 1);
      starts[0] = 0;
      parallel::for_each_index(n, 4096, [&](size_t i) { starts[i + 1] = file_ref(stats, files[i]).name.size(); });
      for (size_t i = 0; i < n; ++i) starts[i + 1] += starts[i];
      auto lowered = std::make_unique_for_overwrite<char[]>(std::max<size_t>(1, starts[n]));
      auto lowered_name = [&](size_t i, const FileRef& f) {
        char* out = lowered.get() + starts[i];
        for (size_t k = 0; k < f.name.size(); ++k) out[k] = ascii_lower(f.name[k]);
        return NameBytes{out, f.name.size()};
      };
      sort_by_key_then_path<NameBytes>(stats, files, lowered_name, [](NameBytes a, NameBytes b) {
        int c = a.view().compare(b.view());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      });
      break;
    }
    default:
      sort_by_key_then_path<uint64_t>(stats, files, [](size_t, const FileRef& f) { return f.size; }, descending);
      break;
  }
}

RowWindow detail_row_window(float window_height, float reserved, float scroll_y, size_t n) {
  double visible = std::max(static_cast<double>(window_height) - static_cast<double>(reserved), 160.0);
  double s = static_cast<double>(scroll_y);
  size_t end = std::min(saturating_add(floor_count((s + visible) / STATS_ROW_HEIGHT), 7), n);
  size_t row = floor_count(s / STATS_ROW_HEIGHT);
  size_t first = std::min(row > 6 ? row - 6 : 0, n);
  return {first, end};
}
