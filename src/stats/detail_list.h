// The matched files of a statistics view's detail list: the inputs that decide them, computing
// them on any thread, narrowing a kept list instead of the whole source, and the few recent
// lists kept for reuse.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "stats/category_stats.h"
#include "stats/detail_filter.h"
#include "stats/stats_sort.h"
#include "utils/channel.h"

// A matched list: never changed once made, so threads share it freely.
using DetailFiles = std::shared_ptr<const std::vector<CategoryFileRef>>;

// A matched list made of `files`. A long one is freed on a thread of its own once its last
// holder lets go, wherever that is: freeing millions of entries takes long enough to be seen
// on the window's thread. Any thread.
DetailFiles make_detail_files(std::vector<CategoryFileRef> files);

// What decides a matched list. The statistics are held, so the files a list names stay readable
// wherever the list goes; two keys name the same statistics only by the same object.
struct DetailListKey {
  std::shared_ptr<const CategoryStats> stats;
  DetailSource source;
  DetailFilter filter;
  DetailSort sort = DetailSort::Size;

  bool operator==(const DetailListKey&) const = default;
};

// True when every match of `narrower` is a match of `wider`, in the same order: the same
// statistics, source, extension test and sort, a minimum size at least as high, and a search
// text that holds the wider one's (a file passes a text when its lowered path holds it).
bool narrows(const DetailListKey& narrower, const DetailListKey& wider);

// The work of computing `key`: the files of `base` when given, else the source's files, and
// the folders of the counted tree while the statistics' path order is not made yet; with a
// search, also the folder texts it reads (their bytes where the statistics keep them, else
// every folder of the tree, walked to make them).
size_t detail_list_work(const DetailListKey& key, const DetailFiles& base);

// The matched list of `key`: the source's files that pass, sorted; or, given `base` (a list that
// `key` narrows), those of `base` that pass, in its order. Null when `cancel` was set before it
// was done. Any thread.
DetailFiles compute_detail_list(const DetailListKey& key, const DetailFiles& base,
                                const std::atomic<bool>* cancel = nullptr);

// The last few matched lists, newest first: the newest one, the newest without a search or a
// minimum size (the base of most narrowed lists), and the others while their files add up to
// at most `limit` references. UI thread.
class DetailListCache {
 public:
  explicit DetailListCache(size_t limit = 8'000'000) : m_limit(limit) {}

  DetailFiles find(const DetailListKey& key) const;
  // The shortest kept list that `key` narrows, or null.
  DetailFiles narrowest_base(const DetailListKey& key) const;
  void add(const DetailListKey& key, DetailFiles files);
  // Lets go of every list not of `stats` (null: of every list).
  void keep_only(const CategoryStats* stats);
  size_t size() const { return m_entries.size(); }

 private:
  size_t m_limit;
  std::vector<std::pair<DetailListKey, DetailFiles>> m_entries;
};

// One computed list, tagged with the request it answers.
struct DetailListResult {
  uint64_t generation = 0;
  DetailFiles files;  // null: cancelled
};

// Computes `key` (from `base` when given) and sends one result, then calls `wake` (when set),
// unless cancelled first; a failure sends an empty list. Runs on its own worker thread.
void detail_list_worker(Sender<DetailListResult> tx, uint64_t generation, DetailListKey key, DetailFiles base,
                        std::shared_ptr<const std::atomic<bool>> cancel, std::function<void()> wake = {});
