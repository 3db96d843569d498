// Tests of splitting analysis answers and of the details pane's choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/view/analysis_text.h"
#include "app/view/details_content.h"

namespace {

using Kind = AnalysisLine::Kind;

AnalysisLine label(std::string text, int space) { return {Kind::Label, std::move(text), space, false}; }
AnalysisLine body(std::string text, int space = 0, bool indented = false) {
  return {Kind::Body, std::move(text), space, indented};
}

struct Case {
  const char* text;
  std::vector<AnalysisLine> lines;
};

TEST(AnalysisTextTest, LinesOfAnswers) {
  const std::vector<Case> cases = {
      {"", {}},
      {"\n  \r\n\t\n", {}},
      {"**Purpose**", {body("Purpose")}},
      {"`cache` and ca*ch`e", {body("cache and cache")}},
      {"用途：存放缓存文件", {label("用途", 0), body("存放缓存文件", 2)}},
      // Nine characters before the full-width colon: no label by that rule, none by ":" either.
      {"一二三四五六七八九：值", {body("一二三四五六七八九：值")}},
      {"一二三四五六七八九：x: y", {body("一二三四五六七八九：x: y")}},
      {"Abc: 一二三四五六七八九：x", {label("Abc", 0), body("一二三四五六七八九：x", 2)}},
      {"Note: see below", {label("Note", 0), body("see below", 2)}},
      {"Size (MB): 12", {body("Size (MB): 12")}},
      {"Sixteen letters : x", {body("Sixteen letters : x")}},
      {"Fifteen letters: x", {label("Fifteen letters", 0), body("x", 2)}},
      {"1. 删除：可以", {body("1. 删除：可以", 0, true)}},
      {"10. item", {body("10. item")}},
      {"2) two\n3） three\n4、four", {body("2) two", 0, true), body("3） three", 0, true), body("4、four", 0, true)}},
      {"Risk:", {label("Risk", 0)}},
      {"intro\n**Risk**: low\n\nTip : keep",
       {body("intro"), label("Risk", 0), body("low", 2), label("Tip ", 10), body("keep", 2)}},
      {"1a: x", {body("1a: x")}},
      {"日本語テキスト: ok", {label("日本語テキスト", 0), body("ok", 2)}},
      // Letters by the Alphabetic property, whatever the script; signs are no letters.
      {"Tiếng Việt: x", {label("Tiếng Việt", 0), body("x", 2)}},
      {"Ελληνικά: x", {label("Ελληνικά", 0), body("x", 2)}},
      {"Ελληνικά΄: x", {body("Ελληνικά΄: x")}},
      {"Αριθμός͵: x", {body("Αριθμός͵: x")}},
  };
  for (const Case& c : cases) EXPECT_EQ(analysis_lines(c.text), c.lines) << c.text;
}

TEST(DetailsContentTest, NamesRatiosAndTypes) {
  EXPECT_EQ(shorten_name("abcdefghijklmnopqrst"), "abcdefghijklmnopqrst");
  EXPECT_EQ(shorten_name("abcdefghijklmnopqrstu"), "abcdefghijklmnopq...");
  std::string chinese;
  for (int i = 0; i < 21; ++i) chinese += "文";
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "文";
  EXPECT_EQ(shorten_name(chinese), seventeen + "...");
  EXPECT_EQ(ratio_text(5, 5), "100.0%");
  EXPECT_EQ(ratio_text(1, 3), "33.3%");
  EXPECT_EQ(ratio_text(0, 0), "0.0%");
  EXPECT_EQ(extension_text("/a/archive.tar.gz"), ".gz");
  EXPECT_EQ(extension_text("/a/README"), "-");
  EXPECT_EQ(extension_text("/a/.bashrc"), "-");
  EXPECT_EQ(extension_text("/a/Photo.JPG"), ".JPG");
  EXPECT_EQ(shown_name("/data/photos"), "photos");
#ifdef _WIN32
  EXPECT_EQ(shown_name("/"), "\\");  // the root in the system's own form
#else
  EXPECT_EQ(shown_name("/"), "/");
#endif
}

// The items of the details pane's largest entries, without their paths.
std::vector<TopChild> largest_items(const DirNode& folder) {
  std::vector<TopChild> out;
  for (LargestEntry& e : largest_entries(folder)) out.push_back(std::move(e.item));
  return out;
}

// A folder with subfolders of the given totals ("d0", "d1", ...) and files of the given sizes
// ("f0", "f1", ...), each in that enumeration order.
std::shared_ptr<DirNode> folder_of(const std::vector<uint64_t>& dirs, const std::vector<uint64_t>& files) {
  auto root = std::make_shared<DirNode>("/r");
  for (size_t i = 0; i < dirs.size(); ++i) {
    auto sub = std::make_shared<DirNode>(*root, "d" + std::to_string(i));
    if (dirs[i] > 0) sub->add_file("x", dirs[i], std::nullopt);
    root->add_child(sub);
  }
  for (size_t i = 0; i < files.size(); ++i) root->add_file("f" + std::to_string(i), files[i], std::nullopt);
  return root;
}

TEST(DetailsContentTest, LargestItemsKeepEnumerationOrderOnTiesAndSkipEmpty) {
  struct LargestCase {
    std::string_view name;
    std::vector<uint64_t> dirs, files;
    std::vector<TopChild> want;
  };
  const LargestCase cases[] = {
      {"a subfolder before a file of its size, the empty left out", {7}, {5, 0, 7, 1},
       {{"d0", 7, true}, {"f2", 7, false}, {"f0", 5, false}}},
      {"of four equal files the first three listed", {}, {4, 4, 4, 4}, {{"f0", 4, false}, {"f1", 4, false}, {"f2", 4, false}}},
      {"a larger file late in the list moves ahead of the ties", {}, {4, 4, 4, 4, 9},
       {{"f4", 9, false}, {"f0", 4, false}, {"f1", 4, false}}},
      {"equal subfolders and files: subfolders first, each in order", {3, 3}, {3, 3},
       {{"d0", 3, true}, {"d1", 3, true}, {"f0", 3, false}}},
      {"ties below the largest keep their order too", {2, 8}, {2, 2, 8},
       {{"d1", 8, true}, {"f2", 8, false}, {"d0", 2, true}}},
      {"rising sizes", {}, {1, 2, 3, 4, 5}, {{"f4", 5, false}, {"f3", 4, false}, {"f2", 3, false}}},
      {"fewer non-empty entries than shown", {0}, {0, 6, 0}, {{"f1", 6, false}}},
      {"only empty entries", {0}, {0}, {}},
  };
  for (const LargestCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = folder_of(c.dirs, c.files);
    EXPECT_EQ(largest_items(*root), c.want);
    // A subfolder's entry carries its node, to be opened from it; a file's none.
    for (const LargestEntry& e : largest_entries(*root)) {
      EXPECT_EQ(e.folder != nullptr, e.item.is_dir);
      if (e.folder) {
        EXPECT_EQ(e.folder->name(), e.item.name);
      }
    }
  }
  EXPECT_TRUE(has_entries(*folder_of({}, {0})));
  EXPECT_FALSE(has_entries(DirNode("/none")));
}

// Against the order a stable sort of every entry by size gives, over folders full of ties.
TEST(DetailsContentTest, LargestItemsAreTheFirstOfAStableSortBySize) {
  uint64_t x = 88172645463325252ull;
  auto next = [&](uint64_t range) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % range;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint64_t> dirs(next(6)), files(next(40));
    uint64_t range = 1 + next(5);  // few distinct sizes: ties everywhere, zeros too
    for (uint64_t& d : dirs) d = next(range);
    for (uint64_t& f : files) f = next(range);
    std::vector<TopChild> all;
    for (size_t i = 0; i < dirs.size(); ++i) all.push_back({"d" + std::to_string(i), dirs[i], true});
    for (size_t i = 0; i < files.size(); ++i) all.push_back({"f" + std::to_string(i), files[i], false});
    std::erase_if(all, [](const TopChild& t) { return t.size == 0; });
    std::stable_sort(all.begin(), all.end(), [](const TopChild& a, const TopChild& b) { return a.size > b.size; });
    if (all.size() > LARGEST_ENTRIES) all.resize(LARGEST_ENTRIES);
    EXPECT_EQ(largest_items(*folder_of(dirs, files)), all);
  }
}

