// A selected item is reached from the folder the user chose without following a link: a folder
// on the way swapped for a link (or a mount) after the scan refuses every action on the item,
// and what the link leads to is left alone.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "file_ops/file_operations.h"
#include "file_ops/file_system_ops.h"
#include "platform/file_system.h"
#include "platform/file_transfer.h"
#include "platform/item_way.h"
#include "platform/trash.h"
#include "support/child_process.h"
#include "support/clean_once.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

// The places of one case: the scanned root X, the selected item X/A/B (a folder with a file)
// and `precious`, another folder with a B of its own that a link at X/A would lead to.
struct Scene {
  fs::path root, item, precious, trash_home;
};

Scene make_scene(const TempTree& t, const std::string& name) {
  Scene s;
  s.root = t.dir(name + "/X");
  t.file(name + "/X/A/B/inside.txt", 5);
  s.item = s.root / "A" / "B";
  s.precious = t.dir(name + "/precious");
  t.file(name + "/precious/B/keep.txt", 7);
  s.trash_home = t.dir(name + "/data");
  return s;
}

// A has been renamed away since the scan and a link to `precious` put at its name.
void swap_for_link(const Scene& s) {
  fs::rename(s.root / "A", s.root / "A.old");
  fs::create_directory_symlink(s.precious, s.root / "A");
}

// Every action on a selected item, acting on `item` reached from `root`; the error text, empty
// when the action was done.
struct Action {
  std::string_view name;
  std::function<std::string(const Scene&, const fs::path& root)> run;
};

std::string text_of(const std::expected<void, platform::FsError>& r) {
  return r ? std::string() : r.error().message();
}

std::vector<Action> actions() {
  return {
      {"remove_tree", [](const Scene& s, const fs::path& root) {
         return text_of(platform::remove_tree(s.item, platform::RemoveMode::Any, root));
       }},
      {"move_to_trash", [](const Scene& s, const fs::path& root) {
         return text_of(platform::move_to_trash(s.item, s.trash_home, root));
       }},
      {"rename_no_replace", [](const Scene& s, const fs::path& root) {
         return text_of(platform::rename_no_replace(s.item, s.item.parent_path() / "C", root));
       }},
      {"copy_tree source", [](const Scene& s, const fs::path& root) {
         return text_of(platform::copy_tree(s.item, s.trash_home / "copy", platform::TransferKind::Copy, {}, root));
       }},
      {"permanent delete", [](const Scene& s, const fs::path& root) {
         FileSystemOps ops;
         FileOpResult r = delete_items(ops, {s.item}, Language::English, root);
         return r.success ? std::string() : r.text;
       }},
      {"recycle", [](const Scene& s, const fs::path& root) {
         FileSystemOps ops(s.trash_home);
         RecycleOutcome r = recycle_items(ops, {s.item}, Language::English, root);
         return r.failures.empty() ? std::string() : r.failures.front();
       }},
      {"rename", [](const Scene& s, const fs::path& root) {
         FileSystemOps ops;
         auto r = rename_item(ops, s.item, "C", Language::English, root);
         return r ? std::string() : r.error();
       }},
      {"move paste", [](const Scene& s, const fs::path& root) {
         FileSystemOps ops;
         FileOpResult r = paste_items(ops, {s.item}, s.trash_home, true, Language::English, root);
         return r.success ? std::string() : r.text;
       }},
      {"clean run", [](const Scene& s, const fs::path& root) {
         return clean_once({s.item, "B", 5, true, true, CleanupCategory::UserTemp, std::nullopt, root});
       }},
  };
}

