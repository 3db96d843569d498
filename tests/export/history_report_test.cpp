// The whole report page: the expected file of a small comparison and the page's variants.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <span>
#include <sstream>

#include "export/history_report.h"
#include "utils/text.h"
#include "report_fixture.h"
#include "utils/atomic_file.h"
#include "utils/utf8.h"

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
       {"(1 directories changed)", "<span class=\"dn\"><bdi>b</bdi></span>"},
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
       [](ReportRequest& r) { r.root_path = "it's <a & \"b\">"; },
       {"Path: <bdi>it's &lt;a &amp; &quot;b&quot;&gt;</bdi></p>"},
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

// A name holding a right-to-left override, a line break and invisible characters is isolated
// wherever the page shows it, so that it cannot reorder the text around it (<bdi> in the HTML,
// U+2068 … U+2069 in the SVG text), and each of those characters is shown by its code point:
// the name reads as stored, on one line, its real extension last. Joined emoji stay joined.
TEST(HistoryReport, EveryNameIsIsolatedWithItsControlsShown) {
  const std::string rlo = "invoice\u202E\u2028gpj\n\u200B\uFEFF.exe";
  const std::string shown = "invoice&lt;U+202E&gt;&lt;U+2028&gt;gpj&lt;U+000A&gt;&lt;U+200B&gt;&lt;U+FEFF&gt;.exe";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467.png";
  ReportRequest r = sample_request();
  r.root_path = "/srv/" + rlo + "/data";
  r.comparison.dir_changes.push_back(dir_row(rlo, rlo, 0, 2 * MIB));
  r.comparison.file_changes.push_back(file_row(rlo, "a" + rlo, 0, 2 * MIB));
  r.comparison.file_changes.push_back(file_row(rlo, family, 0, MIB));
  std::string page = build_history_report(r, GENERATED_AT);
  struct Case {
    std::string_view name;
    std::string isolated;
  };
  const Case cases[] = {
      {"the root path in the meta line", "Path: /<bdi>srv</bdi>/<bdi>" + shown + "</bdi>/<bdi>data</bdi></p>"},
      {"the folder tree", "<span class=\"dn\"><bdi>" + shown + "</bdi></span>"},
      {"the file table", "<td><bdi>a" + shown + "</bdi></td>"},
      {"the bar chart", "dominant-baseline=\"middle\">\u2068" + shown + "\u2069</text>"},
      {"another folder of the tree", "<span class=\"dn\"><bdi>docs</bdi></span>"},
      {"another file", "<td><bdi>kept.txt</bdi></td>"},
      {"joined emoji", "<td><bdi>" + family + "</bdi></td>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(page.find(c.isolated), std::string::npos) << c.isolated;
  }
  // The name is written four times (path, tree, file, bar), each time inside an isolate, and
  // no direction control but the bar chart's isolates reaches the page.
  size_t count = 0;
  for (size_t at = page.find(shown); at != std::string::npos; at = page.find(shown, at + 1)) {
    ++count;
    bool after_bdi = page.compare(at - 5, 5, "<bdi>") == 0 || page.compare(at - 6, 6, "<bdi>a") == 0;
    bool after_fsi = page.compare(at - 3, 3, "\u2068") == 0;
    EXPECT_TRUE(after_bdi || after_fsi) << page.substr(at - 20, 40);
  }
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(visible_direction_controls_in_line(page), page);
}

// Names that differ only in bytes that are no UTF-8, in an unpaired surrogate or in white space
// at an end are written each by its own text, never as a replacement character.
TEST(HistoryReport, TwinNamesReadApart) {
  ReportRequest r = sample_request();
  r.comparison.dir_changes.push_back(dir_row("s\xED\xA0\x80", "s\xED\xA0\x80", 0, 2 * MIB));
  r.comparison.dir_changes.push_back(dir_row("s\uFFFD", "s\uFFFD", 0, 2 * MIB));
  for (const char* name : {"bad\xFF\xFE.txt", "bad\xFE\xFF.txt", "bad\uFFFD\uFFFD.txt", "n30.txt ", "n30.txt"}) {
    r.comparison.file_changes.push_back(file_row("s\xED\xA0\x80", name, 0, MIB));
  }
  std::string page = build_history_report(r, GENERATED_AT);
  for (std::string_view written :
       {"<span class=\"dn\"><bdi>s&lt;U+D800&gt;</bdi></span>", "<span class=\"dn\"><bdi>s\uFFFD</bdi></span>",
        "<td><bdi>bad&lt;0xFF&gt;&lt;0xFE&gt;.txt</bdi></td>", "<td><bdi>bad&lt;0xFE&gt;&lt;0xFF&gt;.txt</bdi></td>",
        "<td><bdi>bad\uFFFD\uFFFD.txt</bdi></td>", "<td><bdi>n30.txt&lt;U+0020&gt;</bdi></td>",
        "<td><bdi>n30.txt</bdi></td>"}) {
    EXPECT_NE(page.find(written), std::string::npos) << written;
  }
  EXPECT_TRUE(is_valid_utf8(page));
}

// A name carrying a tall stack of combining marks is drawn in a box that clips it, wherever the
// page shows it, so that the marks cannot paint over the rows above and make a plain twin read
// like it: each bar label in its own row of the chart, and each element that holds a name styled
// to cut what overflows it.
TEST(HistoryReport, NamesStayInsideTheirRows) {
  std::string tall = "n31z";
  for (int i = 0; i < 40; ++i) tall += "\u0301";
  ReportRequest r = sample_request();
  r.root_path = "/srv/" + tall;
  r.comparison.dir_changes = {dir_row("n31z", "n31z", 0, 3 * MIB), dir_row(tall, tall, 0, 2 * MIB)};
  r.comparison.file_changes = {file_row(tall, tall + ".txt", 0, 2 * MIB)};
  std::string page = build_history_report(r, GENERATED_AT);

  // Every bar label is the only content of a nested <svg> (which clips what it holds) as tall as
  // its row's band and starting where the band starts.
  auto tops = [&page](const char* pattern) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1].str());
    }
    return out;
  };
  std::vector<std::string> bar_tops =
      tops("<rect (?:x=\"[0-9.]*\" )?y=\"([0-9.]*)\" width=\"[0-9.]*\" height=\"28\" fill=\"#(?:cf|1a)");
  ASSERT_EQ(bar_tops.size(), 2u);
  EXPECT_EQ(tops("<svg x=\"0\" y=\"([0-9.]*)\" width=\"[0-9.]*\" height=\"28\"><text [^>]*>[^<]*</text></svg>"),
            bar_tops);

  // The style rule of every element a name is written into cuts what overflows it.
  for (std::string_view selector : {".meta{", ".dn{", ".file-mini-table td{"}) {
    SCOPED_TRACE(selector);
    size_t at = page.find(std::string("\n") + std::string(selector));
    ASSERT_NE(at, std::string::npos);
    std::string rule = page.substr(at, page.find('}', at) - at);
    EXPECT_NE(rule.find("overflow:hidden"), std::string::npos) << rule;
  }
}

