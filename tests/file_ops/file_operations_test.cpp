/*
 * Drives rename_item, paste_items, delete_items, the link-error texts, the workers and the Recycle
 * Bin check over real temporary trees. Plain FileSystemOps does the real disk work.
 * FakeFileSystemOps takes its place where a test needs a failure the system will not give on
 * demand: a cross-device rename, an EIO copy, a refused or throwing removal, or a link refusal.
 * Every failure is expected as "{item}: {reason}" built by about(), and the system reasons come
 * from os_error_shown, so whole texts are compared rather than searched.
 */
#include "file_ops/file_operations.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_ops/fake_file_system_ops.h"
#include "settings/texts.h"
#include "support/os_error_text.h"
#include "support/temp_tree.h"
#include "support/wine.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;

namespace {

// Expected reasons for a name clash and for a refused name, shared by the rename and paste tests.
const std::string FILE_EXISTS = os_error_shown(EEXIST, "File exists (os error 17)");
const std::string INVALID = os_error_shown(EINVAL, "Invalid argument (os error 22)");

// "{item}: {reason}", as every file operation names what failed.
std::string about(const fs::path& item, std::string_view reason) {
  // The path goes through display_path and isolate_path_names, as the code under test names items,
  // so expectations can compare whole error texts.
  return isolate_path_names(display_path(item)) + ": " + std::string(reason);
}

// The names stored in `dir`, as the program's text.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  // utf8_from_path turns each stored name into program text, so names with bytes that are not
  // UTF-8 still give comparable entries.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(utf8_from_path(entry.path().filename()));
  return names;
}

}  // namespace

// One file is renamed three ways. A success moves the content to the new name. A clash leaves both
// files untouched and blames the holder of the name. A missing source blames the source with a
// system reason.
TEST(RenameItem, RenamesInPlaceNeverReplacesAndNamesTheItemInErrors) {
  TempTree t;
  write_text(t.root() / "old.txt", "mine");
  write_text(t.root() / "taken.txt", "theirs");
  FileSystemOps ops;

  EXPECT_EQ(rename_item(ops, t.root() / "old.txt", "new name.txt", Language::English), RenameOutcome::Renamed);
  EXPECT_EQ(read_text(t.root() / "new name.txt"), "mine");

  // A conflict names the item that holds the name, as a paste does.
  auto clash = rename_item(ops, t.root() / "new name.txt", "taken.txt", Language::English);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), about(t.root() / "taken.txt", FILE_EXISTS));
  EXPECT_EQ(read_text(t.root() / "new name.txt"), "mine");
  EXPECT_EQ(read_text(t.root() / "taken.txt"), "theirs");

  // Any other failure names the item being renamed.
  auto gone = rename_item(ops, t.root() / "gone.txt", "x.txt", Language::English);
  ASSERT_FALSE(gone);
  // Only the prefix naming gone.txt and the "(os error " marker are checked, so the exact system
  // wording is not pinned.
  EXPECT_TRUE(gone.error().starts_with(about(t.root() / "gone.txt", ""))) << gone.error();
  EXPECT_NE(gone.error().find("(os error "), std::string::npos) << gone.error();
}

// The item's own name, byte for byte, is no rename: the disk is not asked (the fake fails
// every rename it is asked for).
TEST(RenameItem, TheItemsOwnNameAsksNothingOfTheDisk) {
  TempTree t;
  FakeFileSystemOps ops;
  // With every rename failing with EXDEV, Unchanged for each name shows that rename_item returned
  // before asking rename_no_replace; a call would have ended in an error.
  ops.renames_cross_devices = true;
  std::vector<std::string> names = {"same.txt", "with space.txt"};
#ifndef _WIN32
  // Off Windows a name may hold any byte but '/' and NUL, so this name checks the comparison is
  // made on raw bytes; lossy_utf8 only makes the trace printable.
  names.push_back("odd\xff.txt");  // not UTF-8
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(lossy_utf8(name));
    write_text(t.root() / path_from_utf8(name), "x");
    EXPECT_EQ(rename_item(ops, t.root() / path_from_utf8(name), name, Language::English), RenameOutcome::Unchanged);
    EXPECT_EQ(read_text(t.root() / path_from_utf8(name)), "x");
  }
  // No file beyond the ones written appeared, so no case created a second name.
  EXPECT_EQ(names_in(t.root()).size(), names.size());
}

