// Paths to and from the program's text, and the path rules of the system the test runs on.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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
  // A surrogate left unpaired keeps its own three bytes (WTF-8) and comes back to the same
  // name, never to its twin with U+FFFD; a pair is its character.
  struct Case {
    std::wstring wide;
    std::string text;
  };
  const Case cases[] = {
      {L"a\xD800" "b", "a\xED\xA0\x80" "b"},
      {L"a\xDC00", "a\xED\xB0\x80"},
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {L"\xD83D\xDE00", EMOJI},
      {L"a\uFFFD", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_from_path(fs::path(c.wide)), c.text);
    EXPECT_EQ(path_from_utf8(c.text).native(), c.wide);
  }
  EXPECT_EQ(display_path(fs::path(L"C:\\s\xD800")), "C:\\s<U+D800>");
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
      {"/srv/bad\xFF", "bad<0xFF>", "/srv/bad<0xFF>"},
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

// Every character that draws as nothing or breaks the line is shown by its code point, each
// where it stands, and so is white space at either end and every byte that is no UTF-8; other
// text, right-to-left letters included, passes unchanged, and so does a joiner or selector that
// does its job.
TEST(ShowHiddenCharacters, EachByItsCodePoint) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string shown;
  };
  const std::string persian = "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645";  // می‌خواهم
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";          // 👨‍👩‍👧
  const std::string rainbow = "\U0001F3F3\uFE0F\u200D\U0001F308";                   // 🏳️‍🌈
  const std::string heart = "\u2764\uFE0F";                                          // ❤️
  const std::string ivs = "\u845B\U000E0100";  // 葛 with an ideographic variation selector
  const std::string scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
  const std::string devanagari = "\u0915\u094D\u200D\u0937";  // क्‍ष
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
      // Controls, line and paragraph separators.
      {"line feed", "nl\nname.txt", "nl<U+000A>name.txt"},
      {"carriage return and tab", "a\rb\tc", "a<U+000D>b<U+0009>c"},
      {"escape, delete, C1 control", "a\x1B" "b\x7F" "c\u0085d", "a<U+001B>b<U+007F>c<U+0085>d"},
      {"line separator", "ls\u2028name.txt", "ls<U+2028>name.txt"},
      {"paragraph separator", "ps\u2029name.txt", "ps<U+2029>name.txt"},
      // Default-ignorable characters, one of each run.
      {"zero width space", "zw\u200Bsp.txt", "zw<U+200B>sp.txt"},
      {"byte order mark", "\uFEFFbom", "<U+FEFF>bom"},
      {"soft hyphen", "soft\u00ADhyphen", "soft<U+00AD>hyphen"},
      {"combining grapheme joiner", "a\u034Fb", "a<U+034F>b"},
      {"hangul fillers", "\u115F\u1160\u3164\uFFA0", "<U+115F><U+1160><U+3164><U+FFA0>"},
      {"khmer inherent vowels", "a\u17B4\u17B5", "a<U+17B4><U+17B5>"},
      {"mongolian selectors", "a\u180B\u180E\u180F", "a<U+180B><U+180E><U+180F>"},
      {"word joiner and invisible operators", "a\u2060\u2064\u206F", "a<U+2060><U+2064><U+206F>"},
      {"unassigned ignorables", "a\uFFF0\U0001BCA0\U0001D173", "a<U+FFF0><U+1BCA0><U+1D173>"},
      {"tag characters alone", "a\U000E0001\U000E0041\U000E0FFF", "a<U+E0001><U+E0041><U+E0FFF>"},
      {"neighbours kept", "\u061B\u061D\u202F\u2027\U0001BCA4\uFFFD", "\u061B\u061D\u202F\u2027\U0001BCA4\uFFFD"},
      {"interlinear annotation marks", "n27\uFFF9x\uFFFC", "n27<U+FFF9>x<U+FFFC>"},
      // Joiners and selectors where they do their job.
      {"persian with a non-joiner", persian, persian},
      {"devanagari with a joiner", devanagari, devanagari},
      {"emoji joined", family, family},
      {"emoji with selector joined", rainbow, rainbow},
      {"emoji with its selector", heart + ".txt", heart + ".txt"},
      {"standardized variant", "\u2229\uFE00", "\u2229\uFE00"},
      {"emoji tag sequence", scotland, scotland},
      // And where they do not.
      {"joiner at the start", "\u200D\U0001F468", "<U+200D>\U0001F468"},
      {"joiner at the end", "\U0001F468\u200D", "\U0001F468<U+200D>"},
      {"non-joiner beside ASCII", "a\u200Cb", "a<U+200C>b"},
      {"non-joiner between emoji", "\U0001F468\u200C\U0001F469", "\U0001F468<U+200C>\U0001F469"},
      {"joiner from arabic to ASCII, its letter joined", "\u0645\u200Da", "\u0645\u200Da"},
      {"joiner between arabic letters that join anyway", "\u0628\u200D\u0628", "\u0628<U+200D>\u0628"},
      {"joiners repeated", "\u0645\u200C\u200C\u062E", "\u0645<U+200C><U+200C>\u062E"},
      {"joiner before a shown character", "\u0645\u200D\u061C\u062E", "\u0645\u200D<U+061C>\u062E"},
      {"selector at the start", "\uFE0Fa", "<U+FE0F>a"},
      {"selector beside ASCII", "a\uFE0F", "a<U+FE0F>"},
      {"selector repeated", heart + "\uFE0F", heart + "<U+FE0F>"},
      {"ideographic selector after a letter", "a\U000E0100", "a<U+E0100>"},
      {"selector after arabic", "\u0645\uFE0F", "\u0645<U+FE0F>"},
      {"ideograph with a selector", ivs, "\u845B<U+E0100>"},
      {"ideograph with a standardized variant's selector", "\u6F22\uFE00", "\u6F22<U+FE00>"},
      {"tag after a letter", "a\U000E0067", "a<U+E0067>"},
      {"literal form kept", "nl<U+000A>name.txt", "nl<U+000A>name.txt"},
      // Bytes that are no UTF-8, each by its value; a surrogate a Windows name holds unpaired.
      {"bytes that are no UTF-8", "bad\xFF\xFE.txt", "bad<0xFF><0xFE>.txt"},
      {"a cut sequence", "a\xE2\x80\xFF\xE2\x80", "a<0xE2><0x80><0xFF><0xE2><0x80>"},
      {"overlong and beyond U+10FFFF", "\xC0\xAF\xF4\x90\x80\x80", "<0xC0><0xAF><0xF4><0x90><0x80><0x80>"},
      {"invalid bytes before a control", "\xFF\u202Eb\n", "<0xFF><U+202E>b<U+000A>"},
      {"invalid bytes around a joiner", "\xFF\u200D\xFF", "<0xFF><U+200D><0xFF>"},
      {"unpaired surrogates", "s\xED\xA0\x80x\xED\xBF\xBF", "s<U+D800>x<U+DFFF>"},
      {"replacement character kept", "bad\uFFFD.txt", "bad\uFFFD.txt"},
      // White space at either end, every kind of it; inside the name it stays.
      {"spaces at both ends", "  n30.txt ", "<U+0020><U+0020>n30.txt<U+0020>"},
      {"other white space at the ends", "\u3000a\u00A0\u2003", "<U+3000>a<U+00A0><U+2003>"},
      {"white space only", " \u202F", "<U+0020><U+202F>"},
      {"white space inside", "a b\u00A0c.txt", "a b\u00A0c.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show_hidden_characters(c.text), c.shown);
    EXPECT_EQ(holds_hidden_character(c.text), c.shown != c.text);
    EXPECT_EQ(show_hidden_characters(c.shown), c.shown) << "the shown form shows as it is";
#ifdef _WIN32
    const bool reads_back = is_valid_utf8(c.text);  // a Windows name holds no lone byte
#else
    const bool reads_back = true;
#endif
    if (reads_back && c.text.find("<U+") == std::string::npos) {
      EXPECT_EQ(restore_hidden_characters(c.shown), c.text);
    }
    // A name shown in a line stays on it and inside its isolate.
    std::string isolated = isolate_name(c.text);
    EXPECT_EQ(isolated, "\u2068" + c.shown + "\u2069");
  }
  // Each run of hidden characters at its first and last code point is shown, and its neighbours
  // outside the run are not.
  const char32_t first_and_last[] = {0x0001, 0x001F, 0x007F, 0x009F, 0x00AD, 0x034F, 0x061C, 0x115F, 0x1160,
                                     0x17B4, 0x17B5, 0x180B, 0x180F, 0x200B, 0x200F, 0x2028, 0x202E, 0x2060,
                                     0x206F, 0x3164, 0xFE00, 0xFE0F, 0xFEFF, 0xFFA0, 0xFFF0, 0xFFFC, 0x1BCA0,
                                     0x1BCA3, 0x1D173, 0x1D17A, 0xE0000, 0xE0FFF};
  for (char32_t cp : first_and_last) {
    std::string text = "x";
    append_utf8(text, cp);
    text += "x";
    const std::string shown = fmt::format("x<U+{:04X}>x", static_cast<uint32_t>(cp));
    SCOPED_TRACE(shown);
    EXPECT_EQ(show_hidden_characters(text), shown);
    EXPECT_TRUE(holds_hidden_character(text));
    EXPECT_EQ(restore_hidden_characters(shown), text);
  }
  const char32_t neighbours[] = {0x0020, 0x007E, 0x00A0, 0x00AC, 0x00AE, 0x034E, 0x0350, 0x061B, 0x061D, 0x115E,
                                 0x1161, 0x17B3, 0x17B6, 0x180A, 0x1810, 0x200A, 0x2027, 0x202F, 0x205F, 0x2070,
                                 0x3163, 0x3165, 0xFDFF, 0xFE10, 0xFEFE, 0xFF9F, 0xFFA1, 0xFFEF, 0xFFFD, 0x1BC9F,
                                 0x1BCA4, 0x1D172, 0x1D17B, 0xDFFFF, 0xE1000};
  for (char32_t cp : neighbours) {
    std::string text = "x";
    append_utf8(text, cp);
    text += "x";
    SCOPED_TRACE(fmt::format("U+{:04X}", static_cast<uint32_t>(cp)));
    EXPECT_EQ(show_hidden_characters(text), text);
    EXPECT_FALSE(holds_hidden_character(text));
    // White space is shown at an end of a name, so its form reads back; other forms stay text.
    const std::string form = fmt::format("<U+{:04X}>", static_cast<uint32_t>(cp));
    EXPECT_EQ(restore_hidden_characters(form), is_white_space(cp) ? text.substr(1, text.size() - 2) : form);
  }
  // A line keeps the isolates its names were put in and its own text; any other direction
  // control is shown.
  std::string line = "x: " + isolate_name("a\u202Eb\nc") + " \u202E(os error 17)\tmore";
  EXPECT_EQ(visible_direction_controls_in_line(line), "x: \u2068a<U+202E>b<U+000A>c\u2069 <U+202E>(os error 17)\tmore");
  // Only the forms the showing writes turn back: upper-case, four digits or five above U+FFFF,
  // a character that is shown; never U+0000, which no name can hold.
  EXPECT_EQ(restore_hidden_characters("<U+0041><U+202e><U+202E<U+2027><U+00000A><U+E0001><U+0E0001>"),
            "<U+0041><U+202e><U+202E<U+2027><U+00000A>\U000E0001<U+0E0001>");
  EXPECT_EQ(restore_hidden_characters("<0xff><0x7F><0x0FF><0xFF"), "<0xff><0x7F><0x0FF><0xFF");
  EXPECT_EQ(restore_hidden_characters("a<U+0000>b<U+000A>"), "a<U+0000>b\n");
}

