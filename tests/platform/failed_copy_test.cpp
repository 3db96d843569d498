// A copy that fails part-way removes what it made and nothing else: whatever someone put into
// the half-made copy, or in its place, while the copy ran stays where it is. Run on Linux and,
// cross-built, under Wine.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "file_ops/fake_file_system_ops.h"
#include "platform/copy_cleanup.h"
#include "platform/file_transfer.h"
#include "support/temp_tree.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

// `levels` folders "d", one in the other.
fs::path chain(int levels) {
  fs::path path;
  for (int i = 0; i < levels; ++i) path /= "d";
  return path;
}

std::string shown(const fs::path& path) { return isolate_path_names(display_path(path)); }

std::string not_removed_note(const fs::path& target) {
  return "The half-made copy was not removed, as " + shown(target) + " no longer holds it";
}

std::string kept_note(const fs::path& target, const fs::path& kept) {
  return "The half-made copy at " + shown(target) +
         " was removed but for items the copy did not make, left with the folders holding them: " + shown(kept);
}

// What someone else did to the half-made copy while it ran, and what must be found afterwards:
// their own files (each holding "mine"), the items they moved out of the way, and the note the
// copy's error carries.
struct Meddling {
  std::vector<fs::path> mine;
  std::vector<fs::path> moved;
  std::string note;
};

// Where someone meddles: `root` is the test's folder, `dst` the copy's target and `made` the
// item the copy made last.
using Meddle = std::function<Meddling(const fs::path& root, const fs::path& dst, const fs::path& made)>;

}  // namespace

TEST(FailedCopy, RemovesOnlyWhatItMade) {
  struct Case {
    const char* name;
    int depth;         // the source: a chain of folders "d", files "f" and "g" in the deepest
    bool at_first;     // meddles before the copy's first step, else just before it fails
    Meddle meddle;
    int gone_below;    // the copy's folders from this depth down are gone (0: none to check)
  };
  const Case cases[] = {
      {"the half-made copy moved away and another folder put in its place", 2, true,
       [](const fs::path& root, const fs::path& dst, const fs::path&) {
         fs::rename(dst, root / "aside");
         fs::create_directory(dst);
         write_text(dst / "mine.txt", "mine");
         return Meddling{{dst / "mine.txt"}, {root / "aside"}, not_removed_note(dst)};
       },
       0},
      // Deeper than the folders a walk holds open, so the clean-up climbs back through closed ones.
      {"a file saved deep inside the half-made copy", 40, false,
       [](const fs::path&, const fs::path& dst, const fs::path&) {
         const fs::path saved = dst / chain(20) / "mine.txt";
         write_text(saved, "mine");
         return Meddling{{saved}, {}, kept_note(dst, saved)};
       },
       21},
      {"a copied folder moved away and another put under its name", 3, false,
       [](const fs::path& root, const fs::path& dst, const fs::path&) {
         fs::rename(dst / chain(2), root / "moved");
         fs::create_directory(dst / chain(2));
         write_text(dst / chain(2) / "mine.txt", "mine");
         return Meddling{{dst / chain(2) / "mine.txt"}, {root / "moved" / "d"}, kept_note(dst, dst / chain(2))};
       },
       0},
      {"a copied file moved away and another saved under its name", 1, false,
       [](const fs::path& root, const fs::path& dst, const fs::path& made) {
         fs::rename(made, root / "moved");
         write_text(made, "mine");
         return Meddling{{made}, {root / "moved"}, kept_note(dst, made)};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    const fs::path source = t.dir("src");
    fs::create_directories(source / chain(c.depth));
    write_text(source / chain(c.depth) / "f", "f");
    write_text(source / chain(c.depth) / "g", "g");
    const fs::path dst = t.root() / "copy";
    const size_t last_step = static_cast<size_t>(c.depth) + 1;
    std::vector<fs::path> steps;
    Meddling meddled;
    auto hook = [&](const fs::path& item) -> std::expected<void, platform::FsError> {
      steps.push_back(item);
      const bool last = steps.size() == last_step + 1;
      if (c.at_first ? steps.size() == 1 : last) {
        meddled = c.meddle(t.root(), dst, steps.size() > 1 ? dst / steps[steps.size() - 2] : dst);
      }
      if (last) return std::unexpected(platform::FsError{EIO});
      return {};
    };

    auto copied = platform::copy_tree(source, dst, platform::TransferKind::Copy, hook);
    ASSERT_FALSE(copied);
    ASSERT_EQ(steps.size(), last_step + 1);
    EXPECT_EQ(copied.error().code, EIO);
    EXPECT_EQ(copied.error().note, meddled.note);
    EXPECT_EQ(copied.error().message(), platform::FsError{EIO}.message() + ". " + meddled.note);
    for (const fs::path& item : meddled.mine) {
      EXPECT_EQ(read_text(item), "mine") << item;
    }
    for (const fs::path& item : meddled.moved) {
      EXPECT_TRUE(fs::exists(item)) << "the clean-up never goes where the copy was moved: " << item;
    }
    if (c.gone_below > 0) {
      EXPECT_FALSE(fs::exists(dst / chain(c.gone_below))) << "what the copy made is gone";
    }
    EXPECT_EQ(read_text(source / chain(c.depth) / "f"), "f") << "the source is left alone";
  }
}

// The note names a few of the items kept and counts the rest, so that a copy into which
// thousands of files were saved still tells in a line; a removal that failed is told as well.
TEST(FailedCopy, TheNoteNamesAFewItemsAndCountsTheRest) {
  const fs::path target = fs::path("dest") / "copy";
  platform::CopyLeftovers left(target);
  for (const char* name : {"a", "b", "c", "d", "e"}) left.keep([&] { return target / name; });
  left.removal_failed(platform::FsError{EACCES});
  EXPECT_EQ(left.note(), "The half-made copy at " + shown(target) +
                             " was removed but for items the copy did not make, left with the folders holding them: " +
                             shown(target / "a") + ", " + shown(target / "b") + ", " + shown(target / "c") +
                             " and 2 more. The half-made copy at " + shown(target) +
                             " could not be removed completely: " + platform::FsError{EACCES}.message());
  EXPECT_EQ(platform::CopyLeftovers(target).note(), "") << "nothing to tell when the copy's every item went";
}
