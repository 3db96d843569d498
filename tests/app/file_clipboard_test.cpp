#include "file_ops/file_clipboard.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

TEST(FileClipboard, ModesReplaceWholeAndCutRowsAreRecognised) {
  FileClipboard cb;
  EXPECT_EQ(cb.mode, ClipboardMode::Empty);
  cb.set_copy({"/a/x", "/a/y"});
  EXPECT_EQ(cb.mode, ClipboardMode::Copy);
  EXPECT_FALSE(cb.is_cut("/a/x"));
  cb.set_cut({"/b/z"});
  EXPECT_EQ(cb.mode, ClipboardMode::Cut);
  EXPECT_EQ(cb.items.paths(), std::vector<std::filesystem::path>{"/b/z"});
  EXPECT_TRUE(cb.is_cut("/b//z/"));
  EXPECT_FALSE(cb.is_cut("/a/x"));
  cb.clear();
  EXPECT_EQ(cb.mode, ClipboardMode::Empty);
  EXPECT_TRUE(cb.items.empty());
}

namespace {

// A folder "/data" holding the folders "b" and "a" and the files "z", "c" and "d", in that
// order: its entries are numbered b 0, a 1, z 2, c 3, d 4.
std::shared_ptr<const DirNode> data_folder() {
  auto root = std::make_shared<DirNode>(std::filesystem::path("/data"));
  for (const char* name : {"b", "a"}) root->add_child(std::make_shared<DirNode>(*root, name));
  for (const char* name : {"z", "c", "d"}) root->add_file(name, 1, std::nullopt);
  return root;
}

std::set<ItemPath> items_of(std::initializer_list<const char*> paths) {
  std::set<ItemPath> out;
  for (const char* p : paths) out.insert(ItemPath(std::filesystem::path(p)));
  return out;
}

}  // namespace

TEST(ItemSelection, RowsHeldByNumberAndItemsHeldByTextAreOneSetOfItems) {
  auto folder = data_folder();
  ItemSelection s{ItemPath(std::filesystem::path("/data/c")), ItemPath(std::filesystem::path("/else/x"))};
  s.insert_entries(folder, *folder, {0, 2, 3, 4});
  EXPECT_EQ(s.size(), 5u) << "/data/c, held by text before, is held once";
  EXPECT_EQ(s.as_set(), items_of({"/data/b", "/data/z", "/data/c", "/data/d", "/else/x"}));
  EXPECT_TRUE(s.contains(ItemPath(std::filesystem::path("/data/z"))));
  EXPECT_FALSE(s.contains(ItemPath(std::filesystem::path("/data/a"))));
  EXPECT_TRUE(s.picks_entry(folder.get(), 4));
  EXPECT_FALSE(s.picks_entry(folder.get(), 1));
  EXPECT_FALSE(s.insert(ItemPath(std::filesystem::path("/data/d")))) << "picked by number already";
  EXPECT_EQ(s.first(3), (std::vector<ItemPath>{ItemPath(std::filesystem::path("/data/b")), ItemPath(std::filesystem::path("/data/c")),
                                                ItemPath(std::filesystem::path("/data/d"))}));
  EXPECT_EQ(s.covering_paths(), (std::vector<std::filesystem::path>{"/data", "/else/x"}));
  EXPECT_EQ(s, ItemSelection(items_of({"/data/b", "/data/z", "/data/c", "/data/d", "/else/x"})))
      << "equal to the same items held by text";

  // A copy (the clipboard, a confirmation) keeps its items when the selection changes after it.
  ItemSelection copy = s;
  EXPECT_TRUE(copy.same_storage(s));
  EXPECT_EQ(s.erase(ItemPath(std::filesystem::path("/data/z"))), 1u);
  EXPECT_EQ(s.erase(ItemPath(std::filesystem::path("/data/z"))), 0u);
  EXPECT_EQ(s.erase(ItemPath(std::filesystem::path("/else/x"))), 1u);
  EXPECT_EQ(s.as_set(), items_of({"/data/b", "/data/c", "/data/d"}));
  EXPECT_EQ(copy.size(), 5u);
  EXPECT_EQ(copy.as_set(), items_of({"/data/b", "/data/z", "/data/c", "/data/d", "/else/x"}));
  EXPECT_FALSE(copy.same_storage(s));

  // A folder whose last picked row goes is no longer held.
  for (const char* p : {"/data/b", "/data/c", "/data/d"}) s.erase(ItemPath(std::filesystem::path(p)));
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.by_entry().empty());
  EXPECT_TRUE(s.first(5).empty());
}
