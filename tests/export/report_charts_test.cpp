// The trend chart, the bar chart and the folder tree of the report.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <regex>

#include "app/view/history_layout.h"
#include "app/view/timeline_geometry.h"
#include "export/report_charts.h"
#include "export/report_text.h"
#include "report_fixture.h"

namespace {

// Wraps append_trend_chart in a fresh string so each test sees only the chart's SVG. newer and
// older are the exact times of the compared snapshots; the default 0 matches no time in the trends
// these tests build.
std::string trend(const TrendPairs& pairs, uint64_t newer = 0, uint64_t older = 0) {
  std::string out;
  append_trend_chart(out, pairs, newer, older);
  return out;
}

// Collects capture group 1 of every match in document order, so each pattern passed here needs its
// value in the first group.
std::vector<std::string> all_matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

constexpr uint64_t DAY = 86400;
constexpr uint64_t NEWEST_TS = 1704103200;  // 2024-01-01 10:00 UTC

// Entries newest first, as the History list gives them: one a day, back from NEWEST_TS.
TrendPairs pairs_of(std::initializer_list<uint64_t> sizes) {
  TrendPairs out;
  uint64_t i = 0;
  for (uint64_t s : sizes) {
    // i is bumped before the label is formatted, so the first entry's label reads day 30 and the
    // second day 29. Only the times, one day apart, decide where a point is drawn.
    uint64_t ts = NEWEST_TS - i++ * DAY;
    out.push_back(TrendEntry{fmt::format("2024-01-{:02} 10:00", 31 - i), s, ts});
  }
  return out;
}

TEST(ReportTrend, PointsScaleAndGrid) {
  struct Case {
    std::string_view name;
    TrendPairs pairs;
    std::string line;                   // the polyline's points, oldest first
    std::vector<std::string> grid;      // the five axis labels, top first
  };
  const Case cases[] = {
      // smax 2000, smin 1000: m 50, top 2050, bottom 950, range 1100.
      {"two points", pairs_of({2000, 1000}), "92.0,166.7 1070.0,21.3",
       {"2 KB", "2 KB", "1 KB", "1 KB", "950 B"}},
      // Equal sizes: m 0, range 0 becomes 1 and every point lies on the bottom line.
      {"all equal", pairs_of({500, 500, 500}), "92.0,174.0 581.0,174.0 1070.0,174.0",
       {"500 B", "499 B", "499 B", "499 B", "499 B"}},
      // smin 10 below m 49: the bottom is 0.
      {"bottom clamps at zero", pairs_of({1000, 10}), "92.0,172.5 1070.0,21.5",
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
  // The area starts on the bottom line under the oldest point, follows the polyline and returns to
  // the bottom under the newest point, so it stays closed whatever the sizes.
  std::string svg = trend(pairs_of({2000, 1000}));
  EXPECT_NE(svg.find("<polygon points=\"92.0,174.0 92.0,166.7 1070.0,21.3 1070.0,174.0\" fill=\"#dbeafe\" opacity=\"0.7\"/>"),
            std::string::npos);
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 210\" "
                              "style=\"width:100%;display:block\"><rect width=\"1100\" height=\"210\" fill=\"#ffffff\"/>"));
  EXPECT_TRUE(svg.ends_with("</svg>"));
}

TEST(ReportTrend, DateLabelsEveryStep) {
  struct Case {
    size_t n;
    std::vector<size_t> labelled;  // drawn positions, oldest first
  };
  // In these cases a label falls on every k-th point, oldest first: every point up to ten, every
  // second for 11 and every third for 25. In each case the newest point is one of them.
  const Case cases[] = {{2, {0, 1}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {11, {0, 2, 4, 6, 8, 10}},
                        {25, {0, 3, 6, 9, 12, 15, 18, 21, 24}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TrendPairs pairs;  // newest first: entry i was taken i days before the newest
    // A label is cut to ten bytes, so only "L" and its nine digits show. That makes each drawn
    // label name its entry's index.
    for (size_t i = 0; i < c.n; ++i) pairs.push_back(TrendEntry{fmt::format("L{:09}-rest", i), 1000 + i, NEWEST_TS - i * DAY});
    std::vector<std::string> expected;
    // Drawn position at counts from the oldest point, while entries are newest first, so position
    // at holds entry n − 1 − at.
    for (size_t at : c.labelled) expected.push_back(fmt::format("L{:09}", c.n - 1 - at));
    std::string svg = trend(pairs);
    EXPECT_EQ(all_matches(svg, "font-size=\"10\" text-anchor=\"[a-z]*\">([^<]*)<"), expected);
    // The first label starts at its point, the last ends at its point, the others are centred.
    std::vector<std::string> anchors = all_matches(svg, "font-size=\"10\" text-anchor=\"([a-z]*)\"");
    ASSERT_EQ(anchors.size(), c.labelled.size());
    EXPECT_EQ(anchors.front(), "start");
    // "end" is expected only when the newest point carries a label. Otherwise the last drawn label
    // sits inside the chart and is centred.
    EXPECT_EQ(anchors.back(), c.labelled.back() == c.n - 1 ? "end" : "middle");
    for (size_t k = 1; k + 1 < anchors.size(); ++k) EXPECT_EQ(anchors[k], "middle");
  }
}

TEST(ReportTrend, LabelsAreEscapedAndCutAtACharacter) {
  // The ten-byte cut works on the raw label, before escaping: "<b>&\"" is five bytes and each "日"
  // three, so the cut falls inside the second "日". The escaped text written out is longer than ten
  // bytes.
  TrendPairs pairs = {{"<b>&\"日日日", 10, 2}, {"x", 20, 1}};
  std::string svg = trend(pairs);
  // Ten bytes end inside the second "日": only one remains.
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;日</text>"), std::string::npos);
}

// The compared snapshots are found by their exact times, not by the minute their labels show:
// two snapshots saved in the same minute get one marker between them.
TEST(ReportTrend, MarkersOnTheComparedSnapshotsOnly) {
  const uint64_t minute = 1709200800;  // both labels read the same minute
  // Oldest first, these points are drawn at x 92 (two days earlier), 581 (minute + 10) and 1070
  // (minute + 40). The older marker is #bc4c00 and the newer #cf222e.
  const TrendPairs same_minute = {{"2024-02-29 18:00  –  300 MB", 300, minute + 40},
                                  {"2024-02-29 18:00  –  290 MB", 290, minute + 10},
                                  {"2024-02-27 18:00  –  200 MB", 200, minute - 2 * DAY}};
  struct Case {
    std::string_view name;
    uint64_t newer;
    uint64_t older;
    // The markers appear in the order the SVG writes them, which the cases give from left to
    // right.
    std::vector<std::string> circles;  // "cx fill", left to right
  };
  // The last case expects no circle at all, even though one of its times lies between two points:
  // a marker needs an exact time match.
  const Case cases[] = {
      {"the later of two in one minute", minute + 40, minute - 2 * DAY, {"92.0 #bc4c00", "1070.0 #cf222e"}},
      {"the earlier of two in one minute", minute + 10, minute - 2 * DAY, {"92.0 #bc4c00", "581.0 #cf222e"}},
      {"the two of one minute compared", minute + 40, minute + 10, {"581.0 #bc4c00", "1070.0 #cf222e"}},
      {"a time that is not in the trend", minute + 20, minute - DAY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string svg = trend(same_minute, c.newer, c.older);
    std::vector<std::string> circles;
    std::regex re("<circle cx=\"([0-9.]*)\" cy=\"[0-9.]*\" r=\"7\" fill=\"(#[0-9a-f]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
      circles.push_back((*it)[1].str() + " " + (*it)[2].str());
    }
    EXPECT_EQ(circles, c.circles);
  }
}

// A box in the chart's coordinates.
struct Box {
  // inside keeps the box within 0..w and 0..h. meets uses strict comparisons, so boxes that only
  // touch at an edge do not count as overlapping.
  double left, top, right, bottom;
  bool inside(double w, double h) const { return left >= 0 && top >= 0 && right <= w && bottom <= h; }
  bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The boxes of the chart's texts, from their anchor, size and length: a generous 0.6 em per
// character (the labels are digits, "-" and ASCII units) and one em of height.
std::vector<std::pair<std::string, Box>> text_boxes(const std::string& svg) {
  std::vector<std::pair<std::string, Box>> out;
  // Only texts whose font-size comes before text-anchor, with an optional middle baseline, are
  // collected. Labels written in another attribute order are not checked.
  std::regex re("<text x=\"([0-9.]*)\" y=\"([0-9.]*)\" [^>]*font-size=\"([0-9]*)\" text-anchor=\"([a-z]*)\"( dominant-baseline=\"middle\")?>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    double x = std::stod((*it)[1].str()), y = std::stod((*it)[2].str()), em = std::stod((*it)[3].str());
    // The width counts bytes, not characters, so a multi-byte character makes the box wider and
    // the check stricter.
    double w = 0.6 * em * static_cast<double>((*it)[6].str().size());
    std::string anchor = (*it)[4].str();
    double left = anchor == "start" ? x : anchor == "end" ? x - w : x - w / 2;
    bool middle = (*it)[5].matched;
    // With a middle baseline the box is centred on y. Otherwise y is the baseline and the box
    // reaches 0.8 em above it.
    double top = middle ? y - 0.5 * em : y - 0.8 * em;
    out.push_back({(*it)[6].str(), Box{left, top, left + w, top + em}});
  }
  return out;
}

// The markers' boxes: radius 7 and half the 2 px outline.
std::vector<Box> marker_boxes(const std::string& svg) {
  std::vector<Box> out;
  std::regex re("<circle cx=\"([0-9.]*)\" cy=\"([0-9.]*)\" r=\"7\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    double cx = std::stod((*it)[1].str()), cy = std::stod((*it)[2].str());
    // 8 is the radius of 7 plus the 1 px outer half of the 2 px outline.
    out.push_back(Box{cx - 8, cy - 8, cx + 8, cy + 8});
  }
  return out;
}

TEST(ReportTrend, LabelsStayInsideAndMarkersClearOfThem) {
  struct Case {
    std::string_view name;
    std::vector<uint64_t> sizes;  // newest first
  };
  const Case cases[] = {
      {"two, the newest largest", {3ull << 30, 1ull << 30}},
      {"two, the oldest largest", {1ull << 30, 3ull << 30}},
      {"three equal", {5000, 5000, 5000}},
      {"eleven growing", {11000, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}},
      {"twenty-five shrinking", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrendPairs pairs;
    std::vector<uint64_t> sizes = c.sizes;
    if (sizes.empty()) {
      // Sizes of about a thousand GiB, each older entry larger than the one after it, so the chart
      // falls over time and the size labels are wide.
      for (uint64_t i = 0; i < 25; ++i) sizes.push_back((1000 + i) << 30);
    }
    // Labels as the History list writes them: the local time first.
    for (size_t i = 0; i < sizes.size(); ++i) {
      uint64_t ts = NEWEST_TS - i * DAY;
      pairs.push_back(TrendEntry{format_report_time(static_cast<int64_t>(ts)) + "  –  x", sizes[i], ts});
    }
    // Markers on the newest and the oldest point, the ends of the chart.
    std::string svg = trend(pairs, NEWEST_TS, NEWEST_TS - (sizes.size() - 1) * DAY);
    auto texts = text_boxes(svg);
    auto markers = marker_boxes(svg);
    ASSERT_EQ(markers.size(), 2u);
    // Five size labels plus at least the first and last dates.
    ASSERT_GE(texts.size(), 7u);  // five size labels, at least two dates
    for (const auto& [text, box] : texts) {
      SCOPED_TRACE(text);
      EXPECT_TRUE(box.inside(1100, 210)) << box.left << " " << box.top << " " << box.right << " " << box.bottom;
      for (const Box& m : markers) {
        EXPECT_FALSE(box.meets(m)) << "a marker at " << m.left + 8 << "," << m.top + 8 << " covers the label";
      }
    }
    for (const Box& m : markers) EXPECT_TRUE(m.inside(1100, 210));
  }
}

// Time runs the same way on the report's chart as on the History tab's: for every two
// snapshots, the later one stands to the right on both.
TEST(ReportTrend, TimeRunsAsOnTheHistoryTab) {
  std::vector<SnapshotListEntry> listed;  // newest first, as the History list holds them
  const std::vector<uint64_t> sizes = {700, 300, 500, 100};
  // Each snapshot is three days minus one minute older than the one before it, so the times
  // strictly descend. The sizes rise and fall, so the order cannot follow size.
  for (size_t i = 0; i < sizes.size(); ++i) listed.push_back({NEWEST_TS - i * 3 * DAY + i * 60, {}});

  std::vector<TrendPoint> history_points = history_trend_points(listed, sizes);
  // The History tab's chart is 800 wide and the report's 1100, so only the left-to-right order of
  // points is compared, never their positions.
  ChartScales scales = chart_scales(history_points, 800, CHART_HEIGHT);
  std::map<uint64_t, double> history_x;  // by time
  for (const TrendPoint& p : history_points) history_x[p.timestamp] = scales.x(p);

  // Each of the report's points is found by its date label, which names the snapshot.
  TrendPairs pairs;
  // "snapshot-i" is exactly ten bytes, so the ten-byte cut leaves it whole. With four points every
  // one is labelled, which lets each label be traced back to listed[i].
  for (size_t i = 0; i < sizes.size(); ++i) pairs.push_back(TrendEntry{fmt::format("snapshot-{}", i), sizes[i], listed[i].timestamp});
  std::string svg = trend(pairs);
  std::map<uint64_t, double> report_x;
  // y 192.0 is the row of the date labels, which keeps the size labels out of these matches.
  std::regex label("<text x=\"([0-9.]*)\" y=\"192.0\"[^>]*>snapshot-([0-9])<");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
    report_x[listed.at(std::stoul((*it)[2].str())).timestamp] = std::stod((*it)[1].str());
  }
  // Every snapshot must have been found by its label, or the pairwise checks below would throw.
  ASSERT_EQ(report_x.size(), sizes.size());
  for (const auto& later : listed) {
    for (const auto& earlier : listed) {
      if (later.timestamp <= earlier.timestamp) continue;
      SCOPED_TRACE(fmt::format("{} after {}", later.timestamp, earlier.timestamp));
      EXPECT_GT(history_x.at(later.timestamp), history_x.at(earlier.timestamp));
      EXPECT_GT(report_x.at(later.timestamp), report_x.at(earlier.timestamp));
    }
  }
}

TEST(ReportTrend, UnknownSizesAreNotPlotted) {
  TrendPairs pairs = {{"a", 100, 3}, {"b", 0, 2}, {"c", 300, 1}};
  // The pair of size 0 is dropped and the order is kept, so "c" follows "a".
  TrendPairs plotted = plotted_trend_pairs(pairs);
  ASSERT_EQ(plotted.size(), 2u);
  EXPECT_EQ(plotted[1].label, "c");
  // After dropping the unknown size, one pair is left, and append_trend_chart then writes nothing.
  EXPECT_TRUE(trend(plotted_trend_pairs({{"a", 100, 2}, {"b", 0, 1}})).empty());
}

TEST(ReportBars, GeometryOfTheTopLevelRows) {
  // Only rows whose path has no backslash count as top level, and the root row "" is one of them.
  // Rows with a delta of 0 are skipped.
  std::vector<DirChange> dirs = {
      dir_row("small", "small", 100, 150),       // +50
      dir_row("big\\deep", "deep", 0, 100000),   // below the top level: left out
      dir_row("shrunk", "shrunk", 400, 200),     // -200
      dir_row("", "", 0, 100),                   // the root row counts as top level: +100
      dir_row("same", "same", 10, 10),           // unchanged: left out
  };
  std::string svg;
  // The rows are sorted by growth: +100 (root), +50, then −200. The largest |delta|, 200, gets 180
  // px, so the widths are 90, 45 and 180. The centre line is at x 540, so the shrinking bar starts
  // at 540 − 180 = 360. Rows start 33 apart from y 36, each 28 tall.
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
            (std::vector<std::string>{"\u2068\u2069", "\u2068small\u2069", "\u2068shrunk\u2069"}));
  EXPECT_EQ(all_matches(svg, "<rect (x=\"[0-9.]*\" y=\"[0-9.]*\" width=\"[0-9.]*\") height=\"28\" fill=\"#(?:cf|1a)"),
            (std::vector<std::string>{"x=\"540.0\" y=\"36.0\" width=\"90.0\"", "x=\"540.0\" y=\"69.0\" width=\"45.0\"",
                                      "x=\"360.0\" y=\"102.0\" width=\"180.0\""}));
  // Bands under the even rows only.
  EXPECT_EQ(all_matches(svg, "<rect x=\"0\" y=\"([0-9.]*)\" width=\"1100\" height=\"28\" fill=\"#f6f8fa\""),
            (std::vector<std::string>{"36.0", "102.0"}));
  // The value texts at x 760 are coloured #cf222e for growth and #1a7f37 for shrinkage, as the
  // order of rows shows.
  EXPECT_EQ(all_matches(svg, "x=\"760.0\" y=\"[0-9.]*\" fill=\"(#[0-9a-f]*)\""),
            (std::vector<std::string>{"#cf222e", "#cf222e", "#1a7f37"}));
  // Unlike the tree's delta, the bar chart writes a shrinking value with its minus sign.
  EXPECT_NE(svg.find(">-200 B</text>"), std::string::npos);

  std::string none;
  // When no top-level row changed, not even the axis or background is written.
  append_bar_chart(none, {dir_row("a\\b", "b", 1, 2)}, Language::English);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(has_top_level_change({dir_row("a\\b", "b", 1, 2)}));
}

// The tree's shape: "<" opens a folder by name, ">" closes one.
std::string tree_shape(const std::vector<DirChange>& dirs) {
  // With no files and no answers the tree writes no inline blocks, so every bare <details> here is
  // a folder.
  SnapshotComparison c;
  c.dir_changes = dirs;
  std::string html;
  append_folder_tree(html, c, {}, Language::English);
  std::string shape;
  std::regex token("<details>|</details>|<span class=\"dn\"><bdi>([^<]*)</bdi></span>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
    // A bare "<details>" adds nothing to the shape. The folder's name, read from its summary,
    // stands for the opening instead.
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
  // big grows by 200 and x shrinks by 100, so big comes first. The larger |delta| fills half the
  // bar (50.0%) from the centre, and x gets 100/200 × 50 = 25.0%.
  c.dir_changes = {dir_row("big", "big", 100, 300), dir_row("x<&\"'", "x<&\"'", 400, 300)};
  c.file_changes = {file_row("big", "kept.txt", 10, 30), file_row("big", "new.bin", 0, 100),
                    file_row("big", "gone <1>", 50, 0)};
  // Answers are keyed by the folder's path. Their text is escaped like any name and shown inside
  // <pre>, so its markup reads as text.
  std::map<std::string, ServerResponse> answers{{"x<&\"'", {"<b>a & \"b\"</b>", "m"}}};
  std::string html;
  append_folder_tree(html, c, answers, Language::English);
  // A removed file's and a shrinking folder's deltas are written without a minus, and the colour
  // class carries the direction. The apostrophe in the folder name is left unescaped.
  EXPECT_EQ(html,
            "<details>\n"
            "<summary class=\"dir-row grew\"><span class=\"ti\">▲</span><span class=\"dn\"><bdi>big</bdi></span>"
            "<span class=\"delta-bar-wrap\"><span class=\"delta-bar-cl\"></span>"
            "<span class=\"delta-bar-fill pos\" style=\"left:50%;width:50.0%\"></span></span>"
            "<span class=\"sz\">100 B</span><span class=\"arrow\">→</span><span class=\"sz\">300 B</span>"
            "<span class=\"dl grew\">+200 B (+200.0%)</span></summary>\n"
            "<details class=\"files-inline\"><summary>📄 3 file changes</summary><table class=\"file-mini-table\"><tbody>"
            "<tr class=\"nf\"><td style=\"width:20px;font-weight:700\">+</td><td><bdi>new.bin</bdi></td><td>—</td><td>100 B</td>"
            "<td class=\"dc\">+100 B</td></tr>"
            "<tr class=\"df\"><td style=\"width:20px;font-weight:700\">−</td><td><bdi>gone &lt;1&gt;</bdi></td><td>50 B</td><td>—</td>"
            "<td class=\"dc\">50 B</td></tr>"
            "<tr class=\"cf\"><td style=\"width:20px;font-weight:700\">≈</td><td><bdi>kept.txt</bdi></td><td>10 B</td><td>30 B</td>"
            "<td class=\"dc\">+20 B</td></tr>"
            "</tbody></table></details>\n"
            "</details>\n"
            "<details>\n"
            "<summary class=\"dir-row shrank\"><span class=\"ti\">▼</span><span class=\"dn\"><bdi>x&lt;&amp;&quot;'</bdi></span>"
            "<span class=\"delta-bar-wrap\"><span class=\"delta-bar-cl\"></span>"
            "<span class=\"delta-bar-fill neg\" style=\"right:50%;width:25.0%\"></span></span>"
            "<span class=\"sz\">400 B</span><span class=\"arrow\">→</span><span class=\"sz\">300 B</span>"
            "<span class=\"dl shrank\">100 B (-25.0%)</span></summary>\n"
            "<details class=\"ai-block\"><summary>🤖 AI Analysis</summary><pre class=\"ai-text\">"
            "&lt;b&gt;a &amp; &quot;b&quot;&lt;/b&gt;</pre></details>\n"
            "</details>\n");
}

}  // namespace