// Names that differ only in bytes that are no UTF-8, in a surrogate, in white space at an end or
// in a replacement character each read as their own, as shown and as text; a path shows each
// of its names so.
TEST(ShowHiddenCharacters, TwinNamesReadApart) {
  const std::string twins[] = {"bad\xFF\xFE.txt", "bad\xFE\xFF.txt", "bad\uFFFD\uFFFD.txt", "bad\xFF\xFF.txt",
                               "s\xED\xA0\x80.txt",  "s\uFFFD.txt",      "s\xED\xB0\x80.txt", "n30.txt ",
                               "n30.txt",            " n30.txt",         "n30.txt\u00A0"};
  std::set<std::string> shown;
  std::set<std::string> texts;
  for (const std::string& name : twins) {
    shown.insert(show_hidden_characters(name));
    texts.insert(bytes_as_text(name));
    EXPECT_TRUE(is_valid_utf8(bytes_as_text(name))) << bytes_as_text(name);
  }
  EXPECT_EQ(shown.size(), std::size(twins));
  EXPECT_EQ(texts.size(), std::size(twins));
  EXPECT_EQ(bytes_as_text("bad\xFF\xFE.txt"), "bad<0xFF><0xFE>.txt");
  EXPECT_EQ(bytes_as_text("s\xED\xA0\x80\xF0\x9F\x98\x80"), "s<U+D800>\U0001F600");
  EXPECT_EQ(show_hidden_characters(bytes_as_text("bad\xFF.txt")), show_hidden_characters("bad\xFF.txt"));

  EXPECT_EQ(show_path_characters("/t/a /b\xFF/ c\n/"), "/t/a<U+0020>/b<0xFF>/<U+0020>c<U+000A>/");
  EXPECT_EQ(show_path_characters(""), "");
  EXPECT_TRUE(path_holds_hidden_character("/t/a /b"));
  EXPECT_FALSE(path_holds_hidden_character("/t/a b/c"));
  const std::string I = "\u2068", P = "\u2069";
  EXPECT_EQ(isolate_path_names("/t/a /b"), "/" + I + "t" + P + "/" + I + "a<U+0020>" + P + "/" + I + "b" + P);
}

