// Matched lists of the statistics views' detail lists.
#include "stats/detail_list.h"

#include <algorithm>
#include <memory>

#include "stats/below_full_width.h"
#include "stats/stats_layout.h"
#include "utils/thread.h"

namespace {

std::span<const CategoryFileRef> source_files(const DetailListKey& key) {
  const CategoryStats& stats = *key.stats;
  switch (key.source.kind) {
    case DetailSource::Kind::Category:
      if (key.source.category < stats.categories.size()) return stats.categories[key.source.category].files;
      return {};
    case DetailSource::Kind::Extension: return extension_view_files(stats, key.source.extension);
    default: return {};
  }
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

}  // namespace

bool narrows(const DetailListKey& narrower, const DetailListKey& wider) {
  const DetailFilter& n = narrower.filter;
  const DetailFilter& w = wider.filter;
  return narrower.stats == wider.stats && narrower.source == wider.source && narrower.sort == wider.sort &&
         n.test == w.test && n.extension == w.extension && n.min_bytes >= w.min_bytes &&
         n.query.find(w.query) != std::string::npos;
}

namespace {

// Bytes of folder text a search reads for the work of testing one file.
constexpr size_t TEXT_BYTES_PER_FILE = 64;

// The work of a search's folder texts, which grows with the paths' length rather than with the
// files: the kept texts are read (a deep folder's whole path, and its shown form where a name
// holds a hidden character); where none are kept, every folder of the tree is walked to make
// them, whatever the files listed.
size_t search_text_work(const DetailListKey& key) {
  const CategoryStats& stats = *key.stats;
  if (key.filter.query.empty() || stats.folders.empty()) return 0;
  if (stats.lowered_pieces.empty()) return stats.tree ? static_cast<size_t>(stats.tree->dir_count) + 1 : 0;
  size_t bytes = 0;
  for (const std::string& piece : stats.lowered_pieces) bytes += piece.size();
  return bytes / TEXT_BYTES_PER_FILE;
}

}  // namespace

size_t detail_list_work(const DetailListKey& key, const DetailFiles& base) {
  if (!key.stats) return 0;
  if (base) return base->size() + search_text_work(key);
  // The first list sorted also orders the paths of the tree, walking every folder of it: in a
  // deep tree that walk, not the files, is the work.
  const CategoryStats& stats = *key.stats;
  size_t walk = stats.path_order_made() || !stats.tree ? 0 : static_cast<size_t>(stats.tree->dir_count) + 1;
  return source_files(key).size() + walk + search_text_work(key);
}

DetailFiles compute_detail_list(const DetailListKey& key, const DetailFiles& base, const std::atomic<bool>* cancel) {
  if (!key.stats) return std::make_shared<const std::vector<CategoryFileRef>>();
  const CategoryStats& stats = *key.stats;
  if (base) {
    // The base is in the key's order already: a subset of it keeps that order. A base holding
    // a good part of the source is tested in the source's walk order, which reads memory in
    // sequence, and only read for its order.
    std::span<const CategoryFileRef> source = source_files(key);
    if (base->size() >= source.size() / 4) {
      auto kept = filter_ordered_files(stats, source, *base, key.filter);
      // Every file of the base passes: the base is the list, shared.
      if (!kept) return base;
      return make_detail_files(std::move(*kept));
    }
    return make_detail_files(filter_detail_files(stats, *base, key.filter));
  }
  std::vector<CategoryFileRef> matched = filter_detail_files(stats, source_files(key), key.filter);
  if (cancelled(cancel)) return nullptr;
  sort_detail_files(stats, matched, key.sort);
  if (cancelled(cancel)) return nullptr;
  return make_detail_files(std::move(matched));
}

DetailFiles make_detail_files(std::vector<CategoryFileRef> files) {
  // From here on freeing the list takes long enough to be felt where the last holder lets go.
  constexpr size_t FREED_ON_A_THREAD_FROM = size_t{1} << 17;
  if (files.size() < FREED_ON_A_THREAD_FROM) return std::make_shared<const std::vector<CategoryFileRef>>(std::move(files));
  return DetailFiles(new std::vector<CategoryFileRef>(std::move(files)), [](const std::vector<CategoryFileRef>* list) {
    free_on_own_thread(std::unique_ptr<const std::vector<CategoryFileRef>>(list));
  });
}

DetailFiles DetailListCache::find(const DetailListKey& key) const {
  for (const auto& [k, files] : m_entries) {
    if (k == key) return files;
  }
  return nullptr;
}

DetailFiles DetailListCache::narrowest_base(const DetailListKey& key) const {
  DetailFiles best;
  for (const auto& [k, files] : m_entries) {
    if (narrows(key, k) && (!best || files->size() < best->size())) best = files;
  }
  return best;
}

void DetailListCache::add(const DetailListKey& key, DetailFiles files) {
  std::erase_if(m_entries, [&](const auto& entry) { return entry.first == key; });
  m_entries.insert(m_entries.begin(), {key, std::move(files)});
  // The newest list stays, and so does the newest sorted list without a search or a minimum
  // size: it is the base most searches narrow, and costs a whole sort to make again. The
  // others stay while they add up to the limit, the oldest going first.
  auto unfiltered = [](const DetailListKey& k) { return k.filter.query.empty() && k.filter.min_bytes == 0; };
  size_t base = m_entries.size();
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (unfiltered(m_entries[i].first)) {
      base = i;
      break;
    }
  }
  size_t total = 0;
  for (size_t i = 1; i < m_entries.size(); ++i) {
    if (i == base) continue;
    total += m_entries[i].second->size();
    if (total > m_limit) {
      // This one and every older one go, but for the base.
      if (base > i) std::swap(m_entries[i], m_entries[base]), ++i;
      m_entries.resize(i);
      break;
    }
  }
}

void DetailListCache::keep_only(const CategoryStats* stats) {
  std::erase_if(m_entries, [&](const auto& entry) { return stats == nullptr || entry.first.stats.get() != stats; });
}

void detail_list_worker(Sender<DetailListResult> tx, uint64_t generation, DetailListKey key, DetailFiles base,
                        std::shared_ptr<const std::atomic<bool>> cancel, std::function<void()> wake) {
  DetailFiles files;
  try {
    run_below_full_width([&] { files = compute_detail_list(key, base, cancel.get()); });
  } catch (...) {
    // Out of memory for the list: an empty list rather than an end to the program.
    files = std::make_shared<const std::vector<CategoryFileRef>>();
  }
  if (!files) return;  // cancelled: nobody waits for it
  // The statistics go before the message does, so the last reference to a dropped tree is
  // never let go of on the UI thread by this worker's leftovers.
  key = {};
  base.reset();
  tx.send(DetailListResult{generation, std::move(files)});
  if (wake) wake();
}
