// A move to another file system removes from its source only what it copied, unchanged, and only
// once the copy is where the user put it; whatever else stays, and the result says so.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& path) { return isolate_path_names(display_path(path)); }

void append_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

// The moved folder src/Project: a/f1 and b/f2, each "one" and "two".
fs::path make_project(const TempTree& t) {
  write_text(t.dir("src/Project/a") / "f1", "one");
  write_text(t.dir("src/Project/b") / "f2", "two");
  return t.root() / "src" / "Project";
}

struct MoveCase {
  const char* name;
  // Called before each copy step, with the item's path under the source and how many of the
  // two files were reached so far, until it sets `done`.
  std::function<void(const TempTree&, const fs::path& item, int files, bool& done)> during_copy;
  std::function<void(const TempTree&)> before_removal;
  // The result's text for the source (empty: a plain "Moved 1 items").
  std::function<std::string(const TempTree&)> result;
  std::function<void(const TempTree&)> check;
};

const fs::path TARGET_REL = fs::path("dest") / "Project";

// The moves of src/Project into dest, each with one thing done to it while it ran.
std::vector<MoveCase> move_cases() {
  return {
      {"the source renamed and a folder with a file put at its path during the copy",
       [](const TempTree& t, const fs::path&, int, bool& done) {
         fs::rename(t.root() / "src" / "Project", t.root() / "src" / "Project.old");
         write_text(t.dir("src/Project") / "precious.txt", "never copied");
         done = true;
       },
       {},
       [](const TempTree& t) {
         return shown(t.root() / "src" / "Project") + ": moved to " + shown(t.root() / TARGET_REL) +
                ", but what is now at " + shown(t.root() / "src" / "Project") +
                " is not the item copied (it changed or another took its place) and stays";
       },
       [](const TempTree& t) {
         EXPECT_EQ(read_text(t.root() / "src" / "Project" / "precious.txt"), "never copied");
         EXPECT_FALSE(fs::exists(t.root() / "src" / "Project.old")) << "what was copied went, by identity";
         EXPECT_EQ(read_text(t.root() / TARGET_REL / "a" / "f1"), "one");
         EXPECT_EQ(read_text(t.root() / TARGET_REL / "b" / "f2"), "two");
       }},
      {"a file written into a folder of the source already listed",
       [](const TempTree& t, const fs::path&, int files, bool& done) {
         if (files == 0) return;
         write_text(t.root() / "src" / "Project" / "new-report.txt", "written during the move");
         done = true;
       },
       {},
       [](const TempTree& t) {
         const fs::path source = t.root() / "src" / "Project";
         return shown(source) + ": moved to " + shown(t.root() / TARGET_REL) +
                ", but 1 items new or changed during the move stay in " + shown(source) +
                ", with the folders holding them: " + shown(source / "new-report.txt");
       },
       [](const TempTree& t) {
         const fs::path source = t.root() / "src" / "Project";
         EXPECT_EQ(read_text(source / "new-report.txt"), "written during the move");
         EXPECT_FALSE(fs::exists(source / "a")) << "what was copied went";
         EXPECT_FALSE(fs::exists(source / "b"));
       }},
      {"a file grown after it was copied",
       [](const TempTree& t, const fs::path& item, int files, bool& done) {
         // The second file's step: the first is copied by now.
         if (files < 2) return;
         const fs::path first = item.filename() == "f1" ? fs::path("b/f2") : fs::path("a/f1");
         append_text(t.root() / "src" / "Project" / first, " and a line more");
         done = true;
       },
       {},
       [](const TempTree& t) {
         const fs::path source = t.root() / "src" / "Project";
         return shown(source) + ": moved to " + shown(t.root() / TARGET_REL) +
                ", but 1 items new or changed during the move stay in " + shown(source) +
                ", with the folders holding them: ";  // the grown file, whichever was first
       },
       [](const TempTree& t) {
         const fs::path source = t.root() / "src" / "Project";
         int grown = 0;
         for (const char* f : {"a/f1", "b/f2"}) {
           if (!fs::exists(source / f)) continue;
           ++grown;
           EXPECT_TRUE(read_text(source / f).ends_with(" and a line more")) << "kept at the source in full";
         }
         EXPECT_EQ(grown, 1);
       }},
      {"a file grown before it was copied",
       [](const TempTree& t, const fs::path&, int, bool& done) {
         append_text(t.root() / "src" / "Project" / "a" / "f1", " and a line more");
         append_text(t.root() / "src" / "Project" / "b" / "f2", " and a line more");
         done = true;
       },
       {},
       {},
       [](const TempTree& t) {
         EXPECT_FALSE(fs::exists(t.root() / "src" / "Project"));
         EXPECT_EQ(read_text(t.root() / TARGET_REL / "a" / "f1"), "one and a line more") << "at the target in full";
         EXPECT_EQ(read_text(t.root() / TARGET_REL / "b" / "f2"), "two and a line more");
       }},
      {"the target renamed away and a link put at its name",
       {},
       [](const TempTree& t) {
         fs::rename(t.root() / TARGET_REL, t.root() / "dest" / "aside");
         fs::create_symlink(t.dir("elsewhere"), t.root() / TARGET_REL);
       },
       [](const TempTree& t) {
         return shown(t.root() / "src" / "Project") + ": copied, but " + shown(t.root() / TARGET_REL) +
                " no longer holds the copy, so the source was left as it was";
       },
       [](const TempTree& t) {
         EXPECT_EQ(read_text(t.root() / "src" / "Project" / "a" / "f1"), "one") << "the source stays";
         EXPECT_EQ(read_text(t.root() / "src" / "Project" / "b" / "f2"), "two");
         EXPECT_EQ(read_text(t.root() / "dest" / "aside" / "a" / "f1"), "one");
       }},
  };
}