// What an input that showed a stored name visibly gives back: the stored name when untouched;
// else the stored bytes before and after the edit, and the edited middle read back from its
// visible forms, white space typed at either end of it dropped.
TEST(ShowHiddenCharacters, NameFromEditedInput) {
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
      {"spelt-out line feed untouched", "nl<U+000A>name", "nl<U+000A>name", "nl<U+000A>name"},
      // Every character made visible turns back where its form was left.
      {"line feed untouched", "nl<U+000A>name.txt", "nl\nname.txt", "nl\nname.txt"},
      {"line feed kept, name edited", "nl<U+000A>name.md", "nl\nname.txt", "nl\nname.md"},
      {"line feed removed", "nl name.txt", "nl\nname.txt", "nl name.txt"},
      {"tab and zero width space kept", "a<U+0009>b<U+200B>.md", "a\tb\u200B.txt", "a\tb\u200B.md"},
      {"tag character kept", "x<U+E0001>.md", "x\U000E0001.txt", "x\U000E0001.md"},
      {"joined emoji untouched", "\U0001F468\u200D\U0001F469", "\U0001F468\u200D\U0001F469",
       "\U0001F468\u200D\U0001F469"},
      {"persian edited", "\u0645\u06CC\u200C\u062E.md", "\u0645\u06CC\u200C\u062E.txt",
       "\u0645\u06CC\u200C\u062E.md"},
      {"shown joiner kept", "a<U+200D>c", "a\u200Db", "a\u200Dc"},
      // The text around an edit keeps its bytes, whatever the showing made of them.
      {"spelt-out form beside a real joiner", "k<U+000A><U+2060>kZ.txt", "k<U+000A>\u2060k.txt", "k<U+000A>\u2060kZ.txt"},
      {"control at the end", "vt2.txt<U+000B>", "vt.txt\v", "vt2.txt\v"},
      {"control at the start", "<U+000A>b.txt", "\na.txt", "\nb.txt"},
      {"next line at the end", "b2<U+0085>", "b\u0085", "b2\u0085"},
      {"line separator at the start", "<U+2028>ls2", "\u2028ls", "\u2028ls2"},
      {"form edited within", "a<U+200C>", "a\u200B", "a\u200C"},
      {"bytes that are no UTF-8", "bad<0xFF>2<0xFE>.txt", "bad\xFF\xFE.txt", "bad\xFF" "2\xFE.txt"},
      {"a surrogate", "s<U+D800>2", "s\xED\xA0\x80", "s\xED\xA0\x80" "2"},
      {"typed surrogate form", "s<U+DC00>", "s", "s\xED\xB0\x80"},
      {"stored white space at the end", "m31.txt<U+0020>", "n30.txt ", "m31.txt "},
      {"stored white space at the start", "<U+0020>b", " a", " b"},
      // Only white space the user typed at either end of the whole text is dropped.
      {"typed white space at the ends", " \ta.md\u3000", "a.txt", "a.md"},
      {"typed white space after the name", "a.txt  ", "a.txt", "a.txt"},
      {"typed white space inside", "a b.txt", "ab.txt", "a b.txt"},
      {"white space typed as its form", "a<U+0020>", "a", "a "},
      {"typed anew", "x", "abc", "x"},
      {"emptied", "", "abc", ""},
      {"blanked", "   ", "abc", ""},
      {"nothing stored", "d<U+2060>ir", "", "d\u2060ir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_from_visible_input(c.typed, c.stored), c.meant);
  }
#ifndef _WIN32
  EXPECT_EQ(name_from_visible_input("b<0xFF>", ""), "b\xFF") << "a typed byte form where names are bytes";
#else
  EXPECT_EQ(name_from_visible_input("b<0xFF>", ""), "b<0xFF>") << "a Windows name holds no lone byte";
#endif
}

// The path bar and the schedule's new-path box read a path back the same way, each name of it
// shown on its own: the folder shown is the folder opened.
TEST(ShowHiddenCharacters, PathFromEditedInput) {
  struct Case {
    std::string_view name;
    std::string typed, stored, meant;
  };
  const Case cases[] = {
      {"untouched, a line feed at the end", "/t/dir<U+000A>", "/t/dir\n", "/t/dir\n"},
      {"a separator added after a byte", "/t/dbad<0xFF>/", "/t/dbad\xFF", "/t/dbad\xFF/"},
      {"a folder's end white space kept", "/t/a<U+0020>/c", "/t/a /b", "/t/a /c"},
      {"typed with blanks around", "  /t/x ", "/t/a", "/t/x"},
      {"a joiner typed as its form", "d<U+2060>ir", "", "d\u2060ir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_from_visible_input(c.typed, c.stored), c.meant);
  }
}
