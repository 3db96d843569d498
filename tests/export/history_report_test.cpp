// The whole report page: the expected file of a small comparison and the page's variants.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/history_report.h"
#include "report_fixture.h"
#include "utils/atomic_file.h"

namespace {

const std::filesystem::path EXPECTED_PAGE = std::filesystem::path(ZORVILANE_TEST_DATA) / "expected_report.html";
constexpr int64_t GENERATED_AT = 1709215200;  // 2024-02-29 22:00 at UTC+8

TEST(HistoryReport, MatchesTheExpectedPage) {
  SKIP_UNLESS_TZ_SETS_THE_ZONE();
  ScopedTimeZone tz(TZ_UTC8);
  std::string page = build_history_report(sample_request(), GENERATED_AT);
  // ZORVILANE_UPDATE_EXPECTED=1 rewrites the file after a deliberate change; review its diff.
  if (std::getenv("ZORVILANE_UPDATE_EXPECTED") != nullptr) {
    ASSERT_TRUE(write_file_atomic(EXPECTED_PAGE, page));
  }
  auto expected = read_whole_file(EXPECTED_PAGE);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(page, *expected);
}

TEST(HistoryReport, PageVariants) {
  SKIP_UNLESS_TZ_SETS_THE_ZONE();
  ScopedTimeZone tz(TZ_UTC8);
  struct Case {
    std::string_view name;
    void (*change)(ReportRequest&);
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"one trend pair: no chart, the heading counts every pair",
       [](ReportRequest& r) { r.trend.resize(1); },
       {"<h2>📈 Disk Usage Trend (1 snapshots)</h2>\n<p class=\"no-chart\">(Not enough history to render chart)</p>\n"},
       {"<div class=\"chart-legend\">"}},
      {"two pairs, one of unknown size: no chart",
       [](ReportRequest& r) { r.trend = {{"a", 10}, {"b", 0}}; },
       {"(2 snapshots)", "no-chart"},
       {"<polyline"}},
      {"no changed folder",
       [](ReportRequest& r) {
         for (auto& d : r.comparison.dir_changes) d.delta = 0;
       },
       {"<h2>📁 Directory Changes (0 directories changed)</h2>\n<p class=\"empty\">No directory changes</p>\n</section>\n"},
       {"bar-section", "<details"}},
      {"changes only below the top level: a tree but no bars",
       [](ReportRequest& r) { r.comparison.dir_changes = {dir_row("a\\b", "b", 1, 2)}; },
       {"(1 directories changed)", "<span class=\"dn\">b</span>"},
       {"bar-section"}},
      {"a shrinking root",
       [](ReportRequest& r) {
         r.comparison.total_delta = -1610612736;
         r.comparison.total_delta_pct = -12.34;
       },
       {"<div class=\"card shrank\"><div class=\"card-label\">Total Delta</div><div class=\"card-size\">1.50 GB</div>"
        "<div class=\"card-pct\">-12.3%</div></div>"},
       {}},
      {"an unchanged root",
       [](ReportRequest& r) {
         r.comparison.total_delta = 0;
         r.comparison.total_delta_pct = 0;
       },
       {"<div class=\"card grew\"><div class=\"card-label\">Total Delta</div><div class=\"card-size\">+0 B</div>"
        "<div class=\"card-pct\">+0.0%</div></div>"},
       {}},
      {"Korean",
       [](ReportRequest& r) { r.language = Language::Korean; },
       {"<html lang=\"ko\">", "<title>Zorvilane 이력 비교 보고서</title>", "📄 파일 변경 2 개", "<h2>📊 공간 변화 순위</h2>",
        "🤖 AI 분석"},
       {}},
      {"the root path is escaped, the apostrophe kept",
       [](ReportRequest& r) { r.snapshot_key = "it's <a & \"b\">"; },
       {"Path: it's &lt;a &amp; &quot;b&quot;&gt;</p>"},
       {"<a &"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRequest r = sample_request();
    c.change(r);
    std::string page = build_history_report(r, GENERATED_AT);
    for (const auto& text : c.present) EXPECT_NE(page.find(text), std::string::npos) << text;
    for (const auto& text : c.absent) EXPECT_EQ(page.find(text), std::string::npos) << text;
  }
}

TEST(HistoryReport, LogoIsBase64OfThePng) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode(std::string_view("\xff\xfe\xfd\x00", 4)), "//79AA==");
  ReportRequest r = sample_request();
  r.logo_png = "foob";
  std::string page = build_history_report(r, GENERATED_AT);
  EXPECT_NE(page.find("<img class=\"logo\" alt=\"Zorvilane\" src=\"data:image/png;base64,Zm9vYg==\">"), std::string::npos);
}

TEST(HistoryReport, NothingLoadsFromOutside) {
  std::string page = build_history_report(sample_request(), GENERATED_AT);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The only address is the SVG namespace, which names and loads nothing.
  EXPECT_EQ(page.find("src=\"http"), std::string::npos);
  EXPECT_EQ(page.find("href"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>"));
  EXPECT_NE(page.find("width:calc(100% - 24px)"), std::string::npos);
}

}  // namespace
