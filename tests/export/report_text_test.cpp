// The report's text forms, escaping, times and the five languages' texts.
#include <gtest/gtest.h>

#include "export/report_text.h"
#include "report_fixture.h"

namespace {

// Collects what append_escaped writes into an empty string, so each expectation below compares one
// whole escaped text.
std::string html_escape(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

// Each row checks three forms of one byte change: signed_size writes no minus for a shrink,
// bar_chart_size keeps it, and signed_percentage keeps a shrink's minus even when the figure
// rounds to 0.0.
TEST(ReportText, SignedForms) {
  struct Case {
    std::string_view name;
    int64_t delta;
    double pct;
    std::string size;
    std::string percentage;
    std::string bar;
  };
  // Worked sizes: 1536 bytes is 1.5 KB and shows as "2 KB", with no decimals at that unit;
  // 1610612736 is 1.5 × 2^30 and shows as "1.50 GB"; INT64_MIN is −2^63 bytes, 2^63 / 2^40 = 2^23
  // = 8388608, so its size comes out in full as 8388608.00 TB.
  const Case cases[] = {
      {"growth", 1536, 12.34, "+2 KB", "+12.3%", "+2 KB"},
      {"shrink has no sign before the size", -1610612736, -12.34, "1.50 GB", "-12.3%", "-1.50 GB"},
      {"unchanged", 0, 0.0, "+0 B", "+0.0%", "+0 B"},
      {"tiny shrink keeps the minus of its percentage", -10, -0.04, "10 B", "-0.0%", "-10 B"},
      {"most negative change", INT64_MIN, -100.0, "8388608.00 TB", "-100.0%", "-8388608.00 TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signed_size(c.delta), c.size);
    EXPECT_EQ(signed_percentage(c.delta, c.pct), c.percentage);
    EXPECT_EQ(bar_chart_size(c.delta), c.bar);
  }
}

TEST(ReportText, EscapesMarkupCharactersAndRepairsBytes) {
  // '&' is escaped even where it already starts an entity, so "&lt;" comes out as "&amp;lt;"; the
  // single quote is left as it is.
  EXPECT_EQ(html_escape("a<b>&\"c\"'d"), "a&lt;b&gt;&amp;&quot;c&quot;'d");
  EXPECT_EQ(html_escape("&lt;"), "&amp;lt;");
  EXPECT_EQ(html_escape("caf\xC3\xA9"), "caf\xC3\xA9");
  // A byte that is no UTF-8 is shown by its value, escaped like any other text.
  EXPECT_EQ(html_escape("bad\xFF<"), "bad&lt;0xFF&gt;&lt;");
}

// The cut takes at most the given number of bytes and then backs off to the start of a character,
// so it never leaves part of a multi-byte sequence.
TEST(ReportText, ByteCutEndsOnACharacterBoundary) {
  EXPECT_EQ(utf8_byte_prefix("2024-02-29 18:00", 10), "2024-02-29");
  EXPECT_EQ(utf8_byte_prefix("short", 10), "short");
  // "日" is three bytes: 9 bytes hold three of them, the fourth would be cut.
  EXPECT_EQ(utf8_byte_prefix("日日日日", 10), "日日日");
}

TEST(ReportText, ReportTimeIsLocalTime) {
  SKIP_UNLESS_TZ_SETS_THE_ZONE();
  struct Case {
    std::string_view name;
    const char* tz;
    int64_t secs;
    std::string text;
  };
  // Worked case: 1704040200 is 2023-12-31 16:30 UTC, and the +8 h offset carries it to 2024-01-01
  // 00:30. In "EST5" the epoch is 1969-12-31 19:00 local, a time before 1970, which is shown as
  // "-".
  const Case cases[] = {
      {"epoch", TZ_UTC8, 0, "1970-01-01 08:00"},
      {"after a leap day", TZ_UTC8, 951868800, "2000-03-01 08:00"},
      {"leap day of a year divisible by 400", TZ_UTC8, 951782400, "2000-02-29 08:00"},
      {"leap day 2024", TZ_UTC8, 1709164800, "2024-02-29 08:00"},
      {"2100 is no leap year", TZ_UTC8, 4107456000, "2100-02-28 08:00"},
      {"next day after 2100-02-28", TZ_UTC8, 4107542400, "2100-03-01 08:00"},
      {"new year crossed by the offset", TZ_UTC8, 1704040200, "2024-01-01 00:30"},
      {"winter in a zone with summer time", "CET-1CEST,M3.5.0,M10.5.0/3", 1705320000, "2024-01-15 13:00"},
      {"summer time applied", "CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, "2024-07-01 14:00"},
      {"west of UTC before 1970 locally", "EST5", 0, "-"},
  };
  // The CET rows: 1705320000 is 12:00 UTC in January, shown at +1 h as 13:00; 1719835200 is 12:00
  // UTC in July, shown at +2 h as 14:00 under summer time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(format_report_time(c.secs), c.text);
  }
}

// English uses the singular only for a count of 1, so 0 takes the plural. Korean puts the count
// after the noun, while the other languages put it first.
TEST(ReportText, FileChangeSummaryInEveryLanguage) {
  struct Case {
    Language lang;
    size_t count;
    std::string text;
  };
  const Case cases[] = {
      {Language::English, 1, "📄 1 file change"},
      {Language::English, 2, "📄 2 file changes"},
      {Language::English, 0, "📄 0 file changes"},
      {Language::SimplifiedChinese, 3, "📄 3 个文件变化"},
      {Language::TraditionalChinese, 3, "📄 3 個檔案變化"},
      {Language::Japanese, 3, "📄 3 個のファイル変化"},
      {Language::Korean, 3, "📄 파일 변경 3 개"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(file_change_summary(c.lang, c.count), c.text);
  }
}

// Spot checks that report_texts picks its whole text set by language, one field from each of
// several sets.
TEST(ReportText, TextSetsFollowTheLanguage) {
  EXPECT_EQ(report_texts(Language::Korean).title, "Zorvilane 이력 비교 보고서");
  EXPECT_EQ(report_texts(Language::English).bar_title, "Space Change Ranking");
  EXPECT_EQ(report_texts(Language::SimplifiedChinese).bar_title, "空间变化排行");
  EXPECT_EQ(report_texts(Language::Korean).analysis_summary, "AI 분석");
  EXPECT_EQ(report_texts(Language::TraditionalChinese).card_b_label, "快照 B（舊）");
}

}  // namespace
