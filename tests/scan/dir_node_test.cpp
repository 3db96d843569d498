#include "scan/dir_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scan/tree_memory.h"
#include "utils/item_path.h"
#include "utils/paths.h"
#include "utils/path_text.h"

namespace {

std::shared_ptr<DirNode> folder(const std::string& path) { return std::make_shared<DirNode>(path); }

}  // namespace

TEST(DirNode, NewNodeNameAndTotals) {
  struct Case {
    std::string path, name;
  };
#ifdef _WIN32
  const std::string root_name = "\\";  // a root is shown with the system's separator
#else
  const std::string root_name = "/";
#endif
  const Case cases[] = {{"/home/u/docs", "docs"}, {"/", root_name}, {"/srv/data/", "data"}, {"rel", "rel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DirNode n(c.path);
    EXPECT_EQ(n.name(), c.name);
    EXPECT_EQ(n.path(), c.path);
    EXPECT_FALSE(n.modified());
    EXPECT_EQ(n.total_size + n.file_count + n.dir_count, 0u);
  }
}

TEST(DirNode, PathIsBuiltFromTheNamesOfItsAncestors) {
  struct Case {
    std::string root;
    std::vector<std::string> names;
    std::string path;
  };
  const Case cases[] = {{"/", {"home", "u"}, "/home/u"},
                        {"/srv/data/", {"a"}, "/srv/data/a"},
                        {"rel", {"x", "caf\xE9"}, "rel/x/caf\xE9"},
                        {"/r", {}, "/r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::shared_ptr<const DirNode> node = std::make_shared<DirNode>(c.root);
    for (const auto& n : c.names) node = std::make_shared<DirNode>(*node, n);
#ifdef _WIN32
    EXPECT_EQ(node->path(), path_from_utf8(c.path));  // either separator
#else
    EXPECT_EQ(node->path().native(), c.path);
#endif
    if (!c.names.empty()) {
      EXPECT_EQ(node->raw_name(), c.names.back());
    }
  }
  // A node kept alone, its parents gone, still knows its whole path; its name as text shows the
  // byte that is no UTF-8 by its value.
  std::shared_ptr<DirNode> kept;
  {
    DirNode root("/top");
    DirNode mid(root, "mid");
    kept = std::make_shared<DirNode>(mid, "le\xFF");
    kept->add_file("f.txt", 1, std::nullopt);
  }
  EXPECT_EQ(kept->name(), "le<0xFF>");
  EXPECT_EQ(kept->files[0].path(), path_from_utf8("/top/mid/le\xFF/f.txt"));
}

TEST(DirNode, APlacesTextIsItsNamesJoinedAndIsToldApartInPlace) {
  struct Case {
    std::string root;
    std::vector<std::string> names;
    std::string leaf;
  };
  const Case cases[] = {
      {"/", {"home", "u"}, "a.txt"},
      {"/srv/data/", {"a"}, ""},
      {"rel", {"x", "caf\xE9"}, "f"},
      {"/r", {}, ""},
      {"/r", {}, "f"},
      {"//net//share", {"d"}, "f"},            // separators the item's one spelling folds
      {"/odd", {"ends/", "in"}, "f"},          // a name that ends with a separator adds none
      {"/odd", {"", "empty"}, ""},             // nor does one after an empty name
      {"/deep", std::vector<std::string>(3'000, "cc"), "doc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root + " " + std::to_string(c.names.size()) + " " + c.leaf);
    std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>(c.root)};
    for (const auto& n : c.names) chain.push_back(std::make_shared<DirNode>(*chain.back(), n));
    const FolderPlace& place = chain.back()->place();
    // The text as the names are joined one by one.
    std::string joined;
    append_path_component(joined, c.root);
    for (const auto& n : c.names) append_path_component(joined, n);
    EXPECT_EQ(place_text(place), joined);

    std::string item = joined;
    if (!c.leaf.empty()) append_path_component(item, c.leaf);
    EXPECT_TRUE(place_text_is(place, c.leaf, ItemPath::from_text(item).text()));
    // Told apart: another leaf, a folder more or less, another root.
    const std::string others[] = {item + "x", item + "/more", std::string(ItemPath::from_text(item).folder()),
                                  "/other" + item};
    for (const std::string& other : others) {
      SCOPED_TRACE(other);
      EXPECT_FALSE(place_text_is(place, c.leaf, ItemPath::from_text(other).text()));
    }
  }
}

TEST(DirNode, AddingFilesAndChildrenSumsTheSubtree) {
  auto child = folder("/r/c");
  child->add_file("x", 10, 5);
  child->dir_count = 2;  // as if it had two folders below
  DirNode root("/r");
  root.add_file("y", 1, std::nullopt);
  root.add_child(child);
  EXPECT_EQ(root.total_size, 11u);
  EXPECT_EQ(root.file_count, 2u);
  EXPECT_EQ(root.dir_count, 3u);
  EXPECT_FALSE(root.files[0].modified);
  EXPECT_EQ(child->files[0].modified, 5);
}

TEST(DirNode, FilesKeepTheirBytesTextSizeAndTimeAsTheListGrowsAndIsCopied) {
  // Lists small and large enough to be kept in each kind of memory a list takes as it grows
  // (heap, a scratch block, a larger block of pages) and as it is copied exactly (carved out of
  // the tree's blocks, or on the heap past what a block takes); every third name is not UTF-8,
  // every fourth file has no time, and names are long enough that records and names both
  // outgrow their room several times.
  struct Want {
    std::string raw, text;
    uint64_t size;
    std::optional<int64_t> modified;
  };
  for (int count : {300, 3'000, 40'000, 150'000}) {
    SCOPED_TRACE(count);
    std::vector<Want> want;
    DirNode node("/r");
    for (int i = 0; i < count; ++i) {
      std::string raw = "f" + std::to_string(i) + std::string(i % 7 == 0 ? 250 : i % 5, 'x');
      std::string text = raw;
      if (i % 3 == 0) {
        raw += "\xFF";
        text += "<0xFF>";
      }
      std::optional<int64_t> time;
      if (i % 4 != 0) time = -86'400 + i;
      want.push_back({raw, text, static_cast<uint64_t>(i) << 33, time});
      node.add_file(raw, want.back().size, time);
    }
    DirNode copy("/c");
    copy.set_files(node.files);
    for (const DirNode* n : {&node, &copy}) {
      ASSERT_EQ(n->files.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        FileRef f = n->files[i];
        if (f.raw_name != want[i].raw || f.name != want[i].text || f.size != want[i].size ||
            f.modified != want[i].modified || f.folder != n) {
          ADD_FAILURE() << "file " << i << " of " << (n == &node ? "the list" : "its copy") << ": "
                        << f.raw_name << " " << f.size;
          break;
        }
      }
    }
  }
}

TEST(FileList, AClearedListIsRefilledWhateverItsSizeWas) {
  // A list reused folder after folder: emptied after a large folder, it gives its large block
  // back and still takes the next folder's files.
  FileList list;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int count = round == 1 ? 20 : 60'000;
    for (int i = 0; i < count; ++i) list.add("n" + std::to_string(i + round), static_cast<uint64_t>(i), i);
    ASSERT_EQ(list.size(), static_cast<size_t>(count));
    for (int i : {0, count / 2, count - 1}) {
      EXPECT_EQ(list[i].raw_name, "n" + std::to_string(i + round));
      EXPECT_EQ(list[i].size, static_cast<uint64_t>(i));
      EXPECT_EQ(list[i].modified, i);
    }
    list.clear();
    EXPECT_TRUE(list.empty());
  }
}

TEST(DirNode, CopiesAndMovesKeepFilePathsPointingAtTheirOwnFolder) {
  DirNode a("/one");
  a.add_file("f", 3, 1);
  DirNode b("/two");
  b = a;
  DirNode c = std::move(b);
  DirNode d("/three");
  d.set_files(c.files);
  EXPECT_EQ(a.files[0].path(), "/one/f");
  EXPECT_EQ(c.files[0].path(), "/one/f");
  EXPECT_EQ(d.files[0].path(), "/three/f");
}

TEST(FindFileEntry, SearchOrderAndPathEquality) {
  auto grandchild = folder("/r/a/b");
  grandchild->add_file("deep.txt", 7, 1);
  grandchild->add_file("same.txt", 99, 1);
  auto child = folder("/r/a");
  child->add_child(grandchild);
  DirNode root("/r");
  root.add_child(child);

  auto deep = find_file_entry(root, "/r/a/b/deep.txt");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->size, 7u);
  EXPECT_EQ(deep->name, "deep.txt");
  EXPECT_EQ(deep->path, "/r/a/b/deep.txt");

  EXPECT_TRUE(find_file_entry(root, "/r//a/./b/deep.txt"));
  EXPECT_FALSE(find_file_entry(root, "/r/a/b/DEEP.txt"));
  EXPECT_FALSE(find_file_entry(root, "/r/a/deep.txt"));

  // An own file is found before a child's, even when a later child holds the same path.
  DirNode twice("/t");
  twice.add_file("x", 1, 1);
  auto dup = folder("/t");
  dup->add_file("x", 2, 1);
  twice.add_child(dup);
  EXPECT_EQ(find_file_entry(twice, "/t/x")->size, 1u);
}

TEST(DirNode, ADeepTreeIsDroppedWithoutRecursionAndKeptSubtreesStayWhole) {
  // Built bottom-up so that no recursion is needed to make it; dropping it with a recursive
  // teardown would overflow the stack.
  std::shared_ptr<DirNode> node = folder("/leaf");
  node->add_file("needle", 1, 1);
  DirNodePtr kept;
  for (int i = 0; i < 300000; ++i) {
    auto parent = folder("/p");
    parent->add_child(node);
    node = parent;
    if (i == 10) kept = node;
  }
  node.reset();
  ASSERT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->dir_count, 11u);
  const DirNode* n = kept.get();
  for (int depth = 0; depth < 11; ++depth) {
    ASSERT_EQ(n->children.size(), 1u);
    n = n->children[0].get();
  }
  EXPECT_EQ(n->files[0].name, "needle");
}

TEST(FindFileEntry, DeepTreeDoesNotExhaustTheStack) {
  // Built bottom-up so that no recursion is needed to make it.
  std::shared_ptr<DirNode> node = folder("/leaf");
  node->add_file("needle", 1, 1);
  for (int i = 0; i < 200000; ++i) {
    auto parent = folder("/p");
    parent->add_child(node);
    node = parent;
  }
  EXPECT_TRUE(find_file_entry(*node, "/leaf/needle"));
  // Tear down iteratively for the same reason.
  while (!node->children.empty()) {
    auto next = std::const_pointer_cast<DirNode>(node->children[0]);
    node->children.clear();
    node = next;
  }
}

TEST(ChildList, HoldsCopiesAndLetsGoOfItsChildrenAndItsRoom) {
  // Filled one at a time (room doubling in the tree's blocks), or reserved first; the last
  // case takes more room than a block part holds and lives on the heap.
  struct Case {
    size_t count;
    bool reserved;
  };
  auto child = folder("/c");
  for (Case c : {Case{1, false}, Case{3, false}, Case{1'000, true}, Case{1'000, false}, Case{600'000, true}}) {
    SCOPED_TRACE(c.count);
    const size_t held = tree_memory::blocks_held();
    {
      ChildList list;
      if (c.reserved) list.reserve(c.count);
      for (size_t i = 0; i < c.count; ++i) list.push_back(i % 2 == 0 ? child : nullptr);
      ASSERT_EQ(list.size(), c.count);
      EXPECT_EQ(list.back().get(), (c.count - 1) % 2 == 0 ? child.get() : nullptr);
      const long holders = 1 + static_cast<long>((c.count + 1) / 2);
      EXPECT_EQ(child.use_count(), holders);

      ChildList copy(list);
      EXPECT_EQ(child.use_count(), 2 * holders - 1);
      EXPECT_TRUE(std::equal(copy.begin(), copy.end(), list.begin(), list.end()));
      ChildList assigned;
      assigned.push_back(child);
      assigned = std::move(copy);
      EXPECT_TRUE(copy.empty());
      EXPECT_EQ(child.use_count(), 2 * holders - 1);
      assigned = list;
      EXPECT_EQ(child.use_count(), 2 * holders - 1);

      size_t seen = 0;
      for (auto it = list.rbegin(); it != list.rend(); ++it) seen += it->get() == child.get();
      EXPECT_EQ(seen, (c.count + 1) / 2);
      list.clear();
      EXPECT_TRUE(list.empty());
      EXPECT_EQ(child.use_count(), holders);
    }
    EXPECT_EQ(child.use_count(), 1);
    EXPECT_EQ(tree_memory::blocks_held(), held);
  }
}

TEST(ShareTree, TheLastToLetGoFreesTheWholeTreeWhateverItsShape) {
  // A wide folder and a chain below it: whoever lets go last, every node goes, however deep.
  DirNode root(std::filesystem::path("/t"));
  auto chain_top = folder("/t/chain");
  for (int i = 0; i < 1'000; ++i) root.add_child(folder("/t/w" + std::to_string(i)));
  std::weak_ptr<DirNode> deepest;
  {
    std::shared_ptr<DirNode> node = chain_top;
    for (int depth = 0; depth < 20'000; ++depth) {
      auto next = std::make_shared<DirNode>(*node, "c");
      node->add_child(next);
      node = next;
    }
    deepest = node;
  }
  root.add_child(std::move(chain_top));
  std::weak_ptr<const DirNode> wide = root.children[0];
  DirNodePtr shared = share_tree(std::move(root));
  DirNodePtr copy = shared;
  shared.reset();
  EXPECT_FALSE(deepest.expired()) << "freed while still held";
  copy.reset();
  for (int i = 0; i < 500 && !(deepest.expired() && wide.expired()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(deepest.expired());
  EXPECT_TRUE(wide.expired());
}
