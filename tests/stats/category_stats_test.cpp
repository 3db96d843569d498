// Tests of file categories, extension keys and the statistics engine.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <set>

#include "scan/scan_directory.h"
#include "stats/category_stats.h"
#include "stats/category_stats_worker.h"
#include "support/temp_tree.h"
#include "utils/paths.h"

namespace {

TEST(FileExtensionKey, KeysAndCategories) {
  struct Case {
    std::string_view name;
    std::optional<std::string> key;
    FileCategory category;
  };
  const Case cases[] = {
      {"Photo.JPG", "jpg", FileCategory::Images},
      {"a.TXT", "txt", FileCategory::Documents},
      {"backup.tar.gz", "gz", FileCategory::Archives},
      {"a.jpeg", "jpeg", FileCategory::Images},
      {"a.JSON", "json", FileCategory::Code},
      {"clip.webm", "webm", FileCategory::Video},
      {"song.Flac", "flac", FileCategory::Audio},
      {"setup.msi", "msi", FileCategory::Executables},
      {"/some/dir/main.CPP", "cpp", FileCategory::Code},
      {"a.\xC3\x84" "BC", "\xC3\x84" "bc", FileCategory::Other},  // only ASCII letters lowered
      {"Makefile", std::nullopt, FileCategory::Other},
      {".gitignore", std::nullopt, FileCategory::Other},
      {"README", std::nullopt, FileCategory::Other},
      {"file.", std::nullopt, FileCategory::Other},
      {"..", std::nullopt, FileCategory::Other},
      {"", std::nullopt, FileCategory::Other},
      {"bad.\xFF", "<0xFF>", FileCategory::Other},  // apart from a real U+FFFD's key
      {"bad.\xEF\xBF\xBD", "\xEF\xBF\xBD", FileCategory::Other},
      {"BAD.M\xFFP4", "m<0xFF>p4", FileCategory::Other},
      {"x.mp4.part", "part", FileCategory::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto key = file_extension_key(c.name);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(category_of_extension(key), c.category);
  }
  size_t total = 0;
  for (auto row : CATEGORY_EXTENSIONS) total += row.size();
  EXPECT_EQ(total, 44u);
  EXPECT_TRUE(category_extension_list(FileCategory::Other).empty());
}

TEST(ExtensionOrder, SizeThenNoExtensionThenText) {
  std::vector<ExtensionStat> list = {
      {"zip", 10, 1, 0}, {"abc", 10, 9, 0}, {std::nullopt, 10, 1, 0}, {"big", 50, 1, 0}};
  std::sort(list.begin(), list.end(), extension_order_less);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].extension, "big");
  EXPECT_EQ(list[1].extension, std::nullopt);
  EXPECT_EQ(list[2].extension, "abc");
  EXPECT_EQ(list[3].extension, "zip");
}

TEST(PathOrder, ComponentWise) {
  EXPECT_LT(compare_path_components("/a/b.txt", "/b.txt"), 0);
  EXPECT_LT(compare_path_components("/a", "/a/b"), 0);
  EXPECT_EQ(compare_path_components("/a//b/", "/a/b"), 0);
  // Component by component: "a" before "a-b" although "/" sorts before "-" as text.
  EXPECT_LT(compare_path_components("/x/a/z", "/x/a-b"), 0);
}

std::shared_ptr<DirNode> folder(const std::string& path) { return std::make_shared<DirNode>(path); }

// /r: a.mp4 (400), notes.TXT (100), Makefile (50)
// /r/sub: b.jpg (200), c.txt (100), d (50)
// /r/sub/deep: e.JPG (200)
DirNodePtr small_tree() {
  auto deep = folder("/r/sub/deep");
  deep->add_file("e.JPG", 200, 7);
  auto sub = folder("/r/sub");
  sub->add_file("b.jpg", 200, 5);
  sub->add_file("c.txt", 100, std::nullopt);
  sub->add_file("d", 50, 3);
  sub->add_child(deep);
  auto root = folder("/r");
  root->add_file("a.mp4", 400, 1);
  root->add_file("notes.TXT", 100, 2);
  root->add_file("Makefile", 50, 4);
  root->add_child(sub);
  return root;
}

