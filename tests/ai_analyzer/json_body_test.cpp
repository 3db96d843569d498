// The request bodies: escaping, numbers and the members each endpoint gets.
#include <gtest/gtest.h>

#include <limits>

#include "ai_analyzer/json_writer.h"

namespace {

// Only the quote, the backslash and the control bytes below 0x20 are escaped, and the text comes
// back wrapped in quotes; the other cases show that DEL, the slash and multi-byte UTF-8 pass
// through byte for byte.
TEST(JsonBody, StringEscaping) {
  struct Case {
    std::string_view name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls as lower-case \\u00xx", std::string("\x00\x01\x1b\x1f", 4),
       R"("\u0000\u0001\u001b\u001f")"},
      {"DEL, slash and non-ASCII stay raw", "\x7f/中文 日本語 한국어 😀",
       "\"\x7f/中文 日本語 한국어 😀\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(append_json_string(out, c.in));
    EXPECT_EQ(out, c.out);
  }
  // The lead byte 0xC3 with nothing after it is a cut-off UTF-8 sequence, so the append fails and
  // leaves `out` as "x", with no half-written string after it.
  std::string out = "x";
  EXPECT_FALSE(append_json_string(out, "bad \xc3"));
  EXPECT_EQ(out, "x");
}

TEST(JsonBody, DoublesAreShortestWithFractionOrExponent) {
  struct Case {
    double in;
    std::string_view out;
  };
  // The cases mark where the form switches: plain decimals up to 1e15 and down to 0.00001, an
  // exponent from 1e16 and from 1e-6, and ".0" added to whole numbers so they still read as
  // doubles.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12.5, "12.5"},
      {-3.0, "-3.0"},
      {100.0, "100.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {-2.5e-7, "-2.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(format_json_double(c.in), c.out);
    // Parsing the text back must give the same double, so the shortest digits are still enough;
    // -0.0 == 0.0, so only the text comparison above checks that sign.
    EXPECT_EQ(std::stod(format_json_double(c.in)), c.in);
  }
}

TEST(JsonBody, DiffBodyNumbersAndOptionalMember) {
  AnalyzeDiffRequest r;
  r.lang = Language::TraditionalChinese;
  r.full_path = "C:\\資料\tx";
  r.delta = std::numeric_limits<int64_t>::min();
  r.new_size = std::numeric_limits<uint64_t>::max();
  // JSON has no infinity, so either one is written as null; the integer extremes come out in full
  // decimal digits, and members left unset give 0, an empty array and an empty string.
  for (double pct :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    r.delta_pct = pct;
    auto body = write_analyze_diff_body(r);
    ASSERT_TRUE(body);
    EXPECT_EQ(
        *body,
        "{\"lang\":\"zh-Hant\",\"full_path\":\"C:\\\\資料\\tx\",\"snap_a_ts\":0,\"snap_b_ts\":0,"
        "\"old_size\":0,\"new_size\":18446744073709551615,\"delta\":-9223372036854775808,"
        "\"delta_pct\":null,\"top_children\":[],\"machine_id\":\"\"}");
  }
  // Zero is a real percentage, so it is written as 0.0, not null.
  r.delta_pct = 0.0;
  EXPECT_NE(write_analyze_diff_body(r)->find("\"delta_pct\":0.0,"), std::string::npos);
}

TEST(JsonBody, TextThatIsNotUtf8FailsTheWrite) {
  AnalyzeRequest folder;
  folder.top_children = {{"ok", 1, true}, {"bad\xff", 2, false}};
  auto body = write_analyze_body(folder);
  ASSERT_FALSE(body);
  // The error names the member whose text failed, here the second child's name ending in byte
  // 0xFF.
  EXPECT_EQ(body.error(), "invalid UTF-8 in the text of \"top_children\"");

  AnalyzeDiffRequest diff;
  // An overlong two-byte sequence is refused as well, not only a stray byte.
  diff.full_path = "\xc0\xaf";
  EXPECT_FALSE(write_analyze_diff_body(diff));
}

TEST(JsonBody, LanguagesGiveTheirCodes) {
  const std::pair<Language, std::string_view> cases[] = {{Language::English, "en"},
                                                         {Language::SimplifiedChinese, "zh"},
                                                         {Language::TraditionalChinese, "zh-Hant"},
                                                         {Language::Japanese, "ja"},
                                                         {Language::Korean, "ko"}};
  // Whatever the language, its code is the first member and "os" is the second.
  for (auto [lang, code] : cases) {
    AnalyzeRequest r;
    r.lang = lang;
    EXPECT_TRUE(write_analyze_body(r)->starts_with("{\"lang\":\"" + std::string(code) +
                                                   "\",\"os\":\"windows\","));
  }
}

}  // namespace
