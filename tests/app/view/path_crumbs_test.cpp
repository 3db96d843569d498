/*
 * Checks how folder texts split into crumbs, each a shown name plus the whole path up to it, under
 * Linux and Windows rules, how only the last crumbs of a deep folder are made along with a count
 * of those left out, and which drive card lights for the current folder. The Linux tests compile
 * only off Windows, while the `win::` functions are tested on every system. Each table row runs
 * under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "app/view/path_crumbs.h"
#include "utils/windows_paths.h"

namespace {

// One table row: a label for the failure trace, the input text, and the crumbs it must split into,
// in order from the root.
struct CrumbCase {
  std::string_view name;
  std::string_view text;
  std::vector<Crumb> crumbs;
};

// Compares whole crumb vectors, so each crumb's name and accumulated path must match, and so must
// their count.
void expect_crumbs(const std::vector<CrumbCase>& cases, std::vector<Crumb> (*fn)(std::string_view)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fn(c.text), c.crumbs);
  }
}

}  // namespace

#ifndef _WIN32
// The Linux rules; a Windows build takes the Windows ones, tested below on both systems.
TEST(PathCrumbs, LinuxSplitsAtSlashWithTheRootCrumb) {
  // Doubled and trailing slashes make no empty crumbs. A leading slash becomes its own "/" crumb,
  // and text without one gets no root crumb.
  expect_crumbs(
      {
          {"empty", "", {}},
          {"root", "/", {{"/", "/"}}},
          {"nested", "/home/bob", {{"/", "/"}, {"home", "/home"}, {"bob", "/home/bob"}}},
          {"trailing and doubled slashes", "/home//bob/", {{"/", "/"}, {"home", "/home"}, {"bob", "/home/bob"}}},
          {"relative text", "a/b", {{"a", "a"}, {"b", "a/b"}}},
          {"backslash is a name character", "/x\\y", {{"/", "/"}, {"x\\y", "/x\\y"}}},
      },
      &path_crumbs);
}
#endif

TEST(PathCrumbs, WindowsDrivesAndShares) {
  // A drive crumb is named without its backslash, but its path keeps it. A share's first crumb is
  // the server, and its path keeps both leading backslashes and a trailing one.
  expect_crumbs(
      {
          {"empty", "", {}},
          {"drive root", "C:\\", {{"C:", "C:\\"}}},
          {"drive folder", "C:\\Users\\bob", {{"C:", "C:\\"}, {"Users", "C:\\Users"}, {"bob", "C:\\Users\\bob"}}},
          {"trailing backslash", "C:\\Users\\bob\\",
           {{"C:", "C:\\"}, {"Users", "C:\\Users"}, {"bob", "C:\\Users\\bob"}}},
          {"forward slash is no separator", "C:\\a/b", {{"C:", "C:\\"}, {"a/b", "C:\\a/b"}}},
          {"share keeps its leading backslashes", "\\\\server\\share\\dir",
           {{"server", "\\\\server\\"}, {"share", "\\\\server\\share"}, {"dir", "\\\\server\\share\\dir"}}},
      },
      &win::path_crumbs);
}

// Only the last crumbs of a deep folder are made, each still with its whole path, and the count
// of those left out before them; on both systems' rules.
TEST(PathCrumbs, OnlyTheLastCrumbsOfADeepFolderAreMade) {
  // Each row pairs a tail function with the full splitter of the same rules, so the expected tail
  // is cut from the full result instead of being written out.
  struct Case {
    std::string_view name;
    std::string text;
    CrumbTail (*fn)(std::string_view, size_t);
    std::vector<Crumb> (*all)(std::string_view);
  };
  // 2,000 extra components give 2,001 crumbs, far more than the largest count asked for below.
  std::string linux_deep = "/r", windows_deep = "C:";
  for (int i = 0; i < 2'000; ++i) {
    linux_deep += "/cc";
    windows_deep += "\\cc";
  }
  // Windows rows run on every system; Linux rows are added only where the Linux splitter is built.
  std::vector<Case> cases = {
      {"windows short", "C:\\a\\b", &win::last_path_crumbs, &win::path_crumbs},
      {"windows deep", windows_deep, &win::last_path_crumbs, &win::path_crumbs},
  };
#ifndef _WIN32
  cases.push_back({"linux short", "/a/b", &last_path_crumbs, &path_crumbs});
  cases.push_back({"linux deep", linux_deep, &last_path_crumbs, &path_crumbs});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Crumb> all = c.all(c.text);
    // For example, "C:\\a\\b" has 3 crumbs, so count 40 keeps 3 and left_out is 0. The deep
    // Windows path with 2,001 crumbs and count 3 leaves out 1,998.
    for (size_t count : {size_t{1}, size_t{3}, size_t{40}}) {
      CrumbTail tail = c.fn(c.text, count);
      size_t kept = std::min(count, all.size());
      EXPECT_EQ(tail.left_out, all.size() - kept);
      std::vector<Crumb> made;
      // Each kept crumb is read through tail.crumb(i) and must equal the matching crumb of the
      // full split, whole path included.
      for (size_t i = 0; i < tail.crumbs.size(); ++i) made.push_back(tail.crumb(i));
      // The expected crumbs are the last `kept` of the full split; the cast turns the unsigned
      // count into the iterator's signed difference type.
      EXPECT_EQ(made, std::vector<Crumb>(all.end() - static_cast<std::ptrdiff_t>(kept), all.end()));
    }
  }
}

#ifndef _WIN32
// The lit drive is the longest root that holds the folder by whole components. "/homeless" skips
// "/home" and falls back to "/", "/home/bob/database" stays on "/home", and the stored "/mnt/usb/"
// still holds "/mnt/usb".
TEST(PathCrumbs, LinuxHighlightsTheLongestHoldingMount) {
  std::vector<DriveInfo> drives = {{"/", 10, 5}, {"/home", 10, 5}, {"/home/bob/data", 10, 5}, {"/mnt/usb/", 10, 5}};
  struct Case {
    std::string_view current;
    std::optional<size_t> drive;
  };
  for (const Case& c : std::vector<Case>{{"/", 0},
                                         {"/etc", 0},
                                         {"/home", 1},
                                         {"/home/bob", 1},
                                         {"/homeless", 0},
                                         {"/home/bob/data/x", 2},
                                         {"/home/bob/database", 1},
                                         {"/mnt/usb", 3},
                                         {"/mnt/usb/a", 3},
                                         {"relative", std::nullopt},
                                         {"", std::nullopt}}) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(highlighted_drive(drives, c.current), c.drive);
  }
  EXPECT_EQ(highlighted_drive({}, "/x"), std::nullopt);
}
#endif

// Windows matching is a plain byte prefix with no case folding, so a lower-case folder lights no
// drive.
TEST(PathCrumbs, WindowsDriveHighlightIsAByteForBytePrefix) {
  EXPECT_TRUE(win::drive_highlighted("C:\\", "C:\\Users\\x"));
  EXPECT_TRUE(win::drive_highlighted("C:\\", "C:\\"));
  EXPECT_FALSE(win::drive_highlighted("C:\\", "c:\\users\\x"));
  EXPECT_FALSE(win::drive_highlighted("D:\\", "C:\\Users"));
}

// A drive typed in lower case or without its backslash is kept in the drive list's own form:
// its card lights and the folder has one text, whichever way it was typed.
TEST(PathCrumbs, WindowsTypedDrivesTakeTheDriveListsForm) {
  // Only root is read here; the two numbers just fill each DriveInfo.
  const std::vector<DriveInfo> drives = {{"C:\\", 10, 5}, {"Z:\\", 10, 5}};
  struct Case {
    std::string_view typed;
    std::vector<Crumb> crumbs;
    size_t drive;
  };
  // Lower-case drive letters are raised, a missing backslash after the colon is added, and
  // drive-relative text like "C:foo" is read as lying under the drive root.
  const Case cases[] = {
      {"c:", {{"C:", "C:\\"}}, 0},
      {"z:\\tmp", {{"Z:", "Z:\\"}, {"tmp", "Z:\\tmp"}}, 1},
      {"C:foo", {{"C:", "C:\\"}, {"foo", "C:\\foo"}}, 0},
      {"z:tmp\\x", {{"Z:", "Z:\\"}, {"tmp", "Z:\\tmp"}, {"x", "Z:\\tmp\\x"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string kept = win::normalize_typed_path(c.typed);
    EXPECT_EQ(win::path_crumbs(kept), c.crumbs);
    // Normalizing the last crumb's path must give back the same text, so a folder reached by
    // typing and one reached by clicking a crumb compare equal.
    EXPECT_EQ(kept, win::normalize_typed_path(c.crumbs.back().path)) << "one text per folder";
    size_t lit = 0;
    // Exactly one drive must light for the normalized text, and it must be the expected one.
    for (size_t i = 0; i < drives.size(); ++i) lit += win::drive_highlighted(drives[i].root, kept) ? 1 : 0;
    EXPECT_EQ(lit, 1u);
    EXPECT_TRUE(win::drive_highlighted(drives[c.drive].root, kept));
  }
}