// Each name is empty or would take the item out of its folder. All fail, with EINVAL or, on
// Windows, a listed fault, and the file stays where it was.
TEST(RenameItem, RefusesNamesThatWouldLeaveTheFolder) {
  TempTree t;
  write_text(t.root() / "f", "x");
  t.dir("sub");
  FileSystemOps ops;
  // On Windows most of them are names Windows cannot take, refused in the user's words.
  struct Case {
    std::string_view name;
    std::optional<win::NameFault> on_windows;
  };
  // The NUL case needs the explicit length of 3, since a plain literal would end at the NUL. The
  // empty name has no Windows fault and fails with EINVAL everywhere.
  const Case cases[] = {
      {"", std::nullopt},
      {".", win::NameFault::TrailingDotOrSpace},
      {"..", win::NameFault::TrailingDotOrSpace},
      {"sub/f2", win::NameFault::ReservedCharacter},
      {"../f2", win::NameFault::ReservedCharacter},
      {"/tmp/f2", win::NameFault::ReservedCharacter},
      {std::string_view("a\0b", 3), win::NameFault::ReservedCharacter},
#ifdef _WIN32
      {"sub\\f2", win::NameFault::ReservedCharacter},
      {"C:f2", win::NameFault::ReservedCharacter},  // drive C's own current folder
      {"\\\\?\\C:\\f2", win::NameFault::ReservedCharacter},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(lossy_utf8(c.name));
    // Every case renames the same "f", so it only stays valid because each refusal leaves "f" in
    // place.
    auto r = rename_item(ops, t.root() / "f", c.name, Language::English);
    ASSERT_FALSE(r);
#ifdef _WIN32
    if (c.on_windows) {
      EXPECT_EQ(r.error(), about(t.root() / "f", name_fault_text(*c.on_windows, Language::English)));
      continue;
    }
#endif
    EXPECT_EQ(r.error(), about(t.root() / "f", INVALID));
  }
  // Content, the empty "sub" and the two names in the folder all show that no case moved anything.
  EXPECT_EQ(read_text(t.root() / "f"), "x");
  EXPECT_TRUE(fs::is_empty(t.root() / "sub"));
  EXPECT_EQ(names_in(t.root()), (std::set<std::string>{"f", "sub"}));
}

