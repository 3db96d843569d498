/*
 * Table tests pin down the path helpers. The win:: functions work on Windows path text and run on
 * every system: display text, typed-folder and root forms, equality, file URLs, components and the
 * extended-length form. The unprefixed helpers take std::filesystem::path, so their tests pick the
 * expectation for the platform they are built on. After those come the UTF-8 checks and ItemPath
 * ordering and equality. Each table loop sets SCOPED_TRACE, so a failed expectation names its
 * input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "utils/item_path.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

// display_path drops the verbatim lead-in and turns forward slashes into backslashes. "\\?"
// without its final backslash is no lead-in and stays as it is. The UNC lead-in is only cut, not
// rewritten to a share form. A surrogate encoded as UTF-8 is shown as <U+D800>.
TEST(WindowsPaths, DisplayPath) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"\\\\?\\C:\\Users\\a", "C:\\Users\\a"},
      {"C:/data/x", "C:\\data\\x"},
      {"C:\\", "C:\\"},
      {"\\\\?\\", ""},
      {"\\\\?", "\\\\?"},
      {"C:/a\\b/c", "C:\\a\\b\\c"},
      {"\\\\?\\UNC\\srv\\share", "UNC\\srv\\share"},
      {"C:\\s\xED\xA0\x80/x", "C:\\s<U+D800>\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(win::display_path(c.in), c.out);
  }
  // The form the program keeps keeps the bytes: an unpaired surrogate still leads to its item.
  EXPECT_EQ(win::display_form("\\\\?\\C:/s\xED\xA0\x80"), "C:\\s\xED\xA0\x80");
}

// A bare letter-colon gains a backslash and keeps its case. Surrounding white space is trimmed,
// Unicode spaces such as U+3000 and U+00A0 included, so text of spaces alone gives "". Anything
// else, "C:/" and "1:" included, comes back as it is.
TEST(WindowsPaths, NormalizeRootPath) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"d:", "d:\\"},         {"  C:  ", "C:\\"},       {"z:", "z:\\"},
      {"C:\\Users", "C:\\Users"}, {"word", "word"},     {"C:/", "C:/"},
      {"1:", "1:"},           {"ab", "ab"},             {"", ""},
      {" \t\u3000 ", ""},     {"\u00a0D:\u2003", "D:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(win::normalize_root_path(c.in), c.out);
  }
}

// A folder the user typed: one form for the crumbs, the drive list, Up and the cache, and a
// drive without its backslash is taken from its root, never from the current folder on it.
TEST(WindowsPaths, NormalizeTypedPath) {
  struct Case {
    std::string_view in, out;
  };
  // Drive letters are upper-cased, and "C:foo" gains its root backslash. A trailing separator is
  // kept, and "//" becomes a share lead-in. A drive-like name inside a share path is left alone.
  // Unlike display_path, the surrogate bytes pass through unchanged.
  const Case cases[] = {
      {"C:", "C:\\"},
      {"c:", "C:\\"},
      {"z:\\tmp", "Z:\\tmp"},
      {"z:/tmp/", "Z:\\tmp\\"},
      {"C:foo", "C:\\foo"},
      {"c:foo/bar", "C:\\foo\\bar"},
      {"\\\\?\\c:\\x", "C:\\x"},
      {"c:\\Users\\bob", "C:\\Users\\bob"},
      {"C:/", "C:\\"},
      {"Z:/tmp/data/projects", "Z:\\tmp\\data\\projects"},
      {"Z:/tmp\\data/", "Z:\\tmp\\data\\"},
      {"\\\\?\\C:\\x", "C:\\x"},
      {"//srv/share/x", "\\\\srv\\share\\x"},
      {"C:\\Users", "C:\\Users"},
      {"1:", "1:"},
      {"\\\\srv\\share\\c:x", "\\\\srv\\share\\c:x"},
      {"c:/s\xED\xA0\x80", "C:\\s\xED\xA0\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(win::normalize_typed_path(c.in), c.out);
  }
}

TEST(WindowsPaths, Equality) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // Separator kind, repeated and trailing separators and "." names don't count, but letter case
  // does. A verbatim path never equals its plain form. Inside a verbatim path a forward slash is
  // part of a name, so the last pair differs.
  const Case cases[] = {
      {"C:/a/b.txt", "C:\\a\\b.txt", true},
      {"C:\\a\\\\b\\", "C:\\a\\b", true},
      {"C:\\a\\.\\b", "C:\\a\\b", true},
      {"C:\\a\\B", "C:\\a\\b", false},
      {"\\\\?\\C:\\a", "C:\\a", false},
      {"C:a", "C:\\a", false},
      {"\\\\srv\\share\\x", "//srv/share/x", true},
      {"\\\\srv\\share", "\\\\srv\\share\\", true},
      {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a\\b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(win::paths_equal(c.a, c.b), c.equal);
  }
}

TEST(WindowsPaths, FileUrl) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"C:\\Users\\a b\\x#1.txt", "file:///C:/Users/a%20b/x%231.txt"},
      {"D:\\", "file:///D:/"},
      {"C:/mixed\\sep", "file:///C:/mixed/sep"},
      {"\\\\?\\C:\\long\\\xE6\x96\x87", "file:///C:/long/%E6%96%87"},
      {"\\\\srv\\share\\x y", "file://srv/share/x%20y"},
      {"\\\\?\\UNC\\srv\\share\\x", "file://srv/share/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(win::file_url(c.in), c.out);
  }
}

TEST(WindowsPaths, Components) {
  // `roots`: how many leading components are lead-ins, drives or the root rather than names.
  struct Case {
    std::string_view in;
    std::vector<std::string_view> out;
    size_t roots;
  };
  // "C:\" gives a drive and a root, so roots is 2, while "C:rel" has only the drive. A share
  // lead-in is one component, with the server and share counted as names. A "." in the middle is
  // dropped, but a leading "." and a ".." are kept.
  const Case cases[] = {
      {"C:\\", {"C:", "\\"}, 2},
      {"C:/Users//a/./b/", {"C:", "\\", "Users", "a", "b"}, 2},
      {"C:rel\\x", {"C:", "rel", "x"}, 1},
      {"\\\\srv/share\\d", {"\\\\", "srv", "share", "d"}, 1},
      {"\\\\?\\C:\\a/b", {"\\\\?\\", "C:", "\\", "a/b"}, 3},
      {"\\\\.\\pipe\\x", {"\\\\.\\", "pipe", "x"}, 1},
      {"/top", {"\\", "top"}, 1},
      {"./a\\..", {".", "a", ".."}, 0},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto parts = win::path_components(c.in);
    EXPECT_EQ(parts, c.out);
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(win::is_root_component(parts[i]), i < c.roots) << parts[i];
  }
}

TEST(WindowsPaths, ExtendedLengthForm) {
  // Names long enough that every path below passes the length from which the form is given.
  const std::wstring a(120, L'a');
  const std::wstring b(120, L'b');
  struct Case {
    std::string_view name;
    std::wstring in;
    std::wstring out;
  };
  // Only drive and share paths get a lead-in. On the way they lose slashes, repeats, "." and a
  // trailing separator, and ".." takes back one name but stops at the drive root or share. Every
  // other kind passes unchanged. With "C:\" as 3 units, a name of EXTENDED_LENGTH_FROM - 3 makes
  // the total exactly EXTENDED_LENGTH_FROM, which converts; one unit fewer stays plain.
  const Case cases[] = {
      {"drive", L"C:\\" + a + L"\\" + b, L"\\\\?\\C:\\" + a + L"\\" + b},
      {"forward slashes, repeats and dots", L"c:/" + a + L"//./" + b + L"/",
       L"\\\\?\\c:\\" + a + L"\\" + b},
      {"dot-dot takes the name before back", L"C:\\" + a + L"\\x\\..\\" + b,
       L"\\\\?\\C:\\" + a + L"\\" + b},
      {"dot-dot never leaves the root", L"C:\\..\\..\\" + a + L"\\" + b,
       L"\\\\?\\C:\\" + a + L"\\" + b},
      {"share", L"\\\\srv\\share\\" + a + L"\\" + b, L"\\\\?\\UNC\\srv\\share\\" + a + L"\\" + b},
      {"share in forward slashes, dot-dot stops at the share",
       L"//srv/share/../" + a + L"/" + b, L"\\\\?\\UNC\\srv\\share\\" + a + L"\\" + b},
      {"already verbatim", L"\\\\?\\C:\\" + a + L"/./" + b, L"\\\\?\\C:\\" + a + L"/./" + b},
      {"device", L"\\\\.\\" + a + L"\\" + b, L"\\\\.\\" + a + L"\\" + b},
      {"relative", a + L"\\" + b, a + L"\\" + b},
      {"rooted without a drive", L"\\" + a + L"\\" + b, L"\\" + a + L"\\" + b},
      {"drive-relative", L"C:" + a + L"\\" + b, L"C:" + a + L"\\" + b},
      {"share without a share name", L"\\\\srv" + a + b, L"\\\\srv" + a + b},
      {"short paths stay plain", L"C:/x/../y", L"C:/x/../y"},
      {"one short of the length", L"C:\\" + std::wstring(win::EXTENDED_LENGTH_FROM - 4, L'n'),
       L"C:\\" + std::wstring(win::EXTENDED_LENGTH_FROM - 4, L'n')},
      {"at the length", L"C:\\" + std::wstring(win::EXTENDED_LENGTH_FROM - 3, L'n'),
       L"\\\\?\\C:\\" + std::wstring(win::EXTENDED_LENGTH_FROM - 3, L'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::extended_length_form(c.in), c.out);
  }
}

TEST(Paths, EqualityOnThisPlatform) {
  struct Case {
    std::string_view a, b;
    bool equal_on_linux, equal_on_windows;
  };
  // A backslash is a separator only on Windows, so "/a\b" matches "/a/b" there alone. A relative
  // path never equals an absolute one, and "./a" differs from "a".
  const Case cases[] = {
      {"/a/b.txt", "/a//b.txt", true, true}, {"/a/b/", "/a/b", true, true},
      {"/a/./b", "/a/b", true, true},        {"/a/B", "/a/b", false, false},
      {"a/b", "/a/b", false, false},         {"./a", "a", false, false},
      {"/a\\b", "/a/b", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
#ifdef _WIN32
    const bool equal = c.equal_on_windows;
#else
    const bool equal = c.equal_on_linux;
#endif
    EXPECT_EQ(paths_equal(path_from_utf8(c.a), path_from_utf8(c.b)), equal);
  }
}

TEST(Paths, DisplayNameAndNormalizeOnThisPlatform) {
  struct Case {
    std::string_view in, on_linux, on_windows;
  };
  // The last name is read past a trailing separator, and a root's name is the root itself. Only
  // Windows gives "d:" its backslash.
  const Case shown[] = {
      {"/home/u/x", "/home/u/x", "\\home\\u\\x"},
      // A Windows path takes a lone byte as U+FFFD; a Linux path keeps it, shown by its value.
      {"/tmp/bad\xff", "/tmp/bad<0xFF>", "\\tmp\\bad\xEF\xBF\xBD"},
  };
  const Case roots[] = {{"  /srv/data \n", "/srv/data", "/srv/data"}, {"d:", "d:", "d:\\"}};
  const Case names[] = {{"/home/u/docs", "docs", "docs"}, {"/home/u/docs/", "docs", "docs"}, {"/", "/", "\\"}};
#ifdef _WIN32
  auto expected = [](const Case& c) { return c.on_windows; };
#else
  auto expected = [](const Case& c) { return c.on_linux; };
#endif
  for (const auto& c : shown) EXPECT_EQ(display_path(path_from_utf8(c.in)), expected(c)) << c.in;
  for (const auto& c : roots) EXPECT_EQ(normalize_root_path(c.in), expected(c)) << c.in;
  for (const auto& c : names) EXPECT_EQ(path_name(path_from_utf8(c.in)), expected(c)) << c.in;
}

TEST(Utf8, LossyConversionReplacesEachBadByte) {
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate encoded as UTF-8
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  // Long ASCII runs are checked eight bytes at a time: faults just past, across and at the end
  // of those words.
  EXPECT_TRUE(is_valid_utf8("abcdefghijklmnop"));
  EXPECT_TRUE(is_valid_utf8("abcdefg\xC3\xA9xyz"));
  EXPECT_FALSE(is_valid_utf8("abcdefgh\xFF"));
  // The literal is split because a hex escape would otherwise take the following letters as more
  // hex digits.
  EXPECT_FALSE(is_valid_utf8("abcdefg\xC3" "abcdefgh"));
  EXPECT_FALSE(is_valid_utf8("abcdefghijklmno\xC3"));
  // Each bad byte gets its own U+FFFD, so two bytes give two replacements.
  EXPECT_EQ(lossy_utf8("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// Items kept by the text of their path list in the order their paths do, and are equal for one
// path spelt with repeated or trailing separators; the name and the folder are read off the
// text.
TEST(ItemPath, OrdersAsPathsAndSpellsOnePathOneWay) {
  // '-' and ' ' sort below '/' as bytes, but path order compares name by name, so "/a/b" comes
  // before "/a-b". The set of items must follow path order, not raw text.
  const std::vector<std::string> texts = {"/b", "/a/b/c", "/a-b", "/a", "/ab", "/a b", "/a/b", "/a/b-c", "/a/bc", "/"};
  std::set<std::filesystem::path> paths;
  std::set<ItemPath> items;
  for (const std::string& t : texts) {
    paths.insert(path_from_utf8(t));
    items.insert(ItemPath(path_from_utf8(t)));
  }
  // The walk below advances item once per path, so the sizes must match first or it would run past
  // the end.
  ASSERT_EQ(items.size(), paths.size());
  auto item = items.begin();
  for (const std::filesystem::path& p : paths) EXPECT_EQ(*item++, p);

  EXPECT_EQ(ItemPath::from_text("/a//b/"), ItemPath::from_text("/a/b"));
  EXPECT_NE(ItemPath::from_text("/a/b"), ItemPath::from_text("/a/bb"));
  EXPECT_EQ(ItemPath::from_text("/").text().size(), 1u) << "a root keeps its separator";
  ItemPath file = ItemPath::from_text("/a/b.txt");
  EXPECT_EQ(file.name(), "b.txt");
  EXPECT_EQ(ItemPath::from_text(std::string(file.folder())), ItemPath::from_text("/a"));
  EXPECT_EQ(ItemPath::from_text(std::string(ItemPath::from_text("/a").folder())), ItemPath::from_text("/"));
  EXPECT_EQ(file.path(), path_from_utf8("/a/b.txt"));
}
