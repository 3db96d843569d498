/*
 * Checks the index orders build_sort_order gives a folder's subfolders and files for each column
 * and direction, including ties, and the full Unicode lower-case mapping of unicode_lower. Each
 * order lists positions in the folder's enumeration order.
 */
#include "app/view/sort_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/unicode_case.h"

namespace {

// One entry for both lists; files and dirs set only the subfolder's counts.
struct Item {
  std::string name;
  uint64_t size;
  std::optional<int64_t> modified;
  uint64_t files = 0;
  uint64_t dirs = 0;
};

// A folder whose subfolders and files mirror each other, so one table checks both lists.
DirNode folder_of(const std::vector<Item>& items) {
  // Each item becomes a subfolder and a file with the same name, size and time, so one index
  // vector checks both lists wherever the column applies to both.
  DirNode root("/r");
  for (const auto& it : items) {
    auto child = std::make_shared<DirNode>("/r/" + it.name);
    child->total_size = it.size;
    child->set_modified(it.modified);
    child->file_count = it.files;
    child->dir_count = it.dirs;
    root.add_child(child);
    root.add_file(it.name, it.size, it.modified);
  }
  return root;
}

}  // namespace

TEST(SortOrder, ColumnsDirectionsAndTies) {
  // Enumeration order: b, A, a, é, z.
  DirNode node = folder_of({{"b", 10, 5, 3, 1},
                            {"A", 30, std::nullopt, 1, 9},
                            {"a", 10, 7, 2, 2},
                            {"\xC3\xA9", 20, 1, 3, 0},
                            {"z", 5, 7, 0, 4}});
  struct Case {
    const char* name;
    SortColumn column;
    bool ascending;
    std::vector<size_t> dirs, files;
  };
  // Indices are b=0, A=1, a=2, é=3, z=4. Descending reverses the ascending order whole, ties
  // included: sizes 30, 20, 10, 10, 5 give A, é, a, b, z. Files have no counts, so on Files and
  // Dirs they fall back to size.
  const Case cases[] = {
      {"name asc: equal keys keep order, z before é by bytes", SortColumn::Name, true,
       {1, 2, 0, 4, 3}, {1, 2, 0, 4, 3}},
      {"name desc: reversed whole", SortColumn::Name, false, {3, 4, 0, 2, 1}, {3, 4, 0, 2, 1}},
      {"size asc: ties in enumeration order", SortColumn::Size, true, {4, 0, 2, 3, 1}, {4, 0, 2, 3, 1}},
      {"size desc: ties reversed", SortColumn::Size, false, {1, 3, 2, 0, 4}, {1, 3, 2, 0, 4}},
      {"modified asc: absent is 0", SortColumn::Modified, true, {1, 3, 0, 2, 4}, {1, 3, 0, 2, 4}},
      {"files: folders by count, files by size", SortColumn::Files, true, {4, 1, 2, 0, 3}, {4, 0, 2, 3, 1}},
      {"dirs desc: folders by count, files by size", SortColumn::Dirs, false, {1, 4, 2, 0, 3}, {1, 3, 2, 0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [dirs, files] = build_sort_order(node, c.column, c.ascending);
    EXPECT_EQ(dirs, c.dirs);
    EXPECT_EQ(files, c.files);
  }
  // A folder with no children gives two empty orders.
  auto [d, f] = build_sort_order(DirNode("/empty"), SortColumn::Name, true);
  EXPECT_TRUE(d.empty());
  EXPECT_TRUE(f.empty());
}

TEST(TextCase, FullLowerCaseMapping) {
  struct Case {
    std::string in, out;
  };
  // Σ lowers to final ς only at a word's end after a letter. Lowering İ gives two code points, so
  // the output can be longer in bytes than the input (2 bytes in, 3 out).
  const Case cases[] = {
      {"ABC.Txt", "abc.txt"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ → οδος, final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ → σα
      {"\xCE\xA3", "\xCF\x83"},                                                  // lone Σ → σ
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                                // ÉTÉ → été
      {"\xC4\xB0", "i\xCC\x87"},                                                 // İ → i + combining dot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(unicode_lower(c.in), c.out);
  }
}