// Names Windows cannot take are refused there, in the UI language, before the system sees
// them, and nothing is renamed; Linux allows every one of them, and keeps doing so.
TEST(RenameItem, NamesWindowsCannotTake) {
  TempTree t;
  write_text(t.root() / "f", "x");
  FileSystemOps ops;
  struct Case {
    std::string_view name;
    win::NameFault fault;
  };
  const Case cases[] = {
      {"a<b", win::NameFault::ReservedCharacter},     {"a>b", win::NameFault::ReservedCharacter},
      {"C:x", win::NameFault::ReservedCharacter},     {"a\"b", win::NameFault::ReservedCharacter},
      {"a|b", win::NameFault::ReservedCharacter},     {"a?b", win::NameFault::ReservedCharacter},
      {"a*b", win::NameFault::ReservedCharacter},     {"a\\b", win::NameFault::ReservedCharacter},
      {"tab\tname", win::NameFault::ReservedCharacter}, {"line\nfeed", win::NameFault::ReservedCharacter},
      {"dot.", win::NameFault::TrailingDotOrSpace},   {"space ", win::NameFault::TrailingDotOrSpace},
      {"CON", win::NameFault::DeviceName},            {"nul.txt", win::NameFault::DeviceName},
      {"Com1.log", win::NameFault::DeviceName},       {"lpt9", win::NameFault::DeviceName},
      {"aux.tar.gz", win::NameFault::DeviceName},     {"PRN", win::NameFault::DeviceName},
      {"CONIN$", win::NameFault::DeviceName},         {"conout$.txt", win::NameFault::DeviceName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(lossy_utf8(c.name));
    // Japanese is asked for, so on Windows the error must come from name_fault_text in that
    // language.
    auto r = rename_item(ops, t.root() / "f", c.name, Language::Japanese);
#ifdef _WIN32
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), about(t.root() / "f", name_fault_text(c.fault, Language::Japanese)));
    EXPECT_EQ(names_in(t.root()), std::set<std::string>{"f"});
#else
    // On Linux each name really renames the file, and the rename back to "f" lets every case start
    // from the same single file.
    ASSERT_EQ(r, RenameOutcome::Renamed);
    EXPECT_EQ(names_in(t.root()), std::set<std::string>{std::string(c.name)});
    ASSERT_EQ(rename_item(ops, t.root() / std::string(c.name), "f", Language::Japanese), RenameOutcome::Renamed);
#endif
  }
  EXPECT_EQ(read_text(t.root() / "f"), "x");
}

// A name longer than Windows takes (255 UTF-16 units) is refused there in the user's words,
// before the system sees it; 255 units are taken.
TEST(RenameItem, ANameLongerThanWindowsTakes) {
  TempTree t;
  write_text(t.root() / "f", "x");
  FileSystemOps ops;
  const std::string longest(255, 'a');
  ASSERT_EQ(rename_item(ops, t.root() / "f", longest, Language::Korean), RenameOutcome::Renamed);
  const std::string too_long(256, 'a');
  auto r = rename_item(ops, t.root() / longest, too_long, Language::Korean);
  ASSERT_FALSE(r);
#ifdef _WIN32
  EXPECT_EQ(r.error(), about(t.root() / longest, name_fault_text(win::NameFault::TooLong, Language::Korean)));
#endif
  EXPECT_EQ(names_in(t.root()), std::set<std::string>{longest});
}

// A name that differs only in letter case renames the item, also where the file system
// ignores case (Windows): the name found there is the item itself.
TEST(RenameItem, ALetterCaseChangeRenamesTheItem) {
  TempTree t;
  t.dir("folder");
  write_text(t.root() / "foo.txt", "x");
  FileSystemOps ops;
  EXPECT_EQ(rename_item(ops, t.root() / "foo.txt", "Foo.txt", Language::English), RenameOutcome::Renamed);
  EXPECT_EQ(rename_item(ops, t.root() / "folder", "FOLDER", Language::English), RenameOutcome::Renamed);
  // names_in compares exact bytes, so the set shows the stored names changed case, not merely that
  // a case-blind lookup finds them.
  EXPECT_EQ(names_in(t.root()), (std::set<std::string>{"FOLDER", "Foo.txt"}));
  EXPECT_EQ(read_text(t.root() / "Foo.txt"), "x");
}

TEST(PasteItems, CopiesAndMovesFilesAndFolders) {
  TempTree t;
  write_text(t.dir("src") / "a.txt", "A");
  write_text(t.dir("src/folder/inner") / "b.txt", "B");
  auto dest = t.dir("dest");
  FileSystemOps ops;

  // A copy leaves the sources in place. The text counts the items pasted, so a folder with its
  // whole tree is one item.
  FileOpResult copied = paste_items(ops, {t.root() / "src" / "a.txt", t.root() / "src" / "folder"},
                                    dest, false, Language::English);
  EXPECT_EQ(copied, FileOpResult::ok("Copied 2 items"));
  EXPECT_EQ(read_text(dest / "a.txt"), "A");
  EXPECT_EQ(read_text(dest / "folder" / "inner" / "b.txt"), "B");
  EXPECT_TRUE(fs::exists(t.root() / "src" / "a.txt"));

  auto dest2 = t.dir("dest2");
  // A move of the folder takes its tree across and removes the source folder.
  FileOpResult moved = paste_items(ops, {t.root() / "src" / "folder"}, dest2, true, Language::English);
  EXPECT_EQ(moved, FileOpResult::ok("Moved 1 items"));
  EXPECT_EQ(read_text(dest2 / "folder" / "inner" / "b.txt"), "B");
  EXPECT_FALSE(fs::exists(t.root() / "src" / "folder"));

  // An empty list is no error: it gives ok with a count of 0, in the requested language.
  EXPECT_EQ(paste_items(ops, {}, dest, false, Language::SimplifiedChinese), FileOpResult::ok("已复制 0 项"));
}

