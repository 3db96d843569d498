// Paths to and from the program's text, and the path rules of the system the test runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/utf8.h"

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
      {"/srv/invoice\u202Egpj.exe/data",
       "/" + I + "srv" + P + "/" + I + "invoice<U+202E>gpj.exe" + P + "/" + I + "data" + P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isolate_path_names(c.path), c.shown);
  }
  EXPECT_EQ(isolate_name("invoice\u202Egpj.exe"), I + "invoice<U+202E>gpj.exe" + P);
  EXPECT_EQ(isolate_name("a\u2069b\u2068"), I + "a<U+2069>b<U+2068>" + P) << "a name cannot close its isolate";
}

// Every direction control is shown by its code point, each where it stands; other text, right-
// to-left letters and bytes that are not UTF-8 included, passes unchanged.
TEST(VisibleDirectionControls, EachControlByItsCodePoint) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"none", "report.pdf", "report.pdf"},
      {"empty", "", ""},
      {"arabic letter mark", "a\u061Cb", "a<U+061C>b"},
      {"left-to-right mark", "a\u200Eb", "a<U+200E>b"},
      {"right-to-left mark", "a\u200Fb", "a<U+200F>b"},
      {"left-to-right embedding", "a\u202Ab", "a<U+202A>b"},
      {"right-to-left embedding", "a\u202Bb", "a<U+202B>b"},
      {"pop directional formatting", "a\u202Cb", "a<U+202C>b"},
      {"left-to-right override", "a\u202Db", "a<U+202D>b"},
      {"right-to-left override", "invoice_\u202Egpj.exe", "invoice_<U+202E>gpj.exe"},
      {"left-to-right isolate", "a\u2066b", "a<U+2066>b"},
      {"right-to-left isolate", "a\u2067b", "a<U+2067>b"},
      {"first strong isolate", "a\u2068b", "a<U+2068>b"},
      {"pop directional isolate", "a\u2069b", "a<U+2069>b"},
      {"controls at both ends, one after another", "\u202E\u202Cx\u2066\u2069", "<U+202E><U+202C>x<U+2066><U+2069>"},
      {"CJK and Arabic kept", CJK + "\u202E\u0645\u0644\u0641.txt", CJK + "<U+202E>\u0645\u0644\u0641.txt"},
      {"neighbours of the controls kept", "\u061B\u061D\u200D\u2029\u202F\u2065\u206A",
       "\u061B\u061D\u200D\u2029\u202F\u2065\u206A"},
      {"invalid UTF-8 passes", "a\xE2\x80\xFF\xE2\x80", "a\xE2\x80\xFF\xE2\x80"},
      {"invalid bytes before a control", "\xFF\u202Eb", "\xFF<U+202E>b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible_direction_controls(c.text), c.shown);
    EXPECT_EQ(holds_direction_control(c.text), c.shown != c.text);
    if (is_valid_utf8(c.text)) {
      EXPECT_EQ(restore_direction_controls(c.shown), c.text);
    }
  }
  // A line keeps the isolates its names were put in; any other control is shown.
  std::string line = "x: " + isolate_name("a\u202Eb") + " \u202E(os error 17)";
  EXPECT_EQ(visible_direction_controls_in_line(line), "x: \u2068a<U+202E>b\u2069 <U+202E>(os error 17)");
  // Only the forms of the listed controls turn back.
  EXPECT_EQ(restore_direction_controls("<U+0041><U+202e><U+202E<U+202F>"), "<U+0041><U+202e><U+202E<U+202F>");
}

// What an input that showed a stored name visibly gives back: the stored name when untouched;
// else the typed text, a control kept where its visible form was left.
TEST(VisibleDirectionControls, NameFromEditedInput) {
  struct Case {
    std::string_view name;
    std::string typed, stored, meant;
  };
  const std::string rlo = "invoice_\u202Egpj.exe";
  const Case cases[] = {
      {"untouched", "invoice_<U+202E>gpj.exe", rlo, rlo},
      {"control removed", "invoice_gpj.exe", rlo, "invoice_gpj.exe"},
      {"control kept, extension changed", "invoice_<U+202E>gpj.txt", rlo, "invoice_\u202Egpj.txt"},
      {"plain name", "b.txt", "a.txt", "b.txt"},
      // A name that spells a visible form out is never turned into the control.
      {"spelt-out form untouched", "a<U+202E>b", "a<U+202E>b", "a<U+202E>b"},
      {"spelt-out form edited", "a<U+202E>c", "a<U+202E>b", "a<U+202E>c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_from_visible_input(c.typed, c.stored), c.meant);
  }
}