TEST(ComputeCategoryStats, EveryFileHasItsPlaceInPathOrder) {
  // Files meet subfolder names at several depths ("a" sorts before "a.txt" and "a-b" after the
  // folder "a", as components compare), in nodes named below their parents and in nodes made
  // with whole paths, with names beyond ASCII.
  auto root = folder("/r");
  auto named = std::make_shared<DirNode>(*root, "a");
  auto inner = std::make_shared<DirNode>(*named, "\xc3\xa9t\xc3\xa9");
  auto whole = folder("/r/B");
  for (auto* node : {root.get(), named.get(), inner.get(), whole.get()}) {
    for (const char* name : {"a.txt", "a-b", "Z", "\xc3\xa9", "a"}) {
      if (node == root.get() && std::string_view(name) == "a") continue;  // the folder's name
      node->add_file(name, 1, 1);
    }
  }
  named->add_child(inner);
  root->add_child(whole);
  root->add_child(named);
  CategoryStats stats = compute_category_stats(root);
  std::vector<CategoryFileRef> all;
  for (const CategoryRecord& r : stats.categories) all.insert(all.end(), r.files.begin(), r.files.end());
  ASSERT_EQ(all.size(), 19u);
  std::sort(all.begin(), all.end(), [&](CategoryFileRef a, CategoryFileRef b) {
    return compare_file_paths(stats.folders[a.folder]->files[a.index], stats.folders[b.folder]->files[b.index]) < 0;
  });
  // The order is made on first need, by any copy of the statistics, for all of them.
  const CategoryStats copy = stats;
  copy.make_path_order();
  copy.make_path_order();
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(stats.file(all[i]).path().string());
    EXPECT_EQ(stats.path_place(all[i]), i);
  }
  // Every file has one size: each category's top files are its first in path order, and the
  // folders of equal totals go by path too.
  for (const CategoryRecord& r : stats.categories) {
    std::vector<CategoryFileRef> first;
    for (CategoryFileRef ref : all) {
      if (stats.file(ref).category == r.category && first.size() < TOP_ENTRY_LIMIT) first.push_back(ref);
    }
    EXPECT_EQ(r.top_files, first) << static_cast<int>(r.category);
  }
  std::vector<std::filesystem::path> top_dirs;
  for (const CategoryDir& d : stats.categories[static_cast<size_t>(FileCategory::Other)].top_dirs) {
    top_dirs.push_back(d.path);
  }
  // A child's path is its parent's joined with the system's separator.
  const std::filesystem::path a = std::filesystem::path("/r") / "a";
  EXPECT_EQ(top_dirs, (std::vector<std::filesystem::path>{"/r/B", a, a / path_from_utf8("\xc3\xa9t\xc3\xa9"), "/r"}));
}

TEST(ComputeCategoryStats, ACombOfAnyDepthIsCountedWithTiesInPathOrder) {
  // Every level holds a file of one size and an empty folder beside the one that goes on.
  constexpr size_t DEPTH = 30'000;
  std::vector<std::shared_ptr<DirNode>> chain{folder("/c")};
  std::vector<std::shared_ptr<DirNode>> sides;
  for (size_t i = 0; i < DEPTH; ++i) {
    sides.push_back(std::make_shared<DirNode>(*chain.back(), "e"));
    chain.push_back(std::make_shared<DirNode>(*chain.back(), "d"));
    chain.back()->add_file("f", 7, 1);
  }
  for (size_t i = DEPTH; i > 0; --i) {
    chain[i - 1]->add_child(sides[i - 1]);
    chain[i - 1]->add_child(chain[i]);
  }
  CategoryStats stats = compute_category_stats(chain[0]);
  EXPECT_EQ(stats.total_files, DEPTH);
  EXPECT_EQ(stats.total_size, 7 * DEPTH);
  const CategoryRecord& other = stats.categories[static_cast<size_t>(FileCategory::Other)];
  ASSERT_EQ(other.top_files.size(), TOP_ENTRY_LIMIT);
  ASSERT_EQ(other.top_dirs.size(), TOP_ENTRY_LIMIT);
  // By path the deepest file comes first ("d" sorts before "f"), the shallowest folder.
  for (size_t i = 0; i < TOP_ENTRY_LIMIT; ++i) {
    EXPECT_TRUE(stats.file(other.top_files[i]).folder == chain[DEPTH - i].get()) << i;
    EXPECT_EQ(other.top_dirs[i].path, chain[i + 1]->path());
  }
}

