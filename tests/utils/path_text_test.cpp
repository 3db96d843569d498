// Paths to and from the program's text, and the path rules of the system the test runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

const std::string E_ACUTE = "\xC3\xA9";                // é
const std::string CJK = "\xE6\x96\x87\xE4\xBB\xB6";    // 文件
const std::string EMOJI = "\xF0\x9F\x98\x80";          // outside the BMP: a surrogate pair

}  // namespace

TEST(PathText, TextRoundTripsThroughPaths) {
#ifdef _WIN32
  const std::string texts[] = {"C:\\", "C:\\Users\\caf" + E_ACUTE, "D:\\" + CJK + "\\" + EMOJI + ".txt",
                               "\\\\srv\\share\\" + CJK, "relative\\" + E_ACUTE, ""};
#else
  const std::string texts[] = {"/", "/home/caf" + E_ACUTE, "/srv/" + CJK + "/" + EMOJI + ".txt",
                               "relative/" + E_ACUTE, "/tmp/bad\xFF\xFE" "x", ""};
#endif
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(utf8_from_path(path_from_utf8(text)), text);
  }
}

#ifdef _WIN32
TEST(PathText, WindowsPathsHoldUtf16) {
  EXPECT_EQ(path_from_utf8("caf" + E_ACUTE).native(), L"caf\u00E9");
  EXPECT_EQ(path_from_utf8(EMOJI).native(), L"\U0001F600");
  fs::path file = path_from_utf8("C:\\" + CJK + "\\x.txt");
  EXPECT_EQ(file.parent_path().filename().native(), L"\u6587\u4EF6");
  fs::path root = path_from_utf8("C:\\");
  EXPECT_EQ(root.root_name().native(), L"C:");
  EXPECT_TRUE(root.has_root_directory());
  EXPECT_FALSE(root.has_filename());
  // An invalid byte becomes one replacement character and does not swallow what follows.
  EXPECT_EQ(path_from_utf8("a\xFF" "b").native(), L"a\uFFFDb");
  EXPECT_EQ(utf8_from_path(fs::path(L"a\xD800" "b")), "a\xEF\xBF\xBD" "b");
}
#else
TEST(PathText, LinuxPathsKeepTheirBytes) {
  const std::string bad = "/tmp/bad\xFF\xC3";
  EXPECT_EQ(path_from_utf8(bad).native(), bad);
  EXPECT_EQ(utf8_from_path(fs::path(bad)), bad);
}
#endif

TEST(PathText, NamesJoinShowAndCompareOnThisSystem) {
  struct Case {
    std::string_view text, name, shown;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\", "C:\\", "C:\\"},
      {"C:/Users/" "caf\xC3\xA9" "/", "caf\xC3\xA9", "C:\\Users\\caf\xC3\xA9\\"},
      {"\\\\?\\D:\\data\\\xE6\x96\x87", "\xE6\x96\x87", "D:\\data\\\xE6\x96\x87"},
      {"\\\\srv\\share", "share", "\\\\srv\\share"},
  };
#else
  const Case cases[] = {
      {"/", "/", "/"},
      {"/home/caf\xC3\xA9/", "caf\xC3\xA9", "/home/caf\xC3\xA9/"},
      {"/srv/bad\xFF", "bad\xEF\xBF\xBD", "/srv/bad\xEF\xBF\xBD"},
      {"C:\\data", "C:\\data", "C:\\data"},  // a backslash is part of a name here
  };
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fs::path p = path_from_utf8(c.text);
    EXPECT_EQ(path_name(p), c.name);
    EXPECT_EQ(display_path(p), c.shown);
  }

  std::string joined;
  append_path_component(joined, "a");
  append_path_component(joined, "b");
  EXPECT_EQ(joined, std::string("a") + PATH_SEPARATOR + "b");
#ifdef _WIN32
  std::string root = "C:\\";
  append_path_component(root, CJK);
  EXPECT_EQ(root, "C:\\" + CJK);
  EXPECT_TRUE(paths_equal(path_from_utf8("C:/a/" + CJK), path_from_utf8("C:\\a\\" + CJK + "\\")));
  EXPECT_TRUE(path_is_within(path_from_utf8("C:\\a\\b"), path_from_utf8("C:/a")));
  EXPECT_FALSE(path_is_within(path_from_utf8("C:\\ab"), path_from_utf8("C:\\a")));
  EXPECT_FALSE(path_is_within(path_from_utf8("D:\\a"), path_from_utf8("C:\\")));
  EXPECT_EQ(normalize_root_path(" d: "), "d:\\");
#else
  std::string root = "/";
  append_path_component(root, CJK);
  EXPECT_EQ(root, "/" + CJK);
  EXPECT_TRUE(path_is_within(path_from_utf8("/a/b"), path_from_utf8("/a")));
  EXPECT_FALSE(path_is_within(path_from_utf8("/ab"), path_from_utf8("/a")));
  EXPECT_FALSE(paths_equal(path_from_utf8("/a\\b"), path_from_utf8("/a/b")));
#endif
}

// Each name of a shown path sits in its own isolate; the separators and empty parts stay
// outside, so that an override in one name reaches neither the separators nor the names after.
TEST(IsolatePathNames, EachNameInItsOwnIsolate) {
  const std::string I = "\u2068", P = "\u2069";
  struct Case {
    std::string_view path;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"/", "/"},
      {"/home/a", "/" + I + "home" + P + "/" + I + "a" + P},
      {"C:\\Users\\x", I + "C:" + P + "\\" + I + "Users" + P + "\\" + I + "x" + P},
      {"a//b/", I + "a" + P + "//" + I + "b" + P + "/"},
      {"/srv/invoice\u202Egpj.exe/data", "/" + I + "srv" + P + "/" + I + "invoice\u202Egpj.exe" + P + "/" + I + "data" + P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isolate_path_names(c.path), c.shown);
  }
  EXPECT_EQ(isolate_name("invoice\u202Egpj.exe"), I + "invoice\u202Egpj.exe" + P);
}