TEST(PasteItems, ConflictsFailByNameAndTheRestGoesOn) {
  TempTree t;
  write_text(t.dir("src") / "same.txt", "new");
  write_text(t.root() / "src" / "other.txt", "other");
  write_text(t.dir("dest") / "same.txt", "old");
  FileSystemOps ops;
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    // Only same.txt clashes, and the error names the destination's copy of it. other.txt is still
    // pasted, and in a move it also leaves src. Neither same.txt is changed.
    FileOpResult r = paste_items(ops, {t.root() / "src" / "same.txt", t.root() / "src" / "other.txt"},
                                 t.root() / "dest", move, Language::English);
    EXPECT_EQ(r, FileOpResult::error(isolate_path_names(display_path(t.root() / "dest" / "same.txt")) + ": " + FILE_EXISTS));
    EXPECT_EQ(read_text(t.root() / "dest" / "same.txt"), "old");
    EXPECT_EQ(read_text(t.root() / "src" / "same.txt"), "new");
    EXPECT_EQ(read_text(t.root() / "dest" / "other.txt"), "other");
    // Removing the pasted other.txt lets the move round run without a second clash on it.
    fs::remove(t.root() / "dest" / "other.txt");
    if (move) {
      EXPECT_FALSE(fs::exists(t.root() / "src" / "other.txt"));
    }
  }
}

TEST(PasteItems, NeverIntoItselfNorOntoItself) {
  TempTree t;
  write_text(t.dir("a/b") / "f", "x");
  FileSystemOps ops;
  struct Case {
    const char* name;
    fs::path source;
    fs::path dest;
    std::string error;
  };
  // Source and destination are compared after normalising, so "a/" and "a/b/." still count as the
  // folder itself and a place below it. A file pasted into its own folder clashes with itself. "/"
  // has no file name and gets that fixed text.
  const Case cases[] = {
      {"folder into itself", t.root() / "a", t.root() / "a", isolate_path_names(display_path(t.root() / "a")) + ": " + INVALID},
      {"folder below itself", t.root() / "a", t.root() / "a" / "b", isolate_path_names(display_path(t.root() / "a")) + ": " + INVALID},
      {"through a trailing separator", t.root() / "a/", t.root() / "a" / "b" / ".",
       isolate_path_names(display_path(t.root() / "a/")) + ": " + INVALID},
      {"file onto itself", t.root() / "a" / "b" / "f", t.root() / "a" / "b",
       isolate_path_names(display_path(t.root() / "a" / "b" / "f")) + ": " + FILE_EXISTS},
      {"drive root", "/", t.root(), "无法获取文件名"},
  };
  for (bool move : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
      EXPECT_EQ(paste_items(ops, {c.source}, c.dest, move, Language::English), FileOpResult::error(c.error));
    }
  }
  EXPECT_EQ(read_text(t.root() / "a" / "b" / "f"), "x");
  // Three entries, a, a/b and a/b/f, show that no case copied anything.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(t.root()), {}), 3) << "nothing was copied";
}