TEST(ComputeCategoryStats, TotalsPerCategoryAndExtension) {
  CategoryStats s = compute_category_stats(small_tree());
  EXPECT_EQ(s.path, "/r");
  EXPECT_EQ(s.total_size, 1100u);
  EXPECT_EQ(s.total_files, 7u);
  ASSERT_EQ(s.categories.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s.categories[i].category, FileCategory(i));

  const CategoryRecord& video = s.categories[0];
  EXPECT_EQ(video.total_size, 400u);
  EXPECT_FLOAT_EQ(video.percent, 400.0f / 1100.0f * 100.0f);

  const CategoryRecord& images = s.categories[1];
  EXPECT_EQ(images.total_size, 400u);
  EXPECT_EQ(images.file_count, 2u);
  ASSERT_EQ(images.extensions.size(), 1u);  // "JPG" and "jpg" are one key
  EXPECT_EQ(images.extensions[0], (ExtensionStat{"jpg", 400, 2, 100.0f}));
  ASSERT_EQ(images.top_dirs.size(), 2u);  // equal sizes: by path
  EXPECT_EQ(images.top_dirs[0], (CategoryDir{"/r/sub", 200, 1}));
  EXPECT_EQ(images.top_dirs[1], (CategoryDir{"/r/sub/deep", 200, 1}));
  EXPECT_EQ(images.extension_list.size(), 6u);

  // The same folder stands in two categories, each time with only that category's files.
  const CategoryRecord& docs = s.categories[2];
  EXPECT_EQ(docs.total_size, 200u);
  ASSERT_EQ(docs.top_dirs.size(), 2u);
  EXPECT_EQ(docs.top_dirs[0], (CategoryDir{"/r", 100, 1}));
  EXPECT_EQ(docs.top_dirs[1], (CategoryDir{"/r/sub", 100, 1}));

  const CategoryRecord& other = s.categories[7];
  EXPECT_EQ(other.total_size, 100u);
  ASSERT_EQ(other.extensions.size(), 1u);
  EXPECT_EQ(other.extensions[0].extension, std::nullopt);
  EXPECT_TRUE(other.extension_list.empty());

  // Walk order: a folder's own files before its subfolders'.
  std::vector<std::string> names;
  for (auto ref : images.files) names.emplace_back(s.file(ref).name);
  EXPECT_EQ(names, (std::vector<std::string>{"b.jpg", "e.JPG"}));
  CategoryFile e = s.file(images.files[1]);
  EXPECT_EQ(e.path(), "/r/sub/deep/e.JPG");
  EXPECT_EQ(e.dir(), "/r/sub/deep");
  EXPECT_EQ(e.extension, "jpg");
  EXPECT_EQ(e.category, FileCategory::Images);
  EXPECT_EQ(e.modified, 7);

  ASSERT_EQ(s.extensions.size(), 4u);  // subtree: jpg 400, mp4 400, txt 200, none 100
  EXPECT_EQ(s.extensions[0].extension, "jpg");
  EXPECT_EQ(s.extensions[1].extension, "mp4");
  EXPECT_EQ(s.extensions[2].extension, "txt");
  EXPECT_EQ(s.extensions[3].extension, std::nullopt);
  EXPECT_FLOAT_EQ(s.extensions[3].percent, 100.0f / 1100.0f * 100.0f);
}

// Extensions that differ in bytes that are no UTF-8, or in a surrogate, are entries of their
// own, never merged with a real U+FFFD's.
TEST(ComputeCategoryStats, ExtensionsOfTwinNamesStayApart) {
  auto root = folder("/r");
  root->add_file("a.\xFF", 100, 1);
  root->add_file("b.\xEF\xBF\xBD", 10, 1);
  root->add_file("c.\xED\xA0\x80", 1, 1);
  root->add_file("d.\xFE", 1000, 1);
  CategoryStats s = compute_category_stats(root);
  std::vector<std::optional<std::string>> keys;
  for (const ExtensionStat& e : s.extensions) {
    keys.push_back(e.extension);
    EXPECT_EQ(e.file_count, 1u) << e.extension.value_or("(none)");
  }
  EXPECT_EQ(keys, (std::vector<std::optional<std::string>>{"<0xFE>", "<0xFF>", "\xEF\xBF\xBD", "<U+D800>"}));
}

TEST(ComputeCategoryStats, TopFilesKeepTheFiveLargestWithTiesByPath) {
  auto root = folder("/t");
  auto b = folder("/t/b");
  for (const char* name : {"g.md", "c.md", "e.md", "a.md", "f.md", "b.md", "d.md"}) {
    b->add_file(name, 10, std::nullopt);
  }
  root->add_file("z.md", 10, std::nullopt);  // /t/z.md sorts after /t/b/... by components
  root->add_file("small.md", 1, std::nullopt);
  root->add_child(b);
  CategoryStats s = compute_category_stats(root);
  const CategoryRecord& docs = s.categories[2];
  std::vector<std::string> top;
  for (auto ref : docs.top_files) top.push_back(s.file(ref).path().generic_string());
  EXPECT_EQ(top, (std::vector<std::string>{"/t/b/a.md", "/t/b/b.md", "/t/b/c.md", "/t/b/d.md",
                                           "/t/b/e.md"}));
  EXPECT_EQ(docs.files.size(), 9u);
}