// The page handed on in pieces, as the export writes it, is the whole page byte for byte:
// the small sample in one piece, and a comparison of thousands of folders (with a logo larger
// than a piece) in many, split between rows.
TEST(HistoryReport, WrittenInPiecesIsTheWholePage) {
  struct Case {
    std::string_view name;
    size_t folders;
    size_t logo_bytes;
    size_t least_pieces;
  };
  const Case cases[] = {{"the sample", 0, 4, 1}, {"thousands of folders", 6000, 300'000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRequest r = sample_request();
    r.logo_png.assign(c.logo_bytes, '\x89');
    for (size_t i = 0; i < c.folders; ++i) {
      std::string path = "top" + std::to_string(i % 40) + "\\folder <" + std::to_string(i) + ">";
      r.comparison.dir_changes.push_back(dir_row(path, "folder <" + std::to_string(i) + ">", i * MIB, (i + 3) * MIB));
      r.comparison.file_changes.push_back(file_row(path, "file & " + std::to_string(i), i, 2 * i + 1));
    }
    std::string pieces;
    size_t count = 0;
    write_history_report(r, GENERATED_AT, [&](std::span<const uint8_t> piece) {
      EXPECT_FALSE(piece.empty());
      pieces.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      ++count;
    });
    EXPECT_EQ(pieces, build_history_report(r, GENERATED_AT));
    EXPECT_GE(count, c.least_pieces);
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