// Runs one case's move of src/Project into dest with `ops` (whose copy hooks it sets).
void run_move_case(const MoveCase& c, const TempTree& t, FakeFileSystemOps& ops) {
  const fs::path source = make_project(t);
  const fs::path dest = t.root() / "dest";
  bool done = false;
  int files = 0;
  if (c.during_copy) {
    ops.copy_step = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
      if (item.filename() == "f1" || item.filename() == "f2") ++files;
      if (!done) c.during_copy(t, item, files, done);
      return {};
    };
  }
  if (c.before_removal) ops.before_source_removal = [&] { c.before_removal(t); };
  FileOpResult r = paste_items(ops, {source}, dest, true, Language::English);
  if (c.during_copy) {
    EXPECT_TRUE(done) << "the copy met the meddling";
  }
  if (!c.result) {
    EXPECT_EQ(r, FileOpResult::ok("Moved 1 items"));
  } else {
    EXPECT_FALSE(r.success) << "said, not hidden in a plain success";
    EXPECT_TRUE(r.text.starts_with(c.result(t))) << r.text;
  }
  c.check(t);
}

}  // namespace

TEST(MoveAcrossFileSystems, RemovesOnlyWhatItCopiedUnchanged) {
  for (const MoveCase& c : move_cases()) {
    SCOPED_TRACE(c.name);
    TempTree t;
    t.dir("dest");
    FakeFileSystemOps ops;
    ops.renames_cross_devices = true;
    run_move_case(c, t, ops);
  }
}

// The same moves onto a real second file system: a tmpfs mounted over dest in a private mount
// namespace.
TEST(MoveAcrossFileSystems, OntoARealSecondFileSystem) {
  for (const MoveCase& c : move_cases()) {
    SCOPED_TRACE(c.name);
    TempTree t;
    const fs::path dest = t.dir("dest");
    EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
      if (::mount("tmpfs", dest.c_str(), "tmpfs", 0, "size=16m") != 0) {
        skip_child(std::string("no second file system here: tmpfs mount: ") + std::strerror(errno));
      }
      FakeFileSystemOps ops;
      run_move_case(c, t, ops);
    });
  }
}

// A single file changed between its copy and the removal stays; one that did not goes.
TEST(MoveAcrossFileSystems, AFileChangedAfterItsCopyStays) {
  TempTree t;
  write_text(t.dir("src") / "report.txt", "draft");
  write_text(t.root() / "src" / "other.txt", "other");
  const fs::path dest = t.dir("dest");
  FakeFileSystemOps ops;
  ops.renames_cross_devices = true;
  ops.before_source_removal = [&] { append_text(t.root() / "src" / "report.txt", " and the final part"); };
  FileOpResult r = paste_items(ops, {t.root() / "src" / "report.txt"}, dest, true, Language::English);
  const fs::path source = t.root() / "src" / "report.txt";
  EXPECT_EQ(r, FileOpResult::error(shown(source) + ": moved to " + shown(dest / "report.txt") +
                                   ", but what is now at " + shown(source) +
                                   " is not the item copied (it changed or another took its place) and stays"));
  EXPECT_EQ(read_text(source), "draft and the final part");
  EXPECT_EQ(read_text(dest / "report.txt"), "draft");

  ops.before_source_removal = {};
  EXPECT_EQ(paste_items(ops, {t.root() / "src" / "other.txt"}, dest, true, Language::English),
            FileOpResult::ok("Moved 1 items"));
  EXPECT_FALSE(fs::exists(t.root() / "src" / "other.txt"));
}

