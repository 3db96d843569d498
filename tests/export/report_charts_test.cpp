// The trend chart, the bar chart and the folder tree of the report.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "export/report_charts.h"
#include "report_fixture.h"

namespace {

std::string trend(const TrendPairs& pairs, int64_t newer = 0, int64_t older = 0) {
  std::string out;
  append_trend_chart(out, pairs, newer, older);
  return out;
}

std::vector<std::string> all_matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

TrendPairs pairs_of(std::initializer_list<uint64_t> sizes) {
  TrendPairs out;
  int day = 1;
  for (uint64_t s : sizes) out.emplace_back(fmt::format("2024-01-{:02} 10:00", day++), s);
  return out;
}

TEST(ReportTrend, PointsScaleAndGrid) {
  struct Case {
    std::string_view name;
    TrendPairs pairs;
    std::string line;                   // the polyline's points
    std::vector<std::string> grid;      // the five axis labels, top first
  };
  const Case cases[] = {
      // smax 2000, smin 1000: m 50, top 2050, bottom 950, range 1100.
      {"two points", pairs_of({2000, 1000}), "78.0,21.3 1084.0,166.7",
       {"2 KB", "2 KB", "1 KB", "1 KB", "950 B"}},
      // Equal sizes: m 0, range 0 becomes 1 and every point lies on the bottom line.
      {"all equal", pairs_of({500, 500, 500}), "78.0,174.0 581.0,174.0 1084.0,174.0",
       {"500 B", "499 B", "499 B", "499 B", "499 B"}},
      // smin 10 below m 49: the bottom is 0.
      {"bottom clamps at zero", pairs_of({1000, 10}), "78.0,21.5 1084.0,172.5",
       {"1 KB", "786 B", "524 B", "262 B", "0 B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string svg = trend(c.pairs);
    EXPECT_EQ(all_matches(svg, "<polyline points=\"([^\"]*)\""), std::vector<std::string>{c.line});
    EXPECT_EQ(all_matches(svg, "text-anchor=\"end\" dominant-baseline=\"middle\">([^<]*)<"), c.grid);
    EXPECT_EQ(all_matches(svg, "<line x1=\"78.0\" y1=\"([0-9.]*)\""),
              (std::vector<std::string>{"14.0", "54.0", "94.0", "134.0", "174.0"}));
  }
}

TEST(ReportTrend, AreaClosesOnTheBottomLine) {
  std::string svg = trend(pairs_of({2000, 1000}));
  EXPECT_NE(svg.find("<polygon points=\"78.0,174.0 78.0,21.3 1084.0,166.7 1084.0,174.0\" fill=\"#dbeafe\" opacity=\"0.7\"/>"),
            std::string::npos);
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 210\" "
                              "style=\"width:100%;display:block\"><rect width=\"1100\" height=\"210\" fill=\"#ffffff\"/>"));
  EXPECT_TRUE(svg.ends_with("</svg>"));
}

TEST(ReportTrend, DateLabelsEveryStep) {
  struct Case {
    size_t n;
    std::vector<size_t> labelled;
  };
  const Case cases[] = {{2, {0, 1}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {11, {0, 2, 4, 6, 8, 10}},
                        {25, {0, 3, 6, 9, 12, 15, 18, 21, 24}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TrendPairs pairs;
    for (size_t i = 0; i < c.n; ++i) pairs.emplace_back(fmt::format("L{:09}-rest", i), 1000 + i);
    std::vector<std::string> expected;
    for (size_t i : c.labelled) expected.push_back(fmt::format("L{:09}", i));
    EXPECT_EQ(all_matches(trend(pairs), "font-size=\"10\" text-anchor=\"middle\">([^<]*)<"), expected);
  }
}

TEST(ReportTrend, LabelsAreEscapedAndCutAtACharacter) {
  TrendPairs pairs = {{"<b>&\"日日日", 10}, {"x", 20}};
  std::string svg = trend(pairs);
  // Ten bytes end inside the second "日": only one remains.
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;日</text>"), std::string::npos);
}

TEST(ReportTrend, MarkersByTheSnapshotsLocalTime) {
  SKIP_UNLESS_TZ_SETS_THE_ZONE();
  ScopedTimeZone tz(TZ_UTC8);
  TrendPairs pairs = {{"2024-02-29 18:00  –  300 MB", 300}, {"2024-02-28 18:00  –  250 MB", 250},
                      {"2024-02-27 18:00  –  200 MB", 200}};
  std::string svg = trend(pairs, NEWER_TS, OLDER_TS);
  auto circles = all_matches(svg, "<circle cx=\"([0-9.]*)\"");
  EXPECT_EQ(circles, (std::vector<std::string>{"78.0", "1084.0"}));
  EXPECT_EQ(all_matches(svg, "r=\"7\" fill=\"(#[0-9a-f]*)\""), (std::vector<std::string>{"#cf222e", "#bc4c00"}));
}

TEST(ReportTrend, UnknownSizesAreNotPlotted) {
  TrendPairs pairs = {{"a", 100}, {"b", 0}, {"c", 300}};
  TrendPairs plotted = plotted_trend_pairs(pairs);
  ASSERT_EQ(plotted.size(), 2u);
  EXPECT_EQ(plotted[1].first, "c");
  EXPECT_TRUE(trend(plotted_trend_pairs({{"a", 100}, {"b", 0}})).empty());
}

TEST(ReportBars, GeometryOfTheTopLevelRows) {
  std::vector<DirChange> dirs = {
      dir_row("small", "small", 100, 150),       // +50
      dir_row("big\\deep", "deep", 0, 100000),   // below the top level: left out
      dir_row("shrunk", "shrunk", 400, 200),     // -200
      dir_row("", "", 0, 100),                   // the root row counts as top level: +100
      dir_row("same", "same", 10, 10),           // unchanged: left out
  };
  std::string svg;
  append_bar_chart(svg, dirs, Language::English);
  // Three rows: 3 × 33 + 48.
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 147\" "
                              "style=\"width:100%;display:block\"><rect width=\"1100\" height=\"147\" fill=\"#ffffff\"/>"
                              "<line x1=\"540.0\" y1=\"36\" x2=\"540.0\" y2=\"135\" stroke=\"#d0d7de\" stroke-width=\"1\"/>"));
  EXPECT_NE(svg.find("<text x=\"532.0\" y=\"22\" fill=\"#8c959f\" font-size=\"12\" text-anchor=\"end\">◀ Shrank</text>"
                     "<text x=\"548.0\" y=\"22\" fill=\"#8c959f\" font-size=\"12\" text-anchor=\"start\">Grew ▶</text>"),
            std::string::npos);
  // Largest growth first; the largest change gets the full 180.
  EXPECT_EQ(all_matches(svg, "font-size=\"13\" text-anchor=\"end\" dominant-baseline=\"middle\">([^<]*)<"),
            (std::vector<std::string>{"", "small", "shrunk"}));
  EXPECT_EQ(all_matches(svg, "<rect (x=\"[0-9.]*\" y=\"[0-9.]*\" width=\"[0-9.]*\") height=\"28\" fill=\"#(?:cf|1a)"),
            (std::vector<std::string>{"x=\"540.0\" y=\"36.0\" width=\"90.0\"", "x=\"540.0\" y=\"69.0\" width=\"45.0\"",
                                      "x=\"360.0\" y=\"102.0\" width=\"180.0\""}));
  // Bands under the even rows only.
  EXPECT_EQ(all_matches(svg, "<rect x=\"0\" y=\"([0-9.]*)\" width=\"1100\" height=\"28\" fill=\"#f6f8fa\""),
            (std::vector<std::string>{"36.0", "102.0"}));
  EXPECT_EQ(all_matches(svg, "x=\"760.0\" y=\"[0-9.]*\" fill=\"(#[0-9a-f]*)\""),
            (std::vector<std::string>{"#cf222e", "#cf222e", "#1a7f37"}));
  EXPECT_NE(svg.find(">-200 B</text>"), std::string::npos);

  std::string none;
  append_bar_chart(none, {dir_row("a\\b", "b", 1, 2)}, Language::English);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(has_top_level_change({dir_row("a\\b", "b", 1, 2)}));
}

// The tree's shape: "<" opens a folder by name, ">" closes one.
std::string tree_shape(const std::vector<DirChange>& dirs) {
  SnapshotComparison c;
  c.dir_changes = dirs;
  std::string html;
  append_folder_tree(html, c, {}, Language::English);
  std::string shape;
  std::regex token("<details>|</details>|<span class=\"dn\">([^<]*)</span>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
    std::string m = (*it)[0].str();
    if (m == "</details>") {
      shape += ">";
    } else if (m != "<details>") {
      shape += "<" + (*it)[1].str();
    }
  }
  return shape;
}

TEST(ReportTree, Nesting) {
  struct Case {
    std::string_view name;
    std::vector<DirChange> dirs;
    std::string shape;
  };
  const Case cases[] = {
      {"three levels", {dir_row("a\\b\\c", "c", 1, 2), dir_row("a", "a", 1, 2), dir_row("a\\b", "b", 1, 2)},
       "<a<b<c>>>"},
      {"a sibling with a space closes a", {dir_row("a", "a", 1, 2), dir_row("a b", "a b", 1, 2), dir_row("a\\b", "b", 1, 2)},
       "<a><a b><b>"},
      {"a name that only starts like the folder", {dir_row("ab", "ab", 1, 2), dir_row("a", "a", 1, 2)}, "<a><ab>"},
      {"forward slashes nest too", {dir_row("a", "a", 1, 2), dir_row("a/b", "b", 1, 2)}, "<a<b>>"},
      {"everything below the root row", {dir_row("", "root", 1, 2), dir_row("x", "x", 1, 2)}, "<root<x>>"},
      {"unchanged rows are left out", {dir_row("a", "a", 2, 2), dir_row("a\\b", "b", 1, 2)}, "<b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tree_shape(c.dirs), c.shape);
  }
}

TEST(ReportTree, RowFilesAndAnswerMarkup) {
  SnapshotComparison c;
  c.dir_changes = {dir_row("big", "big", 100, 300), dir_row("x<&\"'", "x<&\"'", 400, 300)};
  c.file_changes = {file_row("big", "kept.txt", 10, 30), file_row("big", "new.bin", 0, 100),
                    file_row("big", "gone <1>", 50, 0)};
  std::map<std::string, ServerResponse> answers{{"x<&\"'", {"<b>a & \"b\"</b>", "m"}}};
  std::string html;
  append_folder_tree(html, c, answers, Language::English);
  EXPECT_EQ(html,
            "<details>\n"
            "<summary class=\"dir-row grew\"><span class=\"ti\">▲</span><span class=\"dn\">big</span>"
            "<span class=\"delta-bar-wrap\"><span class=\"delta-bar-cl\"></span>"
            "<span class=\"delta-bar-fill pos\" style=\"left:50%;width:50.0%\"></span></span>"
            "<span class=\"sz\">100 B</span><span class=\"arrow\">→</span><span class=\"sz\">300 B</span>"
            "<span class=\"dl grew\">+200 B (+200.0%)</span></summary>\n"
            "<details class=\"files-inline\"><summary>📄 3 file changes</summary><table class=\"file-mini-table\"><tbody>"
            "<tr class=\"nf\"><td style=\"width:20px;font-weight:700\">+</td><td>new.bin</td><td>—</td><td>100 B</td>"
            "<td class=\"dc\">+100 B</td></tr>"
            "<tr class=\"df\"><td style=\"width:20px;font-weight:700\">−</td><td>gone &lt;1&gt;</td><td>50 B</td><td>—</td>"
            "<td class=\"dc\">50 B</td></tr>"
            "<tr class=\"cf\"><td style=\"width:20px;font-weight:700\">≈</td><td>kept.txt</td><td>10 B</td><td>30 B</td>"
            "<td class=\"dc\">+20 B</td></tr>"
            "</tbody></table></details>\n"
            "</details>\n"
            "<details>\n"
            "<summary class=\"dir-row shrank\"><span class=\"ti\">▼</span><span class=\"dn\">x&lt;&amp;&quot;'</span>"
            "<span class=\"delta-bar-wrap\"><span class=\"delta-bar-cl\"></span>"
            "<span class=\"delta-bar-fill neg\" style=\"right:50%;width:25.0%\"></span></span>"
            "<span class=\"sz\">400 B</span><span class=\"arrow\">→</span><span class=\"sz\">300 B</span>"
            "<span class=\"dl shrank\">100 B (-25.0%)</span></summary>\n"
            "<details class=\"ai-block\"><summary>🤖 AI Analysis</summary><pre class=\"ai-text\">"
            "&lt;b&gt;a &amp; &quot;b&quot;&lt;/b&gt;</pre></details>\n"
            "</details>\n");
}

}  // namespace