TEST(SelectedItem, AFolderOnTheWaySwappedForALinkRefusesEveryActionAndLeavesItsTargetAlone) {
  TempTree t;
  for (const Action& action : actions()) {
    SCOPED_TRACE(action.name);
    Scene s = make_scene(t, std::string(action.name));
    swap_for_link(s);
    std::string error = action.run(s, s.root);
    // Refused, naming the folder that is a link now.
    EXPECT_NE(error.find("is no longer the folder that was shown (a link stands there now)"), std::string::npos) << error;
    EXPECT_NE(error.find(isolate_path_names(display_path(s.root / "A"))), std::string::npos) << error;
    // Nothing was done: the other folder keeps its B, the real A keeps its B, nothing was made.
    EXPECT_TRUE(fs::exists(s.precious / "B" / "keep.txt"));
    EXPECT_TRUE(fs::exists(s.root / "A.old" / "B" / "inside.txt"));
    EXPECT_FALSE(fs::exists(s.precious / "C"));
    EXPECT_FALSE(fs::exists(s.trash_home / "copy"));
    EXPECT_FALSE(fs::exists(s.trash_home / "B"));
    EXPECT_FALSE(fs::exists(s.trash_home / "Trash" / "files" / "B"));
  }
}

// Unchanged folders, and a root that the user gave through a link of their own: each action
// does its work.
TEST(SelectedItem, AnUnchangedWayAndALinkedRootAsGivenAreTaken) {
  TempTree t;
  for (const Action& action : actions()) {
    for (bool linked_root : {false, true}) {
      SCOPED_TRACE(std::string(action.name) + (linked_root ? ", root given through a link" : ""));
      const std::string name = std::string(action.name) + (linked_root ? "-linked" : "");
      Scene s = make_scene(t, name);
      if (linked_root) {
        fs::path link = t.root() / name / "Xlink";
        fs::create_directory_symlink(s.root, link);
        s.root = link;
        s.item = link / "A" / "B";
      }
      EXPECT_EQ(action.run(s, s.root), "");
      EXPECT_TRUE(fs::exists(s.precious / "B" / "keep.txt"));
    }
  }
}

// A deep item: the link is met several folders down, and the way is refused there, naming the
// folder that is a link now.
TEST(SelectedItem, ALinkDeepOnTheWayIsNamed) {
  TempTree t;
  fs::path root = t.dir("X");
  t.file("X/a/b/c/d/item/f", 1);
  fs::path precious = t.dir("precious");
  t.file("precious/d/item/keep", 1);
  fs::rename(root / "a/b/c", root / "a/b/c.old");
  fs::create_directory_symlink(precious, root / "a/b/c");
  auto r = platform::remove_tree(root / "a/b/c/d/item", platform::RemoveMode::Any, root);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ELOOP);
  EXPECT_TRUE(r.error().note.starts_with(isolate_path_names(display_path(root / "a/b/c")) + " is no longer"))
      << r.error().note;
  EXPECT_TRUE(fs::exists(precious / "d/item/keep"));
  EXPECT_TRUE(fs::exists(root / "a/b/c.old/d/item/f"));
}

// Something mounted on a folder of the way since the scan: the item is refused as lying on
// another file system, and what is mounted there is not touched.
TEST(SelectedItem, AMountOnTheWayRefusesTheItem) {
  TempTree t;
  Scene s = make_scene(t, "mount");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount(s.precious.c_str(), (s.root / "A").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      skip_child(std::string("bind mounts are refused here: ") + std::strerror(errno));
    }
    auto r = platform::remove_tree(s.item, platform::RemoveMode::Any, s.root);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().mount_point);
    EXPECT_NE(r.error().note.find("another file system"), std::string::npos) << r.error().note;
    EXPECT_TRUE(fs::exists(s.precious / "B" / "keep.txt"));
  });
  EXPECT_TRUE(fs::exists(s.item / "inside.txt"));
}

TEST(SelectedItem, AnItemOutsideItsRootOrWithDotsOnTheWayIsRefused) {
  TempTree t;
  Scene s = make_scene(t, "outside");
  struct Case {
    std::string_view name;
    fs::path item;
  };
  const Case cases[] = {
      {"another folder", s.precious / "B"},
      {"the root itself", s.root},
      {"dot-dot on the way", s.root / ".." / "precious" / "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = platform::remove_tree(c.item, platform::RemoveMode::Any, s.root);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EINVAL);
  }
  EXPECT_TRUE(fs::exists(s.precious / "B" / "keep.txt"));
}

}  // namespace
