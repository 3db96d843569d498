// Tests of the detail lists' matched files: computed whole or narrowed from a kept list, the
// kept lists themselves, and cancelling.
#include <gtest/gtest.h>

#include <string>

#include "stats/detail_list.h"
#include "stats/stats_layout.h"
#include "utils/paths.h"

namespace {

// Documents in three folders with names, sizes and times in no particular order.
std::shared_ptr<const CategoryStats> documents() {
  auto root = std::make_shared<DirNode>("/r");
  const char* const folders[] = {"/r/Alpha", "/r/beta", "/r/Alpha/deep"};
  std::vector<std::shared_ptr<DirNode>> nodes;
  for (const char* f : folders) nodes.push_back(std::make_shared<DirNode>(f));
  for (uint64_t i = 0; i < 300; ++i) {
    const char* ext = (i % 3 == 0) ? "txt" : (i % 3 == 1 ? "md" : "pdf");
    std::string name = "Note_" + std::to_string((i * 37) % 300) + "." + ext;
    nodes[i % 3]->add_file(name, (i * 7919) % 5000, static_cast<int64_t>(1'600'000'000 + (i * 13) % 97));
  }
  nodes[0]->add_child(nodes[2]);
  root->add_child(nodes[0]);
  root->add_child(nodes[1]);
  return std::make_shared<const CategoryStats>(compute_category_stats(root));
}

DetailListKey docs_key(const std::shared_ptr<const CategoryStats>& stats, DetailFilter filter, DetailSort sort) {
  return {stats, {DetailSource::Kind::Category, static_cast<uint8_t>(FileCategory::Documents), {}}, std::move(filter),
          sort};
}

std::vector<std::string> names(const CategoryStats& stats, const DetailFiles& files) {
  std::vector<std::string> out;
  for (auto r : *files) out.push_back(std::string(stats.file(r).name));
  return out;
}

TEST(DetailList, ANarrowedListIsTheWholeComputation) {
  auto stats = documents();
  auto f = [](std::optional<std::string> chip, uint64_t mb, std::string_view search) {
    return category_detail_filter(chip, mb, search);
  };
  std::string sep(1, PATH_SEPARATOR);
  struct Case {
    std::string_view name;
    DetailListKey wider, narrower;
    bool narrows;
  };
  const Case cases[] = {
      {"a longer search text", docs_key(stats, f({}, 0, "note_1"), DetailSort::Size),
       docs_key(stats, f({}, 0, "NOTE_12"), DetailSort::Size), true},
      {"text added before and after", docs_key(stats, f({}, 0, "ote"), DetailSort::Name),
       docs_key(stats, f({}, 0, "note_2"), DetailSort::Name), true},
      {"from no text to a folder's text", docs_key(stats, f({}, 0, ""), DetailSort::Time),
       docs_key(stats, f({}, 0, "alpha" + sep + "deep"), DetailSort::Time), true},
      {"a search across the separator", docs_key(stats, f({}, 0, "a" + sep), DetailSort::Size),
       docs_key(stats, f({}, 0, "a" + sep + "note_1"), DetailSort::Size), true},
      {"the same inputs", docs_key(stats, f("md", 0, ""), DetailSort::Size),
       docs_key(stats, f("md", 0, ""), DetailSort::Size), true},
      {"a shorter text widens", docs_key(stats, f({}, 0, "note_12"), DetailSort::Size),
       docs_key(stats, f({}, 0, "note_1"), DetailSort::Size), false},
      {"another text", docs_key(stats, f({}, 0, "note_1"), DetailSort::Size),
       docs_key(stats, f({}, 0, "note_2"), DetailSort::Size), false},
      {"another order", docs_key(stats, f({}, 0, ""), DetailSort::Size),
       docs_key(stats, f({}, 0, "note"), DetailSort::Name), false},
      {"another chip", docs_key(stats, f("md", 0, ""), DetailSort::Size),
       docs_key(stats, f("txt", 0, "note"), DetailSort::Size), false},
      {"from a chip to all", docs_key(stats, f("md", 0, ""), DetailSort::Size),
       docs_key(stats, f({}, 0, ""), DetailSort::Size), false},
      {"other statistics", docs_key(documents(), f({}, 0, ""), DetailSort::Size),
       docs_key(stats, f({}, 0, "note"), DetailSort::Size), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrows(c.narrower, c.wider), c.narrows);
    if (!c.narrows) continue;
    DetailFiles base = compute_detail_list(c.wider, nullptr);
    DetailFiles whole = compute_detail_list(c.narrower, nullptr);
    DetailFiles narrowed = compute_detail_list(c.narrower, base);
    EXPECT_EQ(*narrowed, *whole);
    EXPECT_EQ(detail_list_work(c.narrower, base), base->size());
  }
  // A higher minimum narrows too (the byte thresholds lie between the files' sizes).
  DetailListKey all = docs_key(stats, f({}, 0, ""), DetailSort::Size);
  DetailListKey big = all;
  big.filter.min_bytes = 4000;
  ASSERT_TRUE(narrows(big, all));
  EXPECT_EQ(*compute_detail_list(big, compute_detail_list(all, nullptr)), *compute_detail_list(big, nullptr));
  EXPECT_FALSE(narrows(all, big));
  EXPECT_EQ(names(*stats, compute_detail_list(docs_key(stats, f({}, 0, "note_12."), DetailSort::Name), nullptr)),
            (std::vector<std::string>{"Note_12.txt"}));
}

TEST(DetailList, ALongSortedListPassesTheSameFilesAsOneAtATime) {
  // Long enough to be filtered in parallel chunks with the folders' texts made once, and sorted,
  // so that the folder changes at almost every file.
  auto root = std::make_shared<DirNode>("/r");
  std::vector<std::shared_ptr<DirNode>> dirs = {std::make_shared<DirNode>("/r/Alpha"), std::make_shared<DirNode>("/r/beta"),
                                                std::make_shared<DirNode>("/r/beta/Gamma")};
  for (uint64_t i = 0; i < 30'000; ++i) dirs[i % 3]->add_file("Note_" + std::to_string(i) + ".txt", (i * 7919) % 100'000, 1);
  dirs[1]->add_child(dirs[2]);
  root->add_child(dirs[0]);
  root->add_child(dirs[1]);
  CategoryStats stats = compute_category_stats(root);
  auto sorted = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  sort_detail_files(stats, sorted, DetailSort::Size);
  std::string sep(1, PATH_SEPARATOR);
  const auto& source = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  for (const std::string& search : std::vector<std::string>{"alpha", "NOTE_123", "gamma" + sep + "note_2", "a" + sep, "zzz", ""}) {
    for (uint64_t min_mb : {0, 1}) {
      SCOPED_TRACE(search + " " + std::to_string(min_mb));
      DetailFilter filter = category_detail_filter(std::nullopt, min_mb, search);
      filter.min_bytes = min_mb * 50'000;  // half the files
      std::vector<CategoryFileRef> expected;
      for (CategoryFileRef ref : sorted) {
        if (detail_file_passes(stats.file(ref), filter)) expected.push_back(ref);
      }
      EXPECT_EQ(filter_detail_files(stats, sorted, filter), expected);
      // Tested in the source's walk order, read in the sorted one.
      auto ordered = filter_ordered_files(stats, source, sorted, filter);
      EXPECT_EQ(ordered ? *ordered : sorted, expected);
      EXPECT_EQ(ordered.has_value(), expected.size() != sorted.size()) << "none only when every file passes";
    }
  }
}

TEST(DetailList, ATreeTooDeepToKeepItsFoldersTextsIsSearchedTheSame) {
  // Every path holds all the long names above it: kept, the texts would take about 73 MB.
  constexpr size_t DEPTH = 1100;
  constexpr size_t FILES = 20;  // more files than folders, and a long list: searched in parallel
  std::string long_tail;
  for (int i = 0; i < 11; ++i) long_tail += "abcdefghij";
  auto root = std::make_shared<DirNode>("/r");
  std::shared_ptr<DirNode> parent = root;
  for (size_t k = 0; k < DEPTH; ++k) {
    std::string number = std::to_string(10000 + k).substr(1);
    auto child = std::make_shared<DirNode>(*parent, "Level_" + number + "_" + long_tail);
    for (size_t j = 0; j < FILES; ++j) child->add_file("Note_" + std::to_string(j) + ".txt", 100, 1);
    parent->add_child(child);
    parent = child;
  }
  CategoryStats stats = compute_category_stats(root);
  EXPECT_TRUE(stats.lowered_pieces.empty()) << "the texts are made as a search needs them";
  auto sorted = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  ASSERT_EQ(sorted.size(), DEPTH * FILES);
  sort_detail_files(stats, sorted, DetailSort::Size);
  const auto& source = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  struct Case {
    std::string search;
    size_t matches;
  };
  for (const Case& c : std::vector<Case>{{"level_0700_", (DEPTH - 700) * FILES},
                                         {"hij" + std::string(1, PATH_SEPARATOR) + "note_3.", DEPTH},
                                         {"zzz", 0}}) {
    SCOPED_TRACE(c.search);
    DetailFilter filter = category_detail_filter(std::nullopt, 0, c.search);
    std::vector<CategoryFileRef> found = filter_detail_files(stats, sorted, filter);
    EXPECT_EQ(found.size(), c.matches);
    auto ordered = filter_ordered_files(stats, source, sorted, filter);
    EXPECT_EQ(ordered ? *ordered : sorted, found);
  }
}

// A deep chain with one document: its first sorted list walks every folder of the tree to order
// the paths, which its work counts until that order is made, so that the list is not sorted on
// the window's thread.
TEST(DetailList, TheFirstListOfADeepTreeCountsItsFoldersAsWork) {
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>("/deep")};
  for (int i = 0; i < 5'000; ++i) chain.push_back(std::make_shared<DirNode>(*chain.back(), "cc"));
  chain.back()->add_file("bottom.txt", 10, 1'600'000'000);
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);
  auto stats = std::make_shared<const CategoryStats>(compute_category_stats(chain.front()));
  DetailListKey key = docs_key(stats, category_detail_filter(std::nullopt, 0, ""), DetailSort::Size);
  EXPECT_GT(detail_list_work(key, nullptr), 5'000u);
  EXPECT_EQ(names(*stats, compute_detail_list(key, nullptr)), std::vector<std::string>{"bottom.txt"});
  EXPECT_EQ(detail_list_work(key, nullptr), 1u) << "the order is made: only the files are left";
}

TEST(DetailList, CancelledBeforeItIsDoneGivesNothing) {
  auto stats = documents();
  std::atomic<bool> cancel{true};
  EXPECT_EQ(compute_detail_list(docs_key(stats, {}, DetailSort::Size), nullptr, &cancel), nullptr);
  cancel = false;
  EXPECT_EQ(compute_detail_list(docs_key(stats, {}, DetailSort::Size), nullptr, &cancel)->size(), 300u);
}

TEST(DetailListCache, FindsTheShortestBaseAndKeepsTheNewestWithinItsLength) {
  auto stats = documents();
  DetailListCache cache(/*limit=*/450);
  auto key = [&](std::string_view search) {
    return docs_key(stats, category_detail_filter(std::nullopt, 0, search), DetailSort::Size);
  };
  DetailFiles all = compute_detail_list(key(""), nullptr);
  DetailFiles ones = compute_detail_list(key("note_1"), nullptr);
  cache.add(key(""), all);
  cache.add(key("note_1"), ones);
  EXPECT_EQ(cache.find(key("")), all);
  EXPECT_EQ(cache.find(key("note_2")), nullptr);
  EXPECT_EQ(cache.narrowest_base(key("note_12")), ones) << "the shorter of two lists it narrows";
  EXPECT_EQ(cache.narrowest_base(key("note_2")), all);

  // Past the length limit the oldest go, but the newest list and the newest one without a
  // search (the base the others narrow) stay, even alone past the limit.
  ASSERT_EQ(ones->size(), 111u);
  cache.add(key("note"), compute_detail_list(key("note"), nullptr));
  cache.add(key("note_"), compute_detail_list(key("note_"), nullptr));
  EXPECT_EQ(cache.size(), 4u) << "300 + 111 references besides the newest and the base";
  cache.add(key("note_2"), compute_detail_list(key("note_2"), nullptr));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(key("")), all);
  EXPECT_NE(cache.find(key("note_")), nullptr);
  EXPECT_EQ(cache.find(key("note")), nullptr);
  EXPECT_EQ(cache.find(key("note_1")), nullptr);
  DetailListCache tight(/*limit=*/10);
  tight.add(key(""), all);
  tight.add(key("note_1"), ones);
  EXPECT_EQ(tight.size(), 2u);
  tight.add(key("note_12"), compute_detail_list(key("note_12"), nullptr));
  EXPECT_EQ(tight.size(), 2u);
  EXPECT_EQ(tight.find(key("")), all);
  EXPECT_EQ(tight.find(key("note_1")), nullptr);
  EXPECT_NE(tight.find(key("note_12")), nullptr);
  cache.keep_only(documents().get());
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace

// Deep chains with a document in every folder and two names shown otherwise than stored: a
// search finds the files below those names by their shown forms, and its work counts the
// folder texts it reads (more than the files), so that a deep one runs on a worker rather than
// inline. The shallower chain's folder texts are kept with the statistics; the deeper one's
// would pass their budget, so the search makes them in one walk of the tree.
TEST(DetailList, ASearchOfADeepChainFindsShownFormsAndCountsItsFolderTexts) {
  for (int depth : {3'000, 8'000}) {
    SCOPED_TRACE(depth);
    std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>("/deep")};
    for (int i = 1; i <= depth; ++i) {
      std::string name = i == 100 ? "c\u200Fc" : (i == 2'000 ? "c\nc" : "cc");
      chain.push_back(std::make_shared<DirNode>(*chain.back(), name));
      chain.back()->add_file("f" + std::to_string(i) + ".txt", 10, 1'600'000'000);
    }
    for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);
    auto stats = std::make_shared<const CategoryStats>(compute_category_stats(chain.front()));
    EXPECT_EQ(stats->lowered_pieces.empty(), depth == 8'000);
    auto files = static_cast<size_t>(depth);
    std::string sep(1, PATH_SEPARATOR);
    struct Case {
      std::string search;
      size_t matches;
    };
    for (const Case& c : std::vector<Case>{{"<U+200F>", files - 99},
                                           {"c<u+200f>c" + sep + "cc", files - 100},
                                           {"c<U+000A>C" + sep, files - 1'999},
                                           {sep + "f50.", 1},
                                           {"c\u200Fc", files - 99},
                                           {"zzz", 0}}) {
      SCOPED_TRACE(c.search);
      DetailListKey key = docs_key(stats, category_detail_filter(std::nullopt, 0, c.search), DetailSort::Size);
      EXPECT_EQ(compute_detail_list(key, nullptr)->size(), c.matches);
      EXPECT_GT(detail_list_work(key, nullptr), 2 * files) << "the folder texts count, not the files";
    }
    DetailListKey plain = docs_key(stats, category_detail_filter(std::nullopt, 0, ""), DetailSort::Size);
    EXPECT_EQ(detail_list_work(plain, nullptr), files) << "without a search only the files count";
  }
}
