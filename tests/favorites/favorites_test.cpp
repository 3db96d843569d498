// favorites.txt: reading hand-written lines, the exact text written, and the refused favourites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "favorites/favorites.h"
#include "utils/atomic_file.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Binary mode with truncation writes the given bytes exactly, including CR and bytes that are not
// UTF-8, in place of any earlier content.
void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// parse_favorites works on text already in memory; the file-level tests below go through
// load_favorites and read_favorites.
TEST(FavoritesRead, LinesAsTheyAreFoundInTheFile) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<Favorite> expected;
  };
  // Rules the rows pin down: the line is split at every bar, and a part counts only as "name=" or
  // "path=" in lower case with nothing before it. The first name found wins, and extra parts are
  // ignored. A line without a path part gives nothing, while an empty name is allowed. The line's
  // ends are trimmed, including U+3000, and CR LF and blank lines are accepted.
  const Case cases[] = {
      {"usual lines", "name=Docs|path=C:\\Docs\nname=|path=/tmp\n",
       {{"Docs", "C:\\Docs"}, {"", "/tmp"}}},
      {"path before name, extra parts ignored", "path=/p|x=1|name=N|name=second\n", {{"N", "/p"}}},
      {"CR LF, blank lines, last line without LF", "\r\n  \r\nname=A|path=/a\r\n\t\nname=B|path=/b",
       {{"A", "/a"}, {"B", "/b"}}},
      {"spaces around the line trimmed, full-width too", "  name=A|path=/a \u3000\n",
       {{"A", "/a"}}},
      {"space after a bar hides the path part", "name=A| path=/a\n", {}},
      {"capital N does not count", "Name=A|path=/a\nName=B|name=b|path=/b\n", {{"b", "/b"}}},
      {"a bar inside the name cuts it", "name=A|B|path=/a\n", {{"A", "/a"}}},
      {"line without a path part", "name=A\nname=B|path=/b\n", {{"B", "/b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_favorites(c.text), c.expected);
  }
}

// Saving writes one "name=…|path=…" line per favourite, each ending in LF, and a load gives the
// same list back.
TEST(FavoritesFile, RoundTripWithExactBytes) {
  TempTree tmp;
  // The tab inside the name survives because only a line's two ends are trimmed. The path's
  // leading space survives because it follows "path=". "name= path=" inside a name is harmless, as
  // only bars split a line.
  const std::vector<Favorite> list = {{"Docs", "C:\\Users\\me\\Documents"},
                                      {"", "/tmp"},
                                      {" 数据 x\t", " /lead space"},
                                      {"name= path=", "/path with name= and spaces /x"}};
  ASSERT_TRUE(save_favorites(tmp.root(), list));
  EXPECT_EQ(*read_whole_file(favorites_path(tmp.root())),
            "name=Docs|path=C:\\Users\\me\\Documents\nname=|path=/tmp\n"
            "name= 数据 x\t|path= /lead space\n"
            "name=name= path=|path=/path with name= and spaces /x\n");
  EXPECT_EQ(load_favorites(tmp.root()), list) << "every name and path reads back byte for byte";

  // An empty list writes an empty file, not a missing one, and it loads as no favourites.
  ASSERT_TRUE(save_favorites(tmp.root(), {}));
  EXPECT_EQ(*read_whole_file(favorites_path(tmp.root())), "");
  EXPECT_TRUE(load_favorites(tmp.root()).empty());
}

// The first load, before the file exists, gives an empty list.
TEST(FavoritesFile, ABadLineDropsThatLineOnly) {
  TempTree tmp;
  EXPECT_TRUE(load_favorites(tmp.root()).empty());
  // As earlier versions wrote it: a Latin-1 name and a name holding a bar among good lines.
  write_text(favorites_path(tmp.root()),
             "name=A|path=/a\nname=caf\xE9|path=/cafe\nname=Docs|x|path=/docs\n"
             "name=\xFF\xFE|path=/b\r\nname=B|path=/b\n");
  // The two lines with bytes that are not UTF-8 are dropped. "Docs|x" still gives Docs, because
  // the bar ends the name and "x" is an ignored part.
  EXPECT_EQ(load_favorites(tmp.root()),
            (std::vector<Favorite>{{"A", "/a"}, {"Docs", "/docs"}, {"B", "/b"}}));
}

// Lines that give no favourite are the user's or a later version's: a save keeps them, byte for
// byte, after the favourites it writes, and drops only the favourites that were removed.
TEST(FavoritesFile, LinesThatGiveNoFavouriteAreKeptBySaves) {
  TempTree tmp;
  const std::string unparsed = "name=caf\xE9|path=/cafe\nname=only a name\n# a note\r\n";
  // The two blank lines between the unparsed lines and B are not among the lines a save keeps, as
  // the expected file text shows.
  write_text(favorites_path(tmp.root()), "name=A|path=/a\n" + unparsed + "\n  \nname=B|path=/b\n");
  FavoritesFile read = read_favorites(tmp.root());
  EXPECT_FALSE(read.unreadable);
  EXPECT_EQ(read.favorites, (std::vector<Favorite>{{"A", "/a"}, {"B", "/b"}}));
  // The new list drops A and adds C. The file gets the favourites first and then the kept lines,
  // with no favourite repeated among them.
  auto saved = save_favorites(tmp.root(), {{"B", "/b"}, {"C", "/c"}});
  ASSERT_TRUE(saved);
  // A successful save holds an optional message, which is empty when nothing had to be set aside.
  EXPECT_FALSE(*saved) << "nothing was set aside";
  EXPECT_EQ(*read_whole_file(favorites_path(tmp.root())), "name=B|path=/b\nname=C|path=/c\n" + unparsed);
  ASSERT_TRUE(save_favorites(tmp.root(), {}));
  EXPECT_EQ(*read_whole_file(favorites_path(tmp.root())), unparsed) << "kept through every save";
}

// Something at favorites.txt that is no file cannot be read: it is set aside, never written
// over, and the save says where it went.
TEST(FavoritesFile, AnUnreadableFileIsSetAsideAndSaid) {
  TempTree tmp;
  // A folder named favorites.txt, with a file inside, stands where the file should be.
  tmp.file("favorites.txt/inside", 3);
  tmp.file("favorites.txt.bak", 1);  // an earlier kept one is never replaced
  FavoritesFile read = read_favorites(tmp.root());
  ASSERT_TRUE(read.unreadable);
  EXPECT_TRUE(read.favorites.empty());
  // The first free name after the taken favorites.txt.bak is favorites.txt.bak.1. The message
  // names both the old place and the new one, the folder moves there whole, and the old .bak keeps
  // its single byte.
  auto saved = save_favorites(tmp.root(), {{"New", "/new"}});
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(*saved);
  EXPECT_NE(saved->value().find(isolate_path_names(display_path(favorites_path(tmp.root())))), std::string::npos)
      << **saved;
  EXPECT_NE(saved->value().find("favorites.txt.bak.1"), std::string::npos) << **saved;
  EXPECT_TRUE(fs::exists(tmp.root() / "favorites.txt.bak.1" / "inside"));
  EXPECT_EQ(fs::file_size(tmp.root() / "favorites.txt.bak"), 1u);
  EXPECT_EQ(load_favorites(tmp.root()), (std::vector<Favorite>{{"New", "/new"}}));
}

// Each refused favourite holds something that could not survive a line: CR or LF, a bar, bytes
// that are not UTF-8, or trailing whitespace in the path. Trailing whitespace matters because the
// path ends the line and a read trims it away.
TEST(FavoritesFile, FavouritesThatWouldBreakTheirLineAreRefused) {
  const Favorite refused[] = {
      {"two\nlines", "/a"}, {"cr\r", "/a"},          {"a", "/x\ny"},         {"a", "/x\r"},
      {"a|path=/evil", "/a"}, {"a", "/x|y"},        {"a", "/trailing "},    {"a", "/tab\t"},
      {"a", "/caf\xE9"},    {"Docs|x", "/a"},     {"|", "/a"},            {"caf\xE9", "/a"},
  };
  TempTree tmp;
  const std::vector<Favorite> kept = {{"Keep", "/keep"}};
  ASSERT_TRUE(save_favorites(tmp.root(), kept));
  for (const Favorite& f : refused) {
    SCOPED_TRACE(f.name + " / " + f.path);
    auto check = check_favorite(f);
    ASSERT_FALSE(check);
    EXPECT_FALSE(check.error().empty());
    // The whole list is refused, even the good "Other" entry, with the same error check_favorite
    // gives, and the file still holds only "Keep".
    auto saved = save_favorites(tmp.root(), {{"Other", "/other"}, f});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), check.error());
    EXPECT_EQ(load_favorites(tmp.root()), kept);  // nothing of the refused list was written
  }
}

TEST(FavoritesFile, AMissingFolderIsMadeAndAWriteFailureIsReported) {
  TempTree tmp;
  // Folders missing above the file are made by the save.
  ASSERT_TRUE(save_favorites(tmp.root() / "missing" / "Zorvilane", {{"A", "/a"}}));
  EXPECT_EQ(load_favorites(tmp.root() / "missing" / "Zorvilane"), (std::vector<Favorite>{{"A", "/a"}}));
  // A plain file stands where the folder should be, so the write must fail. Its error starts with
  // "Could not write", the shown path and a colon.
  fs::path blocked = tmp.file("in-the-way") / "Zorvilane";
  auto failed = save_favorites(blocked, {{"A", "/a"}});
  ASSERT_FALSE(failed);
  const std::string named = "Could not write " + isolate_path_names(display_path(favorites_path(blocked))) + ": ";
  EXPECT_TRUE(failed.error().starts_with(named)) << failed.error();
}

}  // namespace
