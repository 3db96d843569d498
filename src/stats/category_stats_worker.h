// The statistics thread's body and its one message.
#pragma once

#include <string>

#include "scan/dir_node.h"
#include "stats/category_stats.h"
#include "utils/channel.h"

// The statistics of one request: the request path (the cache key) and the result.
struct CategoryStatsResult {
  std::string path;
  CategoryStats stats;
};

// Computes the statistics of `node` and sends exactly one CategoryStatsResult; a send to a
// dropped receiver loses it quietly. Runs on its own worker thread.
void category_stats_worker(Sender<CategoryStatsResult> tx, std::string request_path,
                           DirNodePtr node);