// Every rename fails with EXDEV, so each move falls back to copy and then removal. The folder
// copies and its source goes; broken.txt's copy fails with EIO, so its source stays and nothing of
// it reaches dest.
TEST(PasteItems, AMoveAcrossFileSystemsCopiesThenDeletesAndAFailedCopyKeepsTheSource) {
  TempTree t;
  write_text(t.dir("src/folder") / "f", "content");
  write_text(t.root() / "src" / "broken.txt", "keep me");
  auto dest = t.dir("dest");
  FakeFileSystemOps ops;
  ops.renames_cross_devices = true;
  ops.failing_copies = {t.root() / "src" / "broken.txt"};
  FileOpResult r = paste_items(ops, {t.root() / "src" / "folder", t.root() / "src" / "broken.txt"}, dest,
                               true, Language::English);
  EXPECT_EQ(r, FileOpResult::error(isolate_path_names(display_path(t.root() / "src" / "broken.txt")) +
                                   ": " + os_error_shown(EIO, "Input/output error (os error 5)")));
  EXPECT_EQ(read_text(dest / "folder" / "f"), "content");
  EXPECT_FALSE(fs::exists(t.root() / "src" / "folder"));
  EXPECT_EQ(read_text(t.root() / "src" / "broken.txt"), "keep me");
  EXPECT_FALSE(fs::exists(dest / "broken.txt"));
}

// A paste whose copy fails after another folder took the half-made copy's place names the
// item it failed on with the copy's error and says what was left where.
TEST(PasteItems, AFailedCopyTellsWhatItLeftWhere) {
  TempTree t;
  write_text(t.dir("src/folder/inner") / "f", "content");
  const fs::path dest = t.dir("dest");
  const fs::path target = dest / "folder";
  FakeFileSystemOps ops;
  // The hook runs before each copy step with that step's item. At "inner" it moves the half-made
  // copy aside and makes a new folder with the user's own file in its place, and every other step
  // fails with EIO.
  ops.copy_step = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
    if (item == "inner") {
      fs::rename(target, t.root() / "aside");
      write_text(t.dir("dest/folder") / "mine.txt", "mine");
      return {};
    }
    return std::unexpected(platform::FsError{EIO});
  };
  FileOpResult r = paste_items(ops, {t.root() / "src" / "folder"}, dest, false, Language::English);
  // The error names inner/f, where the copy failed, with the EIO reason, and adds that the
  // half-made copy stayed because target no longer holds it. The new folder's file and the moved
  // copy both survive.
  EXPECT_EQ(r, FileOpResult::error(about(t.root() / "src" / "folder" / "inner" / "f",
                                         os_error_shown(EIO, "Input/output error (os error 5)") +
                                             ". The half-made copy was not removed, as " +
                                             isolate_path_names(display_path(target)) + " no longer holds it")));
  EXPECT_EQ(read_text(target / "mine.txt"), "mine");
  EXPECT_TRUE(fs::exists(t.root() / "aside"));
}

