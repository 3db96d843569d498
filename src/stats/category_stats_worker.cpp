// The statistics thread's body.
#include "stats/category_stats_worker.h"

#include "stats/below_full_width.h"

void category_stats_worker(Sender<CategoryStatsResult> tx, std::string request_path,
                           DirNodePtr node) {
  CategoryStats stats;
  // The counting runs inside the lambda given to run_below_full_width, which fills stats by
  // reference.
  run_below_full_width([&] { stats = compute_category_stats(std::move(node)); });
  // Sends the request path with the stats, as the cache key the receiver files them under.
  tx.send(CategoryStatsResult{std::move(request_path), std::move(stats)});
}
