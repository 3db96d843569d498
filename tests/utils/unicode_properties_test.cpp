// Which characters that draw as nothing keep their job, checked against Unicode's own files.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "utils/text.h"
#include "utils/unicode_properties.h"
#include "utils/utf8.h"

namespace {

std::string utf8(std::u32string_view points) {
  std::string out;
  for (char32_t cp : points) append_utf8(out, cp);
  return out;
}

// `points` as show_hidden_characters writes it when the code points at `shown` are made visible.
std::string with_shown(std::u32string_view points, std::vector<size_t> shown) {
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    if (std::find(shown.begin(), shown.end(), i) != shown.end()) {
      out += fmt::format("<U+{:04X}>", static_cast<uint32_t>(points[i]));
    } else {
      append_utf8(out, points[i]);
    }
  }
  return out;
}

// One data line of a Unicode file: its code points (a sequence, or the first of a range) and
// its fields after the first.
struct DataLine {
  std::u32string points;
  std::vector<std::string> fields;
};

std::vector<DataLine> data_lines(std::string_view file) {
  std::ifstream in(std::string(ZORVILANE_UCD_DIR) + "/" + std::string(file));
  EXPECT_TRUE(in) << file;
  std::vector<DataLine> out;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    if (line.find(';') == std::string::npos) continue;
    DataLine d;
    std::string first = line.substr(0, line.find(';'));
    if (first.find("..") != std::string::npos) first = first.substr(0, first.find(".."));
    for (size_t at = 0; at < first.size();) {
      size_t used = 0;
      d.points.push_back(static_cast<char32_t>(std::stoul(first.substr(at), &used, 16)));
      at += used;
      while (at < first.size() && first[at] == ' ') ++at;
    }
    for (size_t at = line.find(';'); at != std::string::npos;) {
      size_t next = line.find(';', at + 1);
      std::string field = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      field.erase(0, field.find_first_not_of(' '));
      field.erase(field.find_last_not_of(' ') + 1);
      d.fields.push_back(field);
      at = next;
    }
    out.push_back(std::move(d));
  }
  return out;
}

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D, BEH = 0x0628, ALEF = 0x0627;

}  // namespace