#ifndef _WIN32
// Linux offers /dev/shm as a second file system; under Wine every drive is one host file system.
TEST(PasteItems, AMoveBetweenTwoRealFileSystems) {
  TempTree t;
  const fs::path other_fs = "/dev/shm";
  struct stat a, b;
  // Skipped unless /dev/shm is a different device from the temp tree and writable, so the move
  // really crosses file systems.
  if (::stat(t.root().c_str(), &a) != 0 || ::stat(other_fs.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      ::access(other_fs.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "this machine offers no second writable file system at " << other_fs;
  }
  // The destination lies outside TempTree, so it takes a name from the temp folder's own name and
  // is removed by remove_test_tree at the end.
  auto dest = fs::path(other_fs) / ("zorvilane-move-" + t.root().filename().string());
  fs::create_directory(dest);
  write_text(t.dir("src/sub") / "f", "across");
  // The link to /etc must arrive as a link. /etc/passwd still existing shows that removing the
  // source did not follow it.
  t.symlink("src/sub/link", "/etc");
  FileSystemOps ops;
  FileOpResult r = paste_items(ops, {t.root() / "src"}, dest, true, Language::English);
  EXPECT_EQ(r, FileOpResult::ok("Moved 1 items"));
  EXPECT_EQ(read_text(dest / "src" / "sub" / "f"), "across");
  EXPECT_TRUE(fs::is_symlink(dest / "src" / "sub" / "link"));
  EXPECT_FALSE(fs::exists(t.root() / "src"));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  remove_test_tree(dest);
}
#endif

TEST(DeleteItems, NeverFollowsALinkOutOfTheFolder) {
  SKIP_UNDER_WINE(WINE_MAKES_NO_LINKS);
  TempTree t;
  write_text(t.dir("outside") / "precious", "keep");
  write_text(t.dir("victim/sub") / "f", "x");
  // The link inside victim leads to a folder outside it. Deleting victim removes the link itself
  // and leaves outside/precious unharmed.
  t.symlink("victim/sub/to_outside", t.root() / "outside");
  FileSystemOps ops;
  EXPECT_EQ(delete_items(ops, {t.root() / "victim"}, Language::English),
            FileOpResult::ok("Permanently deleted 1 items"));
  EXPECT_FALSE(fs::exists(t.root() / "victim"));
  EXPECT_EQ(read_text(t.root() / "outside" / "precious"), "keep");
}

TEST(DeleteItems, AFailingMiddleItemIsTheOnlyOneReported) {
  TempTree t;
  auto a = t.file("a", 1);
  auto b = t.file("b", 1);
  auto c = t.file("c", 1);
  FakeFileSystemOps ops;
  // Only b's removal fails, with EACCES. a before it and c after it are still removed, and the
  // error names b alone.
  ops.failing_removals = {b};
  EXPECT_EQ(delete_items(ops, {a, b, c}, Language::English),
            FileOpResult::error(isolate_path_names(display_path(b)) + ": " + os_error_shown(EACCES, "Permission denied (os error 13)")));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_FALSE(fs::exists(c));
}

namespace {

// An ELOOP error carrying the kind of link, as the platform layer reports a refused link.
platform::FsError link_refusal(platform::LinkKind kind) {
  platform::FsError error{ELOOP};
  error.link = kind;
  return error;
}

}  // namespace

// A link that a delete or a rename refused, or that a removal left inside a folder, is told as a
// link, by what it leads to (a file, a folder, nothing any more) and by its own path, in the
// user's language: never in the system's words for ELOOP ("cannot be resolved", "too many levels
// of symbolic links"), which say nothing of what the item is.
TEST(LinkErrors, SayLinkAndWhatItLeadsToInEveryLanguage) {
  using platform::LinkKind;
  TempTree t;
  const fs::path folder = t.dir("box");
  const fs::path file_link = t.root() / "flink", folder_link = t.root() / "dlink", dangling = t.root() / "gone";
  platform::FsError left{ELOOP};
  // Three links are listed out of a count of five, so the note names those three with their kinds
  // and ends with links_more for the remaining 2.
  left.links_left = {{folder / "a", LinkKind::ToFile}, {folder / "b", LinkKind::ToFolder}, {folder / "c", LinkKind::Dangling}};
  left.links_left_count = 5;
  // ENOTEMPTY with one link left covers the other shape: the system's reason for the failure,
  // followed by the link left.
  platform::FsError not_empty{ENOTEMPTY};
  not_empty.links_left = {{folder / "d", LinkKind::Dangling}};
  not_empty.links_left_count = 1;
  const fs::path other = t.dir("other");
  FakeFileSystemOps ops;
  ops.removal_errors = {{file_link, link_refusal(LinkKind::ToFile)},
                        {folder_link, link_refusal(LinkKind::ToFolder)},
                        {dangling, link_refusal(LinkKind::Dangling)},
                        {folder, left},
                        {other, not_empty}};
  ops.rename_errors = {{file_link, link_refusal(LinkKind::ToFile)}};
  auto shown = [](const fs::path& p) { return isolate_path_names(display_path(p)); };
  // Each language is checked against its own ui_texts, so the test holds whatever that language's
  // wording is.
  for (Language language : ALL_LANGUAGES) {
    SCOPED_TRACE(static_cast<int>(language));
    const UiTexts& texts = ui_texts(language);
    FileOpResult result = delete_items(ops, {file_link, folder_link, dangling, folder, other}, language);
    ASSERT_FALSE(result.success);
    const std::string& text = result.text;
    EXPECT_NE(text.find(about(file_link, texts.link_to_file_refused)), std::string::npos) << text;
    EXPECT_NE(text.find(about(folder_link, texts.link_to_folder_refused)), std::string::npos) << text;
    EXPECT_NE(text.find(about(dangling, texts.link_dangling_refused)), std::string::npos) << text;
    // The links left in a folder: each named with its kind, and all of them counted.
    const std::string listed = shown(folder / "a") + " (" + std::string(texts.link_kind_file) + "), " + shown(folder / "b") +
                               " (" + std::string(texts.link_kind_folder) + "), " + shown(folder / "c") + " (" +
                               std::string(texts.link_kind_dangling) + ") " + fmt::format(fmt::runtime(texts.links_more), 2);
    EXPECT_NE(text.find(about(folder, fmt::format(fmt::runtime(texts.links_left_note), 5, listed))), std::string::npos) << text;
    // Beside another failure, the system's words for it and then the link left.
    EXPECT_NE(text.find(shown(folder / "d") + " (" + std::string(texts.link_kind_dangling) + ")"), std::string::npos) << text;
    // The system's ELOOP text must appear nowhere, since every ELOOP here carries a link kind or a
    // list of links.
    EXPECT_EQ(text.find(platform::os_error_text(platform::FsError{ELOOP}.os_code())), std::string::npos) << text;

    // The rename meets the same refusal through rename_errors and must name the link with the same
    // text as the delete does.
    auto renamed = rename_item(ops, file_link, "other-name", language);
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error(), about(file_link, texts.link_to_file_refused));

    // The three kinds read apart.
    std::set<std::string_view> refusals = {texts.link_to_file_refused, texts.link_to_folder_refused, texts.link_dangling_refused};
    std::set<std::string_view> kinds = {texts.link_kind_file, texts.link_kind_folder, texts.link_kind_dangling};
    // Each set must hold three different texts, so a language that gives two kinds the same words
    // fails here.
    EXPECT_EQ(refusals.size(), 3u);
    EXPECT_EQ(kinds.size(), 3u);
  }
}

#ifndef _WIN32
// The Linux layer refuses a link where a folder is to be removed (the C: Clean tab's folder
// candidates), told by what it leads to.
TEST(LinkErrors, ARemovalOfAFolderRefusesALinkByWhatItLeadsTo) {
  using platform::LinkKind;
  // In FolderOnly mode each link is refused with ELOOP and its kind, whatever it leads to. The
  // link stays, and the file behind to_file is kept.
  TempTree t;
  t.file("data/f.txt", 3);
  t.dir("data/sub");
  t.symlink("to_file", t.root() / "data" / "f.txt");
  t.symlink("to_folder", t.root() / "data" / "sub");
  t.symlink("to_nothing", t.root() / "nowhere");
  const std::pair<const char*, LinkKind> cases[] = {
      {"to_file", LinkKind::ToFile}, {"to_folder", LinkKind::ToFolder}, {"to_nothing", LinkKind::Dangling}};
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    auto removed = platform::remove_tree(t.root() / name, platform::RemoveMode::FolderOnly);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().code, ELOOP);
    EXPECT_EQ(removed.error().link, kind);
    EXPECT_TRUE(fs::is_symlink(t.root() / name));
  }
  EXPECT_TRUE(fs::exists(t.root() / "data" / "f.txt"));
}
#endif