TEST(ComputeCategoryStats, EmptyAndZeroByteTrees) {
  CategoryStats empty = compute_category_stats(folder("/e"));
  ASSERT_EQ(empty.categories.size(), 8u);
  for (const auto& r : empty.categories) {
    EXPECT_EQ(r.total_size, 0u);
    EXPECT_EQ(r.percent, 0.0f);
    EXPECT_TRUE(r.files.empty() && r.extensions.empty() && r.top_dirs.empty());
  }
  EXPECT_TRUE(empty.extensions.empty());
  EXPECT_EQ(empty.total_files, 0u);

  auto zero = folder("/z");
  zero->add_file("a.zip", 0, std::nullopt);
  zero->add_file("b.rar", 0, std::nullopt);
  CategoryStats s = compute_category_stats(zero);
  EXPECT_EQ(s.total_files, 2u);
  EXPECT_EQ(s.categories[3].percent, 0.0f);
  for (const auto& e : s.categories[3].extensions) EXPECT_EQ(e.percent, 0.0f);
  // Equal totals: by text.
  EXPECT_EQ(s.categories[3].extensions[0].extension, "rar");
}

TEST(ComputeCategoryStats, SumsSaturate) {
  auto root = folder("/s");
  root->add_file("a.mp4", UINT64_MAX, std::nullopt);
  root->add_file("b.mp4", 5, std::nullopt);
  CategoryStats s = compute_category_stats(root);
  EXPECT_EQ(s.categories[0].total_size, UINT64_MAX);
  EXPECT_EQ(s.extensions[0].total_size, UINT64_MAX);
}

#ifndef _WIN32
// Linux only: the Windows listing gives no link count, so no name is ever marked there.
TEST(ComputeCategoryStats, AHardLinkedFileAddsItsBytesOnceButIsListedUnderEachName) {
  TempTree t;
  const uint64_t big = 2 * 1024 * 1024;
  // Two names side by side, one of which counts (own files come first in tree order), and a
  // third in a subfolder, which never does.
  auto data = t.file("disk.iso", big);
  t.file("notes.txt", 300);
  t.file("small.iso", 1000);
  t.dir("later");
  t.file("later/plain.txt", 5);
  ASSERT_EQ(::link(data.c_str(), (t.root() / "copy.iso").c_str()), 0);
  ASSERT_EQ(::link(data.c_str(), (t.root() / "later/third.iso").c_str()), 0);

  std::atomic<uint32_t> skipped{0}, first_error{0};
  std::atomic<bool> cancel{false};
  auto [tx, rx] = make_channel<ScanEvent>();
  ScanContext ctx;
  ctx.events = tx;
  ctx.skipped = &skipped;
  ctx.first_error = &first_error;
  ctx.cancel = &cancel;
  auto root = std::make_shared<const DirNode>(scan_directory(t.root(), ctx));
  ASSERT_EQ(root->total_size, big + 1305);
  const DirNode* later = nullptr;
  for (const auto& c : root->children) {
    if (c->name() == "later") later = c.get();
  }
  ASSERT_NE(later, nullptr);

  // The statistics of the whole tree and of a folder holding only a name counted elsewhere.
  struct Case {
    std::string_view name;
    DirNodePtr node;
    uint64_t iso_bytes;
    uint64_t iso_names;
    std::set<std::pair<std::string, uint64_t>> iso_listed;
  };
  const Case cases[] = {
      {"whole tree", root, big + 1000, 4,
       {{"copy.iso", big}, {"disk.iso", big}, {"small.iso", 1000}, {"third.iso", big}}},
      {"folder of a later name", DirNodePtr(root, later), 0, 1, {{"third.iso", big}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CategoryStats s = compute_category_stats(c.node);
    EXPECT_EQ(s.total_size, c.node->total_size);
    uint64_t categories = 0;
    for (const CategoryRecord& r : s.categories) {
      categories += r.total_size;
      EXPECT_LE(r.percent, 100.0f);
    }
    EXPECT_EQ(categories, s.total_size) << "the cards add up to the total";
    uint64_t extensions = 0;
    for (const ExtensionStat& e : s.extensions) {
      extensions += e.total_size;
      EXPECT_LE(e.percent, 100.0f);
      if (e.extension == "iso") {
        EXPECT_EQ(e.total_size, c.iso_bytes);
        EXPECT_EQ(e.file_count, c.iso_names);
      }
    }
    EXPECT_EQ(extensions, s.total_size);

    // Every name stays in the file list, each with the file's size.
    std::set<std::pair<std::string, uint64_t>> listed;
    for (const CategoryFileRef ref : s.categories[static_cast<size_t>(FileCategory::Other)].files) {
      CategoryFile f = s.file(ref);
      if (f.extension == "iso") listed.emplace(std::string(f.name), f.size);
    }
    EXPECT_EQ(listed, c.iso_listed);
  }
}
#endif

TEST(CategoryStatsWorker, SendsOneResultWithTheRequestPath) {
  auto [tx, rx] = make_channel<CategoryStatsResult>();
  category_stats_worker(std::move(tx), "R:\\typed", small_tree());
  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first.value->path, "R:\\typed");
  EXPECT_EQ(first.value->stats.path, "/r");
  EXPECT_TRUE(rx.try_recv().disconnected());
}

}  // namespace