// Pairs that read alike: the first of each is shown with the character that does nothing in it,
// so that it never draws as its plain twin; sequences Unicode defines draw as they are.
TEST(UnicodeSequences, JoinersSelectorsAndTagsThatDoNothingAreShown) {
  struct Case {
    std::string_view name;
    std::u32string text;
    std::vector<size_t> shown;
  };
  const std::u32string hidden = U"\U000E0068\U000E0069\U000E0064\U000E0064\U000E0065\U000E006E";
  const Case cases[] = {
      // Nothing joins or parts here.
      {"joiner between letters that join anyway", U"\u0628\u200D\u0628", {1}},
      {"non-joiner after alef, which never joins forward", U"\u0627\u200C\u0628", {1}},
      {"non-joiner between Arabic-Indic digits", U"\u0661\u200C\u0662", {1}},
      {"non-joiner between Devanagari letters, no virama", U"\u0915\u200C\u0916", {1}},
      {"joiner between Devanagari letters, no virama", U"\u0915\u200D\u0916", {1}},
      {"emoji presentation selector on an emoji without that sequence", U"\U0001F600\uFE0F", {1}},
      {"joiner between emoji that make no sequence", U"\U0001F600\u200D\U0001F600", {1}},
      {"selector after an ideograph", U"\u6F22\uFE00", {1}},
      {"ideographic variation selector", U"\u6F22\U000E0100", {1}},
      {"ideographic variation selector after 葛", U"\u845B\U000E0100", {1}},
      {"tags after an emoji that is no flag", U"x\U0001F600" + hidden + U".txt", {2, 3, 4, 5, 6, 7}},
      {"a flag tag sequence that is not RGI", U"\U0001F3F4" + hidden + U"\U000E007F", {1, 2, 3, 4, 5, 6, 7}},
      {"tags of a flag without its end", U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074",
       {1, 2, 3, 4, 5}},
      {"interlinear annotation and object marks", U"n27\uFFF9x\uFFFA\uFFFB\uFFFC", {3, 5, 6, 7}},
      {"a family with a joiner too many", U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D", {5}},
      {"a selector after a joiner", U"\u0915\u094D\u200D\uFE0F", {3}},
      {"joiners repeated", U"\u0645\u200C\u200C\u062E", {1, 2}},
      // Sequences Unicode defines.
      {"a ZWJ sequence", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", {}},
      {"a ZWJ sequence with a selector", U"\U0001F3F3\uFE0F\u200D\U0001F308", {}},
      {"an emoji variation sequence", U"\u2764\uFE0F.txt", {}},
      {"a text variation sequence", U"\u2764\uFE0E", {}},
      {"a keycap", U"#\uFE0F\u20E3", {}},
      {"a flag tag sequence", U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", {}},
      {"a standardized variant", U"\u2229\uFE00", {}},
      {"a Mongolian free variation selector", U"\u1820\u180B", {}},
      {"joiner after a virama", U"\u0915\u094D\u200D\u0937", {}},
      {"non-joiner after a virama", U"\u0915\u094D\u200C\u0937", {}},
      {"non-joiner between letters that would join", U"\u0645\u06CC\u200C\u062E\u0648", {}},
      {"non-joiner with a mark between", U"\u0628\u064E\u200C\u0628", {}},
      {"joiner after a letter that would join no further", U"\u0628\u200D.txt", {}},
      {"joiner before a letter after alef", U"\u0627\u200D\u0628", {}},
      {"joiner from Arabic before a shown character", U"\u0645\u200D\u061C\u062E", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = utf8(c.text);
    const std::string shown = with_shown(c.text, c.shown);
    EXPECT_EQ(show_hidden_characters(text), shown);
    EXPECT_EQ(holds_hidden_character(text), !c.shown.empty());
    EXPECT_EQ(restore_hidden_characters(shown), text);
  }
}

// Every RGI emoji sequence that holds a joiner, a selector or tags draws whole; a flag cut short
// shows its tags, and a joiner after a whole sequence is shown.
TEST(UnicodeSequences, EveryRgiSequenceOfUnicodesFiles) {
  size_t checked = 0;
  for (std::string_view file : {"emoji/emoji-zwj-sequences.txt", "emoji/emoji-sequences.txt"}) {
    for (const DataLine& line : data_lines(file)) {
      if (line.points.size() < 2) continue;
      SCOPED_TRACE(line.fields.back());
      const std::string text = utf8(line.points);
      EXPECT_EQ(show_hidden_characters(text), text);
      ++checked;
      if (line.points.back() == 0xE007F) {
        // A flag without its cancel tag shows every tag.
        std::u32string cut = line.points.substr(0, line.points.size() - 1);
        std::vector<size_t> tags;
        for (size_t i = 1; i < cut.size(); ++i) tags.push_back(i);
        EXPECT_EQ(show_hidden_characters(utf8(cut)), with_shown(cut, tags));
      }
      if (line.points.find(ZWJ) != std::u32string::npos) {
        // A joiner after a whole sequence joins it to nothing.
        std::u32string longer = line.points + U"\u200D";
        EXPECT_EQ(show_hidden_characters(utf8(longer)), with_shown(longer, {line.points.size()}));
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

// Selectors after the characters Unicode's variation files name keep their job; after a CJK
// ideograph (the compatibility ideographs' variants) and after a letter without such a sequence
// they are shown.
TEST(UnicodeSequences, VariationSequencesOfUnicodesFiles) {
  size_t kept = 0;
  for (std::string_view file : {"emoji/emoji-variation-sequences.txt", "StandardizedVariants.txt"}) {
    for (const DataLine& line : data_lines(file)) {
      ASSERT_EQ(line.points.size(), 2u);
      const std::string text = utf8(line.points);
      SCOPED_TRACE(text);
      bool ideograph = line.fields[0].starts_with("CJK COMPATIBILITY IDEOGRAPH");
      EXPECT_EQ(show_hidden_characters(text), ideograph ? with_shown(line.points, {1}) : text);
      kept += ideograph ? 0 : 1;
    }
  }
  EXPECT_GT(kept, 500u);
  EXPECT_EQ(show_hidden_characters("a\uFE0F"), "a<U+FE0F>");
  EXPECT_EQ(show_hidden_characters("\U0001F600\uFE0E"), "\U0001F600<U+FE0E>");
}

// Joiners between the letters of the cursive scripts, by the joining type of each letter in
// ArabicShaping.txt, and after each virama of IndicSyllabicCategory.txt.
TEST(UnicodeSequences, JoinersByJoiningTypeAndAfterEachVirama) {
  size_t letters = 0;
  for (const DataLine& line : data_lines("ArabicShaping.txt")) {
    const char32_t x = line.points[0];
    const std::string type = line.fields[1];
    SCOPED_TRACE(fmt::format("U+{:04X} {}", static_cast<uint32_t>(x), type));
    // White space (U+202F) at an end of a name is shown whatever joins beside it.
    if (type == "T" || type == "C" || unicode::draws_as_nothing(x) || is_white_space(x)) continue;
    bool forward = type == "D" || type == "L";
    bool backward = type == "D" || type == "R";
    // x, a non-joiner, then a dual-joining letter: the non-joiner parts them only when x joins on.
    std::u32string parted = {x, ZWNJ, BEH};
    EXPECT_EQ(show_hidden_characters(utf8(parted)), with_shown(parted, forward ? std::vector<size_t>{} : std::vector<size_t>{1}));
    // A dual-joining letter, a joiner, then x: the joiner does something only when x would not
    // join back; after alef, which never joins on, only when x joins back.
    std::u32string joined = {BEH, ZWJ, x};
    EXPECT_EQ(show_hidden_characters(utf8(joined)), with_shown(joined, backward ? std::vector<size_t>{1} : std::vector<size_t>{}));
    std::u32string after_alef = {ALEF, ZWJ, x};
    EXPECT_EQ(show_hidden_characters(utf8(after_alef)),
              with_shown(after_alef, backward ? std::vector<size_t>{} : std::vector<size_t>{1}));
    ++letters;
  }
  EXPECT_GT(letters, 500u);
  size_t viramas = 0;
  for (const DataLine& line : data_lines("IndicSyllabicCategory.txt")) {
    if (line.fields[0] != "Virama") continue;
    for (char32_t joiner : {ZWNJ, ZWJ}) {
      std::u32string text = {0x0915, line.points[0], joiner, 0x0937};
      EXPECT_EQ(show_hidden_characters(utf8(text)), utf8(text)) << fmt::format("U+{:04X}", static_cast<uint32_t>(line.points[0]));
      std::u32string without = {0x0915, joiner, 0x0937};
      EXPECT_EQ(show_hidden_characters(utf8(without)), with_shown(without, {1}));
    }
    ++viramas;
  }
  EXPECT_GT(viramas, 20u);
}

// Letters by the Alphabetic property of DerivedCoreProperties.txt, not by script.
TEST(UnicodeSequences, AlphabeticByUnicodesFile) {
  size_t ranges = 0;
  for (const DataLine& line : data_lines("DerivedCoreProperties.txt")) {
    if (line.fields[0] != "Alphabetic") continue;
    EXPECT_TRUE(unicode::is_alphabetic(line.points[0])) << static_cast<uint32_t>(line.points[0]);
    ++ranges;
  }
  EXPECT_GT(ranges, 500u);
  for (char32_t cp : {U'\u1EBF', U'\u1EC7', U'\u03B1', U'\u6F22', U'\U00020000'}) {
    EXPECT_TRUE(unicode::is_alphabetic(cp)) << static_cast<uint32_t>(cp);
  }
  for (char32_t cp : {U'1', U'(', U'\u0375', U'\u037E', U'\u0384', U'\u0387', U'\u03F6', U'\u3001'}) {
    EXPECT_FALSE(unicode::is_alphabetic(cp)) << static_cast<uint32_t>(cp);
  }
}