TEST(FileOpWorkers, SendOneResultEvenWhenTheWorkThrows) {
  TempTree t;
  auto ops = std::make_shared<FakeFileSystemOps>();
  ops->removal_throws = true;
  // The result is read without waiting, so delete_worker has sent it before it returns. The thrown
  // exception becomes one error holding its message, and the channel is then disconnected, with no
  // second result.
  auto [tx, rx] = make_channel<FileOpResult>();
  delete_worker(std::move(tx), ops, {t.file("a", 1)}, Language::English);
  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first.value, FileOpResult::error("removal blew up"));
  EXPECT_TRUE(rx.try_recv().disconnected());

  auto [tx2, rx2] = make_channel<FileOpResult>();
  write_text(t.root() / "p", "p");
  // The same ops still throw on removal, but a copy never removes anything, so this paste succeeds
  // through its worker.
  paste_worker(std::move(tx2), ops, {t.root() / "p"}, t.dir("d"), false, Language::English);
  auto pasted = rx2.try_recv();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(*pasted.value, FileOpResult::ok("Copied 1 items"));
}

#ifdef _WIN32
namespace {

// Answers the file-system name a test gives for an item, as Windows names them.
class NamedVolumes : public FakeFileSystemOps {
 public:
  // Maps an item to the file system name mount_of reports for it; any other item falls back to
  // FakeFileSystemOps.
  std::map<fs::path, std::string> names;