// A move whose copy is complete but whose source cannot be removed completely (a folder of
// another user's inside it) says so, names what stays, and keeps the complete copy.
TEST(MoveAcrossFileSystems, ASourceThatCannotGoCompletelyIsSaidAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the tree to another user";
  TempTree t;
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  write_text(t.dir("src/S/mine") / "f", "mine");
  write_text(t.dir("src/S/theirs") / "g", "theirs");
  const fs::path dest = t.dir("dest");
  give_to_nobody(t.root() / "src");
  give_to_nobody(dest);
  // The other user's folder: readable, so copied, but nobody may remove what it holds.
  ASSERT_EQ(::chown((t.root() / "src" / "S" / "theirs").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod((t.root() / "src" / "S" / "theirs").c_str(), 0755), 0);
  const fs::path source = t.root() / "src" / "S";
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    become_unprivileged();
    FakeFileSystemOps ops;
    ops.renames_cross_devices = true;
    FileOpResult r = paste_items(ops, {source}, dest, true, Language::English);
    EXPECT_EQ(r, FileOpResult::error(shown(source) + ": copied completely to " + shown(dest / "S") +
                                     ", but the source could not be removed completely: " +
                                     platform::FsError{EACCES}.message() + "; what stays: " +
                                     shown(source / "theirs" / "g")));
    EXPECT_EQ(read_text(dest / "S" / "theirs" / "g"), "theirs");
    EXPECT_EQ(read_text(dest / "S" / "mine" / "f"), "mine");
    EXPECT_FALSE(fs::exists(source / "mine"));
    EXPECT_EQ(read_text(source / "theirs" / "g"), "theirs");
  });
}

// A copy or move that fails inside the folder names the item it failed on, by its path under the
// source; a full disk, a quota or a read-only file system names the folder that was to take it.
TEST(PasteErrors, NameTheItemThatFailed) {
  struct Case {
    const char* name;
    int code;
    bool names_destination;
  };
  const Case cases[] = {
      {"an unreadable file deep inside", EACCES, false},
      {"a full disk", ENOSPC, true},
      {"a quota", EDQUOT, true},
      {"a read-only file system", EROFS, true},
  };
  for (const Case& c : cases) {
    for (bool move : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
      TempTree t;
      write_text(t.dir("src/S/a/b") / "blocker", "x");
      write_text(t.root() / "src" / "S" / "a" / "fine", "x");
      const fs::path dest = t.dir("dest");
      FakeFileSystemOps ops;
      ops.renames_cross_devices = true;
      ops.copy_step = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
        if (item == fs::path("a") / "b" / "blocker") return std::unexpected(platform::FsError{c.code});
        return {};
      };
      const fs::path source = t.root() / "src" / "S";
      FileOpResult r = paste_items(ops, {source}, dest, move, Language::English);
      const fs::path named = c.names_destination ? dest : source / "a" / "b" / "blocker";
      EXPECT_EQ(r, FileOpResult::error(shown(named) + ": " + platform::FsError{c.code}.message()));
      EXPECT_TRUE(fs::exists(source / "a" / "b" / "blocker")) << "the source is left alone";
      EXPECT_FALSE(fs::exists(dest / "S")) << "the half-made copy went";
    }
  }
}

// A real full disk: a move onto a small tmpfs names that folder, not the source, whose own disk
// has room.
TEST(PasteErrors, AFullDiskNamesTheTargetsFolder) {
  TempTree t;
  t.file("src/S4/sub/big", 0);
  fs::resize_file(t.root() / "src" / "S4" / "sub" / "big", 0);
  write_text(t.root() / "src" / "S4" / "sub" / "big", std::string(512 * 1024, 'x'));
  const fs::path dest = t.dir("dest");
  const fs::path source = t.root() / "src" / "S4";
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    if (::mount("tmpfs", dest.c_str(), "tmpfs", 0, "size=64k") != 0) {
      skip_child(std::string("no tmpfs here: ") + std::strerror(errno));
    }
    FileSystemOps ops;
    FileOpResult r = paste_items(ops, {source}, dest, true, Language::English);
    EXPECT_EQ(r, FileOpResult::error(shown(dest) + ": " + platform::FsError{ENOSPC}.message()));
    EXPECT_EQ(read_text(source / "sub" / "big").size(), 512u * 1024) << "the source stays";
  });
}