TEST(DetailsContentTest, TargetIsRootSubfolderFileOrHint) {
  auto root = std::make_shared<DirNode>("/r");
  auto sub = std::make_shared<DirNode>("/r/sub");
  auto deep = std::make_shared<DirNode>("/r/sub/deep");
  deep->add_file("f.txt", 3, 10);
  sub->add_child(deep);
  root->add_child(sub);
  DirNodePtr tree = root;
  EXPECT_TRUE(details_target(std::nullopt, tree).is_hint());
  EXPECT_TRUE(details_target(std::string("/r"), nullptr).is_hint());
  EXPECT_EQ(details_target(std::string("/r"), tree).folder, root.get());
  EXPECT_EQ(details_target(std::string("/r/sub"), tree).folder, sub.get());
  // A folder two levels down is neither the shown folder nor one of its subfolders.
  EXPECT_TRUE(details_target(std::string("/r/sub/deep"), tree).is_hint());
  DetailsTarget file = details_target(std::string("/r/sub/deep/f.txt"), tree);
  ASSERT_TRUE(file.file);
  EXPECT_EQ(file.file->size, 3u);
  EXPECT_TRUE(details_target(std::string("/r/missing.txt"), tree).is_hint());
  // A root spelled with repeated separators and "." names, longer than the path, is still it.
  auto spelled = std::make_shared<DirNode>("/r//././.");
  EXPECT_EQ(details_target(std::string("/r"), spelled).folder, spelled.get());
  EXPECT_TRUE(details_target(std::string("/r"), DirNodePtr(sub)).is_hint());
}

// Found by walking down the path's names from the shown folder, however deep the file lies; the
// pane's name and extension are read from the path's last part alone.
TEST(DetailsContentTest, AFileDeepBelowTheShownFolderIsFound) {
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>("/r")};
  for (int i = 0; i < 100'000; ++i) chain.push_back(std::make_shared<DirNode>(*chain.back(), "cc"));
  chain.back()->add_file("deep.tar.gz", 7, 10);
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);
  std::string path = "/r";
  for (int i = 0; i < 100'000; ++i) path += "/cc";
  DetailsTarget file = details_target(path + "/deep.tar.gz", chain.front());
  ASSERT_TRUE(file.file);
  EXPECT_EQ(file.file->size, 7u);
  EXPECT_TRUE(details_target(path + "/other.txt", chain.front()).is_hint());
  EXPECT_TRUE(details_target(path, chain.front()).is_hint()) << "a folder below the shown one's subfolders";
  EXPECT_EQ(details_target(path, chain.back()).folder, chain.back().get()) << "the deepest folder shown";
  EXPECT_TRUE(details_target(std::string("/r/cc"), chain.back()).is_hint()) << "a folder above the shown one";
  EXPECT_EQ(shown_name(last_part(path + "/deep.tar.gz")), "deep.tar.gz");
  EXPECT_EQ(extension_text(last_part(path + "/deep.tar.gz")), ".gz");
  EXPECT_EQ(shown_name(last_part(path + "/")), "cc");
  EXPECT_EQ(shown_name(last_part("/")), shown_name("/"));
}

}  // namespace