  std::optional<platform::MountInfo> mount_of(const fs::path& item) const override {
    if (auto it = names.find(item); it != names.end()) {
      // The mount point is the item's root path, and the volume is writable.
      return platform::MountInfo{item.root_path(), it->second, false};
    }
    return FakeFileSystemOps::mount_of(item);
  }
};

}  // namespace

TEST(RecycleBin, OnWindowsOnlyNtfsAndRefsDrivesHaveOneAndSharesAreNotAsked) {
  struct Case {
    const char* name;
    fs::path item;
    std::optional<std::string> fs_name;  // none: the real lookup
    bool supported;
  };
  // NTFS and ReFS have a Recycle Bin in any letter case; FAT, FAT32, exFAT, UDF and CDFS do not.
  // Shares answer yes although FAT32 is mapped for them, showing their volume is not asked. Q:,
  // with no mapping, goes to the real lookup and counts as supported.
  const Case cases[] = {
      {"NTFS", L"C:\\data\\a.txt", "NTFS", true},
      {"ReFS", L"D:\\a", "ReFS", true},
      {"a name in lower case", L"D:\\b", "ntfs", true},
      {"FAT32 stick", L"E:\\photos\\b.jpg", "FAT32", false},
      {"exFAT card", L"F:\\c", "exFAT", false},
      {"FAT", L"A:\\d", "FAT", false},
      {"UDF disc", L"G:\\e", "UDF", false},
      {"CD", L"G:\\f", "CDFS", false},
      {"extended-length path on FAT32", L"\\\\?\\E:\\x", "FAT32", false},
      {"share", L"\\\\server\\share\\x", "FAT32", true},
      {"extended-length share", L"\\\\?\\UNC\\server\\share\\x", "FAT32", true},
      {"a drive letter naming no volume", L"Q:\\nothing\\here", std::nullopt, true},
  };
  NamedVolumes ops;
  for (const auto& c : cases) {
    if (c.fs_name) ops.names[c.item] = *c.fs_name;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(supports_recycle_bin(ops, c.item), c.supported);
  }

  // A FAT32 or exFAT item is refused with the warning and left where it is.
  RecycleOutcome out = recycle_items(ops, {L"E:\\photos\\b.jpg", L"F:\\c"}, Language::English);
  EXPECT_EQ(out.moved, 0u);
  const std::string warning =
      ": This drive is FAT32/exFAT and does not support the Recycle Bin. Use permanent delete instead.";
  EXPECT_EQ(out.failures,
            (std::vector<std::string>{isolate_path_names("E:\\photos\\b.jpg") + warning,
                                      isolate_path_names("F:\\c") + warning}));
}
#endif
