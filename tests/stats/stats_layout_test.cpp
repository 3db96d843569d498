// Tests of what the statistics views decide without widgets: texts, tones, card orders, chips,
// the detail filter, its sorts and its row window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/stats_layout.h"
#include "stats/stats_texts.h"
#include "utils/paths.h"

namespace {

// One file to add to a DirNode. The modified time may be left out, so a brace list of two values
// is enough.
struct FileSpec {
  FileSpec(std::string n, uint64_t s, std::optional<int64_t> m = std::nullopt)
      : name(std::move(n)), size(s), modified(m) {}
  std::string name;
  uint64_t size = 0;
  std::optional<int64_t> modified;
};

// Builds a DirNode with the given files and then moves the children in. Each child's path is
// written out in full by the caller, as in "/r/Abc".
DirNodePtr folder(const std::string& path, const std::vector<FileSpec>& files,
                  std::vector<DirNodePtr> children = {}) {
  auto node = std::make_shared<DirNode>(path);
  for (const auto& f : files) node->add_file(f.name, f.size, f.modified);
  for (auto& c : children) node->add_child(std::move(c));
  return node;
}

// The names of the matched files, in order.
std::vector<std::string> names(const CategoryStats& stats, const std::vector<CategoryFileRef>& refs) {
  std::vector<std::string> out;
  // stats.file resolves a CategoryFileRef to the file it refers to, and the name is copied out in
  // the order of `refs`.
  for (auto r : refs) out.push_back(std::string(stats.file(r).name));
  return out;
}

// The files' paths with "/" between names on every system, as UTF-8.
std::vector<std::string> paths(const CategoryStats& stats, const std::vector<CategoryFileRef>& refs) {
  std::vector<std::string> out;
  for (auto r : refs) {
    // generic_u8string puts "/" between names on every system, so each expected path is written
    // only once.
    std::u8string text = stats.file(r).path().generic_u8string();
    out.emplace_back(text.begin(), text.end());
  }
  return out;
}

// Only category, total size and file count are set; the extension list stays empty.
CategoryRecord record(FileCategory category, uint64_t total, uint64_t files) {
  CategoryRecord r;
  r.category = category;
  r.total_size = total;
  r.file_count = files;
  return r;
}

// Pads to two digits, so 3 gives "e03" and 12 gives "e12". Text order then follows number order,
// which the chip-strip checks use to break ties.
std::string fmt_ext(int i) { return (i < 10 ? "e0" : "e") + std::to_string(i); }

std::vector<CategoryRecord> eight_records() {
  std::vector<CategoryRecord> out;
  // One all-zero record per category in enum order, so index i holds category i; the card orders
  // below are checked against these indexes.
  for (uint8_t i = 0; i < FILE_CATEGORY_COUNT; ++i) out.push_back(record(static_cast<FileCategory>(i), 0, 0));
  return out;
}

TEST(StatsTexts, LabelsPlaceholdersAndChips) {
  // Header and column labels give empty text for a key they do not know. Placeholder texts instead
  // fall back to the general "no statistics yet" text, as "whatever" shows.
  EXPECT_EQ(stats_header_label(Language::Korean, "total"), "합계");
  EXPECT_EQ(stats_header_label(Language::English, "Files"), "");
  EXPECT_EQ(stats_column_label(Language::Japanese, "modified"), "更新日時");
  EXPECT_EQ(stats_column_label(Language::English, "date"), "");
  EXPECT_EQ(stats_placeholder_text(Language::English, "error"), "Category statistics failed: ");
  EXPECT_EQ(stats_placeholder_text(Language::SimplifiedChinese, "error"), "分类统计失败：");
  EXPECT_EQ(stats_placeholder_text(Language::English, "whatever"), "No category statistics yet");
  EXPECT_EQ(stats_placeholder_text(Language::Korean, "extension_empty"), "확장자 통계가 아직 없습니다");
  EXPECT_EQ(category_name(Language::TraditionalChinese, FileCategory::Code), "程式碼");
  struct Case {
    uint64_t mb;
    Language language;
    std::string label;
  };
  // A minimum of 0 MB is labelled as "all files" in each language; the other cases fix, per
  // language, whether a size is shown in MB or in GB.
  const Case cases[] = {{0, Language::English, "All"},   {0, Language::Japanese, "すべて"},
                        {100, Language::Korean, "100 MB"}, {1024, Language::SimplifiedChinese, "1 GB"},
                        {3072, Language::Korean, "3 GB"},  {2048, Language::English, "2048 MB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(min_size_label(c.language, c.mb), c.label);
  }
}

TEST(ShortenMiddle, CountsCharactersNotBytes) {
  struct Case {
    std::string_view name;
    std::string in;
    std::string out;
  };
  // The cases show the rule. Up to 20 characters are kept. Beyond that, the first 11 and the last
  // 6 are kept around "...", giving 11 + 3 + 6 = 20. CJK characters count one each, not three
  // bytes each.
  const Case cases[] = {
      {"20 kept", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"21 shortened", "abcdefghijklmnopqrstu", "abcdefghijk...pqrstu"},
      {"25 shortened", "abcdefghijklmnopqrstuvwxy", "abcdefghijk...tuvwxy"},
      {"20 CJK kept", "一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七八九十"},
      {"21 CJK shortened", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子", "一二三四五六七八九十甲...己庚辛壬癸子"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten_middle(c.in), c.out);
  }
}

TEST(Tones, SizeAndBarThresholds) {
  struct SizeCase {
    uint64_t bytes;
    SizeTone tone;
  };
  // Sizes of 1 GiB (1,073,741,824 bytes) and more are Huge. From 100 MiB (104,857,600) up to one
  // byte below 1 GiB they are Large, and below that Plain.
  const SizeCase sizes[] = {{1'073'741'824, SizeTone::Huge},
                            {1'073'741'823, SizeTone::Large},
                            {104'857'600, SizeTone::Large},
                            {104'857'599, SizeTone::Plain},
                            {0, SizeTone::Plain},
                            {std::numeric_limits<uint64_t>::max(), SizeTone::Huge}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(size_tone(c.bytes), c.tone);
  }
  struct BarCase {
    float percent;
    float ratio;
    BarTone tone;
  };
  // usage_ratio is percent / 100 limited to 0..1: 150 gives 1.0, while -5 and NaN give 0. bar_tone
  // is High from 0.7, Medium from 0.4 and Low below that.
  const BarCase bars[] = {{70.0f, 0.7f, BarTone::High},     {69.9f, 0.699f, BarTone::Medium},
                          {40.0f, 0.4f, BarTone::Medium},   {39.9f, 0.399f, BarTone::Low},
                          {150.0f, 1.0f, BarTone::High},    {0.0f, 0.0f, BarTone::Low},
                          {-5.0f, 0.0f, BarTone::Low},      {NAN, 0.0f, BarTone::Low}};
  for (const auto& c : bars) {
    SCOPED_TRACE(c.percent);
    // The comparison is near, not exact, because 69.9f / 100 is not exactly 0.699 in float.
    EXPECT_NEAR(usage_ratio(c.percent), c.ratio, 1e-6);
    EXPECT_EQ(bar_tone(usage_ratio(c.percent)), c.tone);
  }
}

TEST(CategoryCards, SelectionRuleAndBothSorts) {
  // Images and Documents of equal size; Documents has more files.
  auto records = eight_records();
  records[1] = record(FileCategory::Images, 500, 2);
  records[2] = record(FileCategory::Documents, 500, 9);
  records[6] = record(FileCategory::Code, 100, 40);
  // With nothing opened, the largest total wins and a tie goes to the lower index; file counts are
  // not consulted, so Images (index 1) beats Documents.
  EXPECT_EQ(selected_category(records, NO_CATEGORY), 1u) << "equal sizes: the smaller category";
  // A category passed in is returned as it is, even when its record is empty.
  EXPECT_EQ(selected_category(records, 0), 0u) << "an opened category stays, even without files";
  // By size, a tie in total goes to the larger file count, so Documents (9 files) comes before
  // Images (2), then the empty cards follow by index. By files, Code's 40 comes first.
  EXPECT_EQ(category_card_order(records, StatsSort::Size), (std::vector<size_t>{2, 1, 6, 0, 3, 4, 5, 7}));
  EXPECT_EQ(category_card_order(records, StatsSort::Files), (std::vector<size_t>{6, 2, 1, 0, 3, 4, 5, 7}));
  records[2].file_count = 2;
  // With equal total and count, the lower index comes first.
  EXPECT_EQ(category_card_order(records, StatsSort::Size)[0], 1u) << "full tie: the smaller category";

  auto empty = eight_records();
  // With every record empty and nothing opened, there is no selection at all.
  EXPECT_EQ(selected_category(empty, NO_CATEGORY), std::nullopt);
  empty[7] = record(FileCategory::Other, 10, 1);
  EXPECT_EQ(selected_category(empty, NO_CATEGORY), 7u);
}

TEST(ExtensionCards, OrdersAndOpenedEntry) {
  std::vector<ExtensionStat> list = {
      {"png", 100, 2, 0}, {"jpg", 100, 2, 0}, {std::nullopt, 100, 2, 0}, {"zip", 50, 30, 0}, {"big", 900, 1, 0}};
  // Size order, descending, is big 900. Then come the three entries of 100 bytes and 2 files,
  // ordered by text ascending, with the bucket without extension read as "" and so first. zip 50
  // comes last.
  auto by_size = extension_card_order(list, StatsSort::Size);
  EXPECT_EQ(by_size, (std::vector<size_t>{4, 2, 1, 0, 3})) << "the bucket sorts as the empty text";
  // By files, zip's 30 leads, the three-way tie keeps the same text order, and big (1 file) ends
  // the list.
  EXPECT_EQ(extension_card_order(list, StatsSort::Files), (std::vector<size_t>{3, 2, 1, 0, 4}));

  // No stored extension opens the first card of the order. The empty text opens the bucket, and an
  // unknown text also falls back to the first card; an empty list opens nothing.
  EXPECT_EQ(opened_extension(list, by_size, std::nullopt), 4u);
  EXPECT_EQ(opened_extension(list, by_size, std::string("jpg")), 1u);
  EXPECT_EQ(opened_extension(list, by_size, std::string()), 2u) << "the empty text opens the bucket";
  EXPECT_EQ(opened_extension(list, by_size, std::string("mkv")), 4u) << "missing: the first card";
  std::vector<ExtensionStat> none;
  EXPECT_EQ(opened_extension(none, {}, std::string("mkv")), std::nullopt);

  // Without the card order at hand the same entry opens, ties and empty entries included.
  std::vector<ExtensionStat> ties = {{"b", 5, 1, 0}, {"a", 5, 1, 0}, {"e", 0, 0, 0}, {"c", 1, 9, 0}};
  // The overload that takes a sort must compute the order itself and agree with the one given the
  // order, here over equal entries and an all-zero entry.
  for (const auto* l : {&list, &ties, &none}) {
    for (StatsSort sort : {StatsSort::Size, StatsSort::Files}) {
      auto order = extension_card_order(*l, sort);
      for (const auto& stored : std::vector<std::optional<std::string>>{std::nullopt, "jpg", "", "mkv", "e", "a"}) {
        SCOPED_TRACE(stored.value_or("(none)"));
        EXPECT_EQ(opened_extension(*l, sort, stored), opened_extension(*l, order, stored));
      }
    }
  }
}

TEST(ChipStrip, TwelveLargestAndTheStoredChip) {
  CategoryRecord r = record(FileCategory::Other, 0, 0);
  for (int i = 0; i < 15; ++i) {
    // e00 is the largest; e13 the 14th.
    r.extensions.push_back({fmt_ext(i), static_cast<uint64_t>(1000 - i), 1, 0});
  }
  // This bucket has the largest size of all, yet the strip starts at e00, so the bucket without
  // extension never becomes a chip.
  r.extensions.push_back({std::nullopt, 5000, 3, 0});

  auto plain = extension_chip_strip(r, std::nullopt);
  ASSERT_EQ(plain.chips.size(), 12u);
  EXPECT_EQ(plain.chips.front().text, "e00");
  EXPECT_EQ(plain.chips.back().text, "e11");
  EXPECT_EQ(plain.active, std::nullopt);

  // A stored chip outside the twelve largest is appended as a thirteenth chip and made active.
  auto stored = extension_chip_strip(r, std::string("e13"));
  ASSERT_EQ(stored.chips.size(), 13u);
  EXPECT_EQ(stored.chips.back(), (ExtensionChip{"e13", 0}));
  EXPECT_EQ(stored.active, "e13");

  // A stored chip already among the twelve adds nothing and is only marked active.
  auto kept = extension_chip_strip(r, std::string("e03"));
  EXPECT_EQ(kept.chips.size(), 12u);
  EXPECT_EQ(kept.active, "e03");

  auto absent = extension_chip_strip(r, std::string("png"));
  EXPECT_EQ(absent.chips.size(), 12u);
  EXPECT_EQ(absent.active, std::nullopt) << "a chip the category lacks has no effect";

  // With equal sizes, chips are ordered by text ascending: "e01" before "zz".
  r.extensions[1].total_size = r.extensions[0].total_size;  // e00 and e01 tie: by text
  r.extensions[0].extension = "zz";
  auto tie = extension_chip_strip(r, std::nullopt);
  EXPECT_EQ(tie.chips[0].text, "e01");
  EXPECT_EQ(tie.chips[1].text, "zz");
}

TEST(DetailFilter, ExtensionSizeAndText) {
  // 100 × 1,048,576 bytes, the boundary of the 100 MB minimum.
  constexpr uint64_t MB100 = 104'857'600;
  // README has no extension, so it falls outside Documents (the "all" case lacks it) and is found
  // through the bucket without extension below.
  auto tree = folder("/r", {{"xabcx.txt", 10}, {"plain.txt", 10}, {"\xC3\xA4" "bc.md", 10},
                            {"exact.txt", MB100}, {"less.txt", MB100 - 1}, {"empty.txt", 0}, {"README", 3}},
                     {folder("/r/Abc", {{"inner.txt", 5}, {"INNER.MD", 6}})});
  CategoryStats stats = compute_category_stats(tree);
  const auto& docs = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  struct Case {
    std::string_view name;
    DetailFilter filter;
    std::vector<std::string> expected;
  };
  // The cases show how the filter works. The query is trimmed and compared without regard to ASCII
  // case against the name or the folder text, so "ABC" finds a file inside the folder "Abc". The
  // non-ASCII case finds nothing, the query may span the separator, and the minimum size is
  // inclusive: exact.txt passes and less.txt, one byte smaller, does not.
  const Case cases[] = {
      {"all", category_detail_filter(std::nullopt, 0, ""),
       {"xabcx.txt", "plain.txt", "\xC3\xA4" "bc.md", "exact.txt", "less.txt", "empty.txt", "inner.txt",
        "INNER.MD"}},
      {"trimmed upper-case query: name or folder", category_detail_filter(std::nullopt, 0, "  ABC  "),
       {"xabcx.txt", "inner.txt", "INNER.MD"}},
      {"non-ASCII letters compared as they are", category_detail_filter(std::nullopt, 0, "\xC3\x84"), {}},
      {"query matches across the folder separator",
       category_detail_filter(std::nullopt, 0, std::string("abc") + PATH_SEPARATOR + "inner.m"), {"INNER.MD"}},
      {"minimum 100 MB keeps exactly 100 MB", category_detail_filter(std::nullopt, 100, ""), {"exact.txt"}},
      {"chip md", category_detail_filter(std::string("md"), 0, ""), {"\xC3\xA4" "bc.md", "INNER.MD"}},
      {"white space only is no query", category_detail_filter(std::nullopt, 100, " \t\xE3\x80\x80"), {"exact.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(stats, filter_detail_files(stats, docs, c.filter)), c.expected);
  }
  // The extension view takes the bucket without extension from Other.
  auto bucket = extension_detail_filter("", 0, "");
  EXPECT_EQ(names(stats, filter_detail_files(stats, extension_view_files(stats, ""), bucket)),
            std::vector<std::string>{"README"});
  auto txt = extension_detail_filter("txt", 0, "inner");
  EXPECT_EQ(names(stats, filter_detail_files(stats, extension_view_files(stats, "txt"), txt)),
            std::vector<std::string>{"inner.txt"});
  // One file at a time gives the same answers.
  EXPECT_TRUE(detail_file_passes(stats.file(docs[0]), category_detail_filter(std::nullopt, 0, "XABC")));
  EXPECT_FALSE(detail_file_passes(stats.file(docs[0]), category_detail_filter(std::string("md"), 0, "")));
  // A minimum in MB whose byte count would overflow uint64 when multiplied by 1,048,576 is capped
  // at the largest value instead.
  EXPECT_EQ(min_size_bytes(std::numeric_limits<uint64_t>::max() / 1'048'576 + 1), std::numeric_limits<uint64_t>::max());
}

// A tree so deep that its folder texts together would outgrow it, so the statistics keep none:
// searches find what they find in a shallow tree, with the folder part, the name part and a
// match that runs from a folder's text into a name.
TEST(DetailFilter, ATreeWhoseFolderTextsAreNotKeptIsSearchedAlike) {
  // Each of the 12,000 levels adds two Documents files, 24,000 in all; this depth has to be enough
  // for the statistics to drop the lowered folder texts, which the assertion checks.
  constexpr size_t DEPTH = 12'000;
  constexpr size_t MARK = 100;   // the folder of this level is "Mark"
  constexpr size_t X = 7'000;    // the file "x.txt" lies at this level
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>(std::filesystem::path("/r"))};
  for (size_t i = 1; i <= DEPTH; ++i) {
    // Each node is built from its parent node and one name; nodes are linked as children only
    // afterwards, level i under level i - 1.
    chain.push_back(std::make_shared<DirNode>(*chain.back(), i == MARK ? "Mark" : "d"));
    chain.back()->add_file("f.txt", 1, 1);
    chain.back()->add_file(i == X ? "x.txt" : "g.txt", 1, 1);
  }
  for (size_t i = DEPTH; i > 0; --i) chain[i - 1]->add_child(chain[i]);
  CategoryStats stats = compute_category_stats(chain[0]);
  ASSERT_TRUE(stats.lowered_pieces.empty()) << "the folder texts are kept: the tree is not deep enough";
  const auto& docs = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  ASSERT_EQ(docs.size(), 2 * DEPTH);
  const std::string sep(1, PATH_SEPARATOR);
  struct Case {
    std::string_view name;
    std::string search;
    size_t matches;
  };
  const Case cases[] = {
      {"a folder's text", "MARK" + sep, 2 * (DEPTH - MARK + 1)},
      {"from a folder's text into a name", "d" + sep + "x.t", 1},
      {"a name", "x.txt", 1},
      {"every file", "f.txt", DEPTH},
      {"nothing", "zzz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetailFilter filter = category_detail_filter(std::nullopt, 0, c.search);
    std::vector<CategoryFileRef> all = filter_detail_files(stats, docs, filter);
    EXPECT_EQ(all.size(), c.matches);
    // A short list is tested on one thread; it keeps the same files.
    std::span<const CategoryFileRef> few(docs.data(), 1000);
    std::vector<CategoryFileRef> in_few = filter_detail_files(stats, few, filter);
    // The expected short result is the full result limited to the first 1,000 refs, in their
    // order, so the single-threaded path must also keep order.
    std::vector<CategoryFileRef> expected_few;
    for (CategoryFileRef ref : few) {
      if (std::find(all.begin(), all.end(), ref) != all.end()) expected_few.push_back(ref);
    }
    EXPECT_EQ(in_few, expected_few);
    // Files one at a time, each with its whole path, agree.
    for (size_t i = 0; i < docs.size(); i += 997) {
      bool listed = std::find(all.begin(), all.end(), docs[i]) != all.end();
      EXPECT_EQ(detail_file_passes(stats.file(docs[i]), filter), listed) << i;
    }
  }
}

// A name with a hidden character is found by the text the list shows for it as well as by the
// stored name; so is a folder's. A name without one is not found by a visible form.
TEST(DetailFilter, FindsNamesByTheTextShown) {
  auto tree = folder("/r", {{"nl\nname.txt", 10}, {"zw\u200Bsp.txt", 10}, {"zwsp.txt", 10}, {"a<U+000A>b.txt", 10}},
                     {folder("/r/dir\nsplit", {{"inner.txt", 5}})});
  CategoryStats stats = compute_category_stats(tree);
  const auto& docs = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  struct Case {
    std::string_view name;
    std::string query;
    std::vector<std::string> expected;
  };
  // A hidden character is found through its shown form "<U+...>", which is matched without regard
  // to case, and through the stored text. A plain text without it finds only the file that really
  // lacks it, and a name literally containing the shown form is found by that text.
  const Case cases[] = {
      {"shown line feed", "nl<U+000A>name", {"nl\nname.txt"}},
      {"shown form lower-cased", "<u+200b>SP", {"zw\u200Bsp.txt"}},
      {"stored name", "zw\u200Bsp", {"zw\u200Bsp.txt"}},
      {"plain text finds only what it shows", "zwsp", {"zwsp.txt"}},
      {"literal form typed as text", "a<U+000A>b", {"a<U+000A>b.txt"}},
      {"shown folder", "dir<U+000A>split", {"inner.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = extension_detail_filter("txt", 0, c.query);
    EXPECT_EQ(names(stats, filter_detail_files(stats, extension_view_files(stats, "txt"), filter)), c.expected);
    bool any = false;
    // Every file in Documents is tried, so at least one must pass exactly when the list is not
    // empty.
    for (CategoryFileRef ref : docs) any |= detail_file_passes(stats.file(ref), filter);
    EXPECT_EQ(any, !c.expected.empty());
  }
}

TEST(DetailSort, SizeTimeAndNameWithTheirTies) {
  auto tree = folder("/r", {{"b.txt", 10, 100}, {"apple.txt", 5, std::nullopt}, {"Apple.txt", 5, 300},
                            {"app.txt", 7, 300}},
                     {folder("/r/a", {{"b.txt", 10, 100}, {"apple.txt", 1, 50}})});
  CategoryStats stats = compute_category_stats(tree);
  auto files = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  struct Case {
    DetailSort sort;
    std::vector<std::string> expected;
  };
  // Size sorts largest first and Time newest first, with a missing time last; equal keys fall to
  // the path. Thus "/r/Apple.txt" (300) precedes "/r/app.txt" (300) because "A" sorts before "a".
  const Case cases[] = {
      {DetailSort::Size, {"/r/a/b.txt", "/r/b.txt", "/r/app.txt", "/r/Apple.txt", "/r/apple.txt", "/r/a/apple.txt"}},
      {DetailSort::Time, {"/r/Apple.txt", "/r/app.txt", "/r/a/b.txt", "/r/b.txt", "/r/a/apple.txt", "/r/apple.txt"}},
      // Apple and apple compare equal by name; their paths decide ("A" sorts before "a").
      {DetailSort::Name, {"/r/app.txt", "/r/Apple.txt", "/r/a/apple.txt", "/r/apple.txt", "/r/a/b.txt", "/r/b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sort));
    auto sorted = files;
    sort_detail_files(stats, sorted, c.sort);
    EXPECT_EQ(paths(stats, sorted), c.expected);
  }
  // Names differing only in ASCII case compare equal, and a prefix sorts first.
  EXPECT_EQ(compare_names_ascii_lower("Apple", "apple"), 0);
  EXPECT_LT(compare_names_ascii_lower("app", "apple"), 0);
}

TEST(DetailSort, LargeListsSortLikeSmallOnes) {
  // Past the size where the parallel sort takes over, with many equal sizes.
  std::vector<FileSpec> specs;
  // Sizes i % 7 leave about 4,300 files per size, so nearly every comparison falls to the tie
  // rule; within one folder that is the plain name order checked below.
  for (int i = 0; i < 30'000; ++i) specs.push_back({"f" + std::to_string(i) + ".txt", static_cast<uint64_t>(i % 7)});
  CategoryStats stats = compute_category_stats(folder("/big", specs));
  auto sorted = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
  sort_detail_files(stats, sorted, DetailSort::Size);
  for (size_t i = 1; i < sorted.size(); ++i) {
    CategoryFile a = stats.file(sorted[i - 1]);
    CategoryFile b = stats.file(sorted[i]);
    ASSERT_TRUE(a.size > b.size || (a.size == b.size && a.name < b.name)) << i;
  }
}

TEST(DetailSort, TiesFollowThePathOrderAcrossNestedFolders) {
  // Equal sizes and times everywhere: every order falls to the paths. Files of a folder meet
  // the names of its subfolders ("a.txt" after the folder "a", "Z.txt" before it), at several
  // depths, in lists small and large.
  for (int per_folder : {2, 3000}) {  // the larger one past the parallel sort's threshold
    SCOPED_TRACE(per_folder);
    std::vector<FileSpec> top, inner, deep;
    for (int i = 0; i < per_folder; ++i) {
      // 37 shares no factor with 2 or 3000, so (i × 37) % per_folder gives each number once, but
      // out of order.
      std::string n = std::to_string((i * 37) % per_folder);
      top.push_back({"a" + n + ".txt", 1, 5});
      top.push_back({"Z" + n + ".txt", 1, 5});
      inner.push_back({"b" + n + ".txt", 1, 5});
      deep.push_back({"c" + n + ".txt", 1, 5});
    }
    top.push_back({"a.txt", 1, 5});
    auto tree = folder("/r", top,
                       {folder("/r/a", inner, {folder("/r/a/a", deep), folder("/r/a/B", deep)}),
                        folder("/r/a0", deep), folder("/r/b", inner, {folder("/r/b/a", deep)})});
    CategoryStats stats = compute_category_stats(tree);
    for (DetailSort sort : {DetailSort::Size, DetailSort::Time}) {
      auto sorted = stats.categories[static_cast<size_t>(FileCategory::Documents)].files;
      sort_detail_files(stats, sorted, sort);
      // Every file is a .txt, so Documents must hold all of them: for 3000 that is 6,001 at the
      // top, 6,000 in the two middle folders and 12,000 in the four deep ones.
      ASSERT_EQ(sorted.size(), stats.total_files);
      for (size_t i = 1; i < sorted.size(); ++i) {
        // A CategoryFileRef holds the folder index and the file's index within that folder; the
        // raw FileRef lets compare_file_paths be called directly.
        FileRef a = stats.folders[sorted[i - 1].folder]->files[sorted[i - 1].index];
        FileRef b = stats.folders[sorted[i].folder]->files[sorted[i].index];
        // The comparison must be strictly less: no two distinct files may tie once their paths are
        // compared.
        ASSERT_LT(compare_file_paths(a, b), 0) << stats.file(sorted[i - 1]).path() << " / " << stats.file(sorted[i]).path();
      }
    }
  }
}

TEST(DetailRowWindow, ThePartsNumbers) {
  struct Case {
    std::string_view name;
    float h, r, s;
    size_t n;
    RowWindow out;
  };
  const Case cases[] = {
      {"top, 10 files", 768, 220, 0, 10, {0, 10}},
      {"top, many files", 768, 220, 0, 1000, {0, 16}},
      {"row 100", 768, 220, 5600, 1000, {94, 116}},
      {"low window keeps 160 px", 300, 220, 0, 1000, {0, 9}},
      {"no files", 768, 220, 5600, 0, {0, 0}},
      {"negative offset", 768, 190, -80, 1000, {0, 15}},
      {"not a number", 768, 190, NAN, 1000, {0, 7}},
      {"past the end", 768, 220, 1e9f, 50, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail_row_window(c.h, c.r, c.s, c.n), c.out);
  }
  // The blanks of the list at row 100 of 1,000.
  RowWindow w = detail_row_window(768, 220, 5600, 1000);
  // The rows above the window become one blank of 94 × 56 px; below it, 884 rows give 49,504 px.
  EXPECT_EQ(w.first * STATS_ROW_HEIGHT, 5264u);
  EXPECT_EQ((1000 - w.end) * STATS_ROW_HEIGHT, 49504u);
}

}  // namespace
