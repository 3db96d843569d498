// The statistics views' detail lists in the state: computed on workers for long lists, the
// previous list shown meanwhile, stale answers dropped, kept lists reused; and the statistics
// themselves: served from the cache, one worker per folder, none kept below a rescan.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"

namespace {

// A folder of `n` documents "doc_<i>.txt" (and one image) held in memory with its statistics
// in the cache and the Categories view open; every list goes to a worker.
AppState open_folder(const TempTree& t, size_t n) {
  AppState s = make_test_state(t, "/h");
  auto root = std::make_shared<DirNode>("/big");
  for (size_t i = 0; i < n; ++i) root->add_file("doc_" + std::to_string(i) + ".txt", 1000 + i, 1'600'000'000);
  root->add_file("photo.png", 5, std::nullopt);
  s.current_path = "/big";
  s.scan_tree = root;
  s.stats_cache.insert_or_assign("/big", std::make_shared<const CategoryStats>(compute_category_stats(root)));
  s.detail_inline_limit = 0;
  return s;
}

const StatsDetailList& categories(const AppState& s) { return s.stats_details[0]; }

TEST(StatsDetails, ALongListArrivesFromAWorkerAndAStaleOneIsNeverShown) {
  TempTree t;
  AppState s = open_folder(t, 2000);
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  ASSERT_TRUE(categories(s).computing()) << "the first list is computed off the UI thread";
  EXPECT_EQ(categories(s).files, nullptr);
  tick_until(s, [&] { return !categories(s).computing(); });
  ASSERT_NE(categories(s).files, nullptr);
  EXPECT_EQ(categories(s).files->size(), 2000u);
  DetailFiles first = categories(s).files;
  uint64_t computed = categories(s).computations;

  // Two keys in a row: the first answer is stale and dropped; meanwhile the full list stays.
  update(s, Message::CategorySearchChanged{"doc_1"});
  ASSERT_TRUE(categories(s).computing());
  update(s, Message::CategorySearchChanged{"doc_19"});
  EXPECT_EQ(categories(s).files, first) << "the previous list stays shown while computing";
  tick_until(s, [&] { return !categories(s).computing(); });
  EXPECT_EQ(categories(s).computations, computed + 1);
  EXPECT_EQ(categories(s).key->filter.query, "doc_19");
  EXPECT_EQ(categories(s).files->size(), 111u);  // doc_19, doc_190 … doc_199, doc_1900 … doc_1999

  // Back to the empty text: the kept list, at once and without a worker.
  update(s, Message::CategorySearchChanged{""});
  EXPECT_FALSE(categories(s).computing());
  EXPECT_EQ(categories(s).files, first);
}

TEST(StatsDetails, SwitchingViewsKeepsEachViewsList) {
  TempTree t;
  AppState s = open_folder(t, 500);
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  tick_until(s, [&] { return !categories(s).computing(); });
  DetailFiles docs = categories(s).files;
  uint64_t computed = categories(s).computations;

  update(s, Message::SetFilesSubview{FilesSubview::Extensions});
  tick_until(s, [&] { return !s.stats_details[1].computing(); });
  EXPECT_EQ(s.stats_details[1].files->size(), 500u);  // txt, the largest extension
  update(s, Message::ShowFiles{});
  for (FilesSubview back : {FilesSubview::Categories, FilesSubview::Extensions}) {
    update(s, Message::SetFilesSubview{back});
    EXPECT_FALSE(categories(s).computing());
    EXPECT_FALSE(s.stats_details[1].computing());
  }
  EXPECT_EQ(categories(s).files, docs);
  EXPECT_EQ(categories(s).computations, computed);

  // Another category while its list is computed, then back before it arrives: the request is
  // dropped and the shown list is the right one again.
  update(s, Message::OpenCategory{FileCategory::Images});
  ASSERT_TRUE(categories(s).computing());
  update(s, Message::OpenCategory{FileCategory::Documents});
  EXPECT_FALSE(categories(s).computing());
  EXPECT_EQ(categories(s).files, docs);
}

TEST(StatsDetails, ListsOfAReplacedTreeGo) {
  TempTree t;
  AppState s = open_folder(t, 300);
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  tick_until(s, [&] { return !categories(s).computing(); });
  std::weak_ptr<const CategoryStats> old = s.stats_cache.at("/big");

  // New statistics for the folder: the old list is not shown for them, and nothing keeps the
  // old statistics alive.
  auto root = std::make_shared<DirNode>("/big");
  root->add_file("one.txt", 1, std::nullopt);
  s.scan_tree = root;
  s.stats_cache.insert_or_assign("/big", std::make_shared<const CategoryStats>(compute_category_stats(root)));
  update(s, Message::Tick{});
  EXPECT_EQ(categories(s).files, nullptr);
  tick_until(s, [&] { return !categories(s).computing(); });
  EXPECT_EQ(categories(s).files->size(), 1u);
  EXPECT_TRUE(old.expired());

  // Statistics gone from the cache: no list at all.
  s.stats_cache.clear();
  update(s, Message::Tick{});
  EXPECT_FALSE(categories(s).key);
  EXPECT_EQ(categories(s).files, nullptr);
}

TEST(Statistics, CacheHitNoSecondWorkerAndNoStaleNumbersAfterARescan) {
  TempTree t;
  AppState s = make_state(t, "/virtual/home", /*test_mode=*/true);
  update(s, Message::Refresh{});
  std::string sub = s.scan_tree->children[0]->path().string();
  auto counting = [](DirNodePtr node) {
    CategoryStats stats;
    stats.tree = std::move(node);
    return std::make_shared<const CategoryStats>(std::move(stats));
  };
  s.stats_cache[s.current_path] = counting(s.scan_tree);
  s.stats_cache[sub] = counting(s.scan_tree->children[0]);
  s.stats_cache["/virtual/homer"] = counting(std::make_shared<DirNode>("/virtual/homer"));
  update(s, Message::SetFilesSubview{FilesSubview::Categories});
  EXPECT_FALSE(s.stats_rx);  // served from the cache
  EXPECT_EQ(s.stats_state, CategoryStatsState{CategoryStatsState::Ready{s.current_path}});

  // A computation for the folder is running: switching the subview starts no second one.
  s.stats_cache.erase(s.current_path);
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  s.stats_rx = std::move(rx);
  s.stats_request_path = s.current_path;
  s.stats_request_node = s.scan_tree;
  s.stats_state = CategoryStatsState{CategoryStatsState::Computing{s.current_path}};
  update(s, Message::SetFilesSubview{FilesSubview::Extensions});
  tx.send(CategoryStatsResult{s.current_path, CategoryStats{}});
  update(s, Message::Tick{});
  EXPECT_TRUE(s.stats_cache.contains(s.current_path));

  // A rescan replaces the tree of every folder below: their numbers go.
  update(s, Message::Refresh{});
  EXPECT_FALSE(s.stats_cache.contains(sub));
  EXPECT_TRUE(s.stats_cache.contains("/virtual/homer"));
  // The rescan counts the shown folder again: that worker ends before the test does, since a
  // process must not end while a worker's parallel loop still runs.
  tick_until(s, [&] { return !s.stats_rx; });
}

}  // namespace
