#include "file_ops/file_clipboard.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "utils/path_text.h"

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

// The covering texts as paths, so that they compare as paths do on every system.
std::vector<std::filesystem::path> covering(const ItemSelection& s) {
  std::vector<std::filesystem::path> out;
  for (const std::string& text : s.covering_paths()) out.push_back(path_from_utf8(text));
  return out;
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
  EXPECT_EQ(covering(s), (std::vector<std::filesystem::path>{"/data", "/else/x"}));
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

// Rows picked in many folders of two trees, some below others and some named alike but for a
// last character, are listed in the order their paths sort in, each once, and covered from
// above by the topmost folders only: what a range over a deep tree's rows leaves.
TEST(ItemSelection, RowsOfManyFoldersKeepPathOrderAndTheTopmostFoldersCoverThem) {
  // /t: folders "c", "a b", "a" (with "b" in it) and the file "a.b"; "c" starts a chain of
  // 40 folders "d", each with a file "f". /u holds the folder "k" with the file "q".
  auto t = std::make_shared<DirNode>(std::filesystem::path("/t"));
  auto c = std::make_shared<DirNode>(*t, "c");
  std::vector<std::shared_ptr<DirNode>> chain{c};
  for (int i = 0; i < 40; ++i) {
    chain.push_back(std::make_shared<DirNode>(*chain.back(), "d"));
    chain.back()->add_file("f", 1, std::nullopt);
  }
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);
  auto a_b = std::make_shared<DirNode>(*t, "a b");
  a_b->add_file("z", 1, std::nullopt);
  auto a = std::make_shared<DirNode>(*t, "a");
  auto b = std::make_shared<DirNode>(*a, "b");
  b->add_file("y", 1, std::nullopt);
  a->add_child(b);
  a->add_file("x", 1, std::nullopt);
  for (const auto& child : {c, a_b, a}) t->add_child(child);
  t->add_file("a.b", 1, std::nullopt);
  auto u = std::make_shared<DirNode>(std::filesystem::path("/u"));
  auto k = std::make_shared<DirNode>(*u, "k");
  k->add_file("q", 1, std::nullopt);
  u->add_child(k);

  ItemSelection s{ItemPath(std::filesystem::path("/t/a/m")), ItemPath(std::filesystem::path("/s/x"))};
  std::set<ItemPath> all = items_of({"/t/a/m", "/s/x", "/t/a", "/t/a.b", "/t/a/b", "/t/a/x", "/t/a/b/y", "/t/a b/z", "/u/k/q"});
  s.insert_entries(t, *t, {2, 3});  // "a" and "a.b"
  s.insert_entries(t, *a, {0, 1});  // "b" and "x"
  s.insert_entries(t, *b, {0});
  s.insert_entries(t, *a_b, {0});
  s.insert_entries(u, *k, {0});
  std::filesystem::path level = "/t/c";
  for (size_t i = 1; i < chain.size(); i += 3) {
    s.insert_entries(t, *chain[i], {chain[i]->children.size()});  // its file, after its subfolder
    level = "/t/c";
    for (size_t j = 0; j < i; ++j) level /= "d";
    all.insert(ItemPath(level / "f"));
  }
  ASSERT_EQ(s.size(), all.size());
  std::vector<ItemPath> ordered(all.begin(), all.end());
  EXPECT_EQ(s.items(), ordered);
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{9}, all.size(), all.size() + 3}) {
    std::vector<ItemPath> want(ordered.begin(), ordered.begin() + static_cast<ptrdiff_t>(std::min(n, all.size())));
    EXPECT_EQ(s.first(n), want) << n;
  }
  for (const ItemPath& p : all) EXPECT_TRUE(s.contains(p)) << p;
  EXPECT_FALSE(s.contains(ItemPath(std::filesystem::path("/t/c/d/d/f")))) << "a level not picked";

  auto covered = covering(s);
  EXPECT_EQ(std::set<std::filesystem::path>(covered.begin(), covered.end()),
            (std::set<std::filesystem::path>{"/t", "/u/k", "/t/a/m", "/s/x"}))
      << "the folders below /t that hold picked rows are covered by it";
  EXPECT_EQ(s.first_and_roots(0).roots.size(), 2u);

  // Only the chain's levels: the highest picked level covers the others.
  ItemSelection levels;
  for (size_t i = 5; i < chain.size(); i += 7) levels.insert_entries(t, *chain[i], {chain[i]->children.size()});
  EXPECT_EQ(covering(levels), std::vector<std::filesystem::path>{"/t/c/d/d/d/d/d"});
  EXPECT_EQ(levels.first(1), std::vector<ItemPath>{levels.items().front()});
  EXPECT_EQ(levels.first_and_roots(1).first, levels.first(1));
  EXPECT_EQ(levels.first_and_roots(1).roots, std::vector<const FolderPlace*>{&t->place()});

  // A picked level just under the root and one far below it: the walk up from the lower one
  // goes on after the upper one's has reached the root, and finds it above.
  ItemSelection far;
  for (size_t i : {size_t{1}, chain.size() - 1}) far.insert_entries(t, *chain[i], {chain[i]->children.size()});
  EXPECT_EQ(covering(far), std::vector<std::filesystem::path>{"/t/c/d"});
  EXPECT_EQ(far.topmost_folders().size(), 1u);
}
