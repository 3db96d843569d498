// The HTML history report page.
#include "export/history_report.h"

#include <fmt/format.h>

#include <chrono>
#include <span>

#include "export/report_charts.h"
#include "export/report_text.h"
#include "snapshot/snapshot_store.h"
#include "utils/format.h"

namespace {

// The page's only style sheet; it is written as it stands.
constexpr std::string_view STYLE_SHEET = R"css(*{box-sizing:border-box;margin:0;padding:0}
body{font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;background:#ffffff;color:#24292f;line-height:1.7;font-size:16px}
.container{max-width:1280px;margin:0 auto;padding:28px 36px}
header{display:flex;flex-direction:row;align-items:center;gap:16px;border-bottom:1px solid #d0d7de;padding-bottom:18px;margin-bottom:28px}
.logo{width:40px;height:40px;flex-shrink:0}
.header-text h1{font-size:1.5em;font-weight:600;margin-bottom:4px}
.meta{color:#57606a;font-size:.88em;overflow:hidden}
h2{font-size:1em;font-weight:600;color:#57606a;text-transform:uppercase;letter-spacing:.06em;margin:32px 0 14px;padding-left:12px;border-left:3px solid #0969da}
.cards{display:flex;flex-direction:row;gap:16px}
.card{flex:1;background:#f6f8fa;border:1px solid #d0d7de;border-radius:8px;padding:18px 22px}
.card-label{font-size:.78em;color:#57606a;text-transform:uppercase}
.card-time{font-size:.88em;color:#6e7781}
.card-size{font-size:1.6em;font-weight:bold;color:#24292f}
.card-pct{font-size:.88em;color:#6e7781}
.card.grew .card-size,.card.grew .card-pct{color:#cf222e}
.card.shrank .card-size,.card.shrank .card-pct{color:#1a7f37}
.chart-wrap{border-radius:8px;overflow:hidden;border:1px solid #d0d7de}
.chart-legend{font-size:.82em;color:#57606a;display:flex;gap:20px}
.no-chart,.empty{color:#57606a;font-style:italic;padding:16px 0;font-size:.9em}
.tree-section details{margin-left:18px;border-left:1px solid #d0d7de}
.tree-section>details{margin-left:0;border-left:none}
.tree-section summary{list-style:none}
.tree-section summary::-webkit-details-marker{display:none}
.dir-row{display:flex;flex-direction:row;align-items:center;gap:10px;padding:8px 12px;border-radius:4px;cursor:pointer;font-size:.95em}
.dir-row:hover{background:#f6f8fa}
.dir-row.grew{border-left:3px solid #cf222e66;padding-left:9px}
.dir-row.shrank{border-left:3px solid #1a7f3766;padding-left:9px}
.ti{font-size:.85em;width:16px}
.dn{font-weight:500;flex:1;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.sz{font-size:.84em;color:#57606a;white-space:nowrap}
.arrow{font-size:.84em;color:#8c959f}
.dl{font-size:.84em;font-weight:600;white-space:nowrap;margin-left:4px}
.dl.grew{color:#cf222e}
.dl.shrank{color:#1a7f37}
.delta-bar-wrap{position:relative;width:120px;height:6px;background:#d0d7de;border-radius:3px}
.delta-bar-cl{position:absolute;left:50%;width:1px;height:100%;background:#8c959f}
.delta-bar-fill{position:absolute;height:100%}
.delta-bar-fill.pos{left:50%;background:#cf222e;border-radius:0 3px 3px 0}
.delta-bar-fill.neg{right:50%;background:#1a7f37;border-radius:3px 0 0 3px}
.ai-block{margin:2px 8px 8px 22px}
.ai-block summary{cursor:pointer;color:#9a6700;font-size:.84em;list-style:none}
.ai-block summary::-webkit-details-marker{display:none}
.ai-block summary:hover{color:#7d4e00;background:#f6f8fa}
.ai-text{margin-top:6px;padding:14px 16px;background:#f6f8fa;border-radius:6px;font-size:.88em;white-space:pre-wrap;font-family:inherit;border-left:2px solid #9a6700;line-height:1.8}
.files-inline{margin:2px 8px 8px 22px}
.files-inline summary{cursor:pointer;color:#57606a;font-size:.84em;list-style:none}
.files-inline summary::-webkit-details-marker{display:none}
.files-inline summary:hover{color:#24292f}
.file-mini-table{width:calc(100% - 24px);margin:4px 0 4px 24px;border-collapse:collapse;font-size:.82em}
.file-mini-table td{padding:4px 10px;border-bottom:1px solid #d0d7de;overflow:hidden}
.file-mini-table tr:last-child td{border-bottom:none}
.file-mini-table tr:hover{background:#f6f8fa}
.file-mini-table tr.nf{color:#1a7f37}
.file-mini-table tr.df{color:#cf222e}
.file-mini-table tr.cf td.dc{color:#bc4c00}
)css";

// Room for the page, so that a large comparison's page is built without copying it over:
// about what a folder row and a file row take, with the logo and the fixed parts.
size_t expected_page_bytes(const ReportRequest& r) {
  // Example: a 3000-byte logo adds 4004 bytes of Base64 room. Ten trend points add 2000, 100
  // folder changes add 70000 and 1000 file changes add 260000, on top of the 128 KiB base.
  return 128 * 1024 + r.logo_png.size() / 3 * 4 + 4 + r.trend.size() * 200 +
         r.comparison.dir_changes.size() * 700 + r.comparison.file_changes.size() * 260;
}

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_head(std::string& out, const ReportTexts& t, Language lang) {
  append_format(out,
                 "<!DOCTYPE html>\n<html lang=\"{}\">\n<head>\n<meta charset=\"UTF-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>",
                 language_code(lang));
  append_escaped(out, t.title);
  out += "</title>\n<style>\n";
  out += STYLE_SHEET;
  out += "</style>\n</head>\n";
}

void append_header(std::string& out, const ReportRequest& r, const ReportTexts& t, int64_t now) {
  // The logo goes inline as a data URI, so the page needs no separate image file.
  out += "<header>\n<img class=\"logo\" alt=\"Zorvilane\" src=\"data:image/png;base64,";
  out += base64_encode(r.logo_png);
  out += "\">\n<div class=\"header-text\">\n<h1>";
  append_escaped(out, t.title);
  out += "</h1>\n<p class=\"meta\">";
  append_escaped(out, t.generated_label);
  append_format(out, ": {} &nbsp;|&nbsp; ", format_report_time(now));
  append_escaped(out, t.path_label);
  out += ": ";
  append_escaped_path(out, r.root_path);
  out += "</p>\n</div>\n</header>\n";
}

void append_snapshot_card(std::string& out, std::string_view label, const DailySnapshot& snap) {
  out += "<div class=\"card\"><div class=\"card-label\">";
  append_escaped(out, label);
  append_format(out, "</div><div class=\"card-time\">{}</div><div class=\"card-size\">{}</div></div>\n",
                 format_report_time(static_cast<int64_t>(snap.timestamp)), format_size(snap.total_size));
}

void append_cards(std::string& out, const ReportRequest& r, const ReportTexts& t) {
  out += "<div class=\"cards\">\n";
  // Card A shows the newer snapshot and card B the older one.
  append_snapshot_card(out, t.card_a_label, r.newer);
  append_snapshot_card(out, t.card_b_label, r.older);
  const SnapshotComparison& c = r.comparison;
  append_format(out, "<div class=\"card {}\"><div class=\"card-label\">",
                 c.total_delta >= 0 ? "grew" : "shrank");
  append_escaped(out, t.delta_card_label);
  append_format(out, "</div><div class=\"card-size\">{}</div><div class=\"card-pct\">{}</div></div>\n</div>\n",
                 signed_size(c.total_delta), signed_percentage(c.total_delta, c.total_delta_pct));
}

void append_trend_section(std::string& out, const ReportRequest& r, const ReportTexts& t) {
  out += "<section class=\"trend-section\">\n<h2>📈 ";
  append_escaped(out, t.trend_title);
  // The count in the heading is the number of all trend entries, while the chart plots only what
  // plotted_trend_pairs keeps.
  append_format(out, " ({}", r.trend.size());
  append_escaped(out, t.trend_count_suffix);
  out += ")</h2>\n";
  TrendPairs plotted = plotted_trend_pairs(r.trend);
  // With fewer than two plotted pairs no line can be drawn, so the no-chart text is written
  // instead.
  if (plotted.size() >= 2) {
    out += "<div class=\"chart-wrap\">";
    append_trend_chart(out, plotted, r.newer.timestamp, r.older.timestamp);
    out += "</div><div class=\"chart-legend\"></div>\n";
  } else {
    out += "<p class=\"no-chart\">";
    append_escaped(out, t.no_chart);
    out += "</p>\n";
  }
  out += "</section>\n";
}

void append_bar_section(std::string& out, const ReportRequest& r, const ReportTexts& t) {
  // The whole bar section, heading included, is left out when no top-level folder changed.
  if (!has_top_level_change(r.comparison.dir_changes)) return;
  out += "\n<section class=\"bar-section\"><h2>📊 ";
  append_escaped(out, t.bar_title);
  out += "</h2><div class=\"chart-wrap\">";
  append_bar_chart(out, r.comparison.dir_changes, r.language);
  out += "</div></section>\n";
}

void append_tree_section(std::string& out, const ReportRequest& r, const ReportTexts& t, const PassOnPage& pass_on) {
  out += "\n<section class=\"tree-section\">\n<h2>📁 ";
  append_escaped(out, t.tree_title);
  size_t changed = changed_folder_count(r.comparison.dir_changes);
  append_format(out, " ({}", changed);
  append_escaped(out, t.tree_count_suffix);
  out += ")</h2>\n";
  // With no changed folder the empty-tree text stands in for the tree.
  if (changed == 0) {
    out += "<p class=\"empty\">";
    append_escaped(out, t.empty_tree);
    out += "</p>\n";
  } else {
    // The tree receives pass_on, so it can hand on its output while it grows.
    append_folder_tree(out, r.comparison, r.answers, r.language, pass_on);
  }
  out += "</section>\n";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // The size is known in advance: every started group of 3 bytes becomes 4 characters. Example: 4
  // bytes take (4 + 2) / 3 × 4 = 8 characters.
  out.resize((bytes.size() + 2) / 3 * 4);
  size_t o = 0;
  size_t i = 0;
  // The cast through unsigned char keeps bytes of 0x80 and above from sign-extending into the high
  // bits of the 24-bit group.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, which are read as four 6-bit alphabet indexes from the top down.
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out[o++] = BASE64_ALPHABET[v >> 18];
    out[o++] = BASE64_ALPHABET[(v >> 12) & 63];
    out[o++] = BASE64_ALPHABET[(v >> 6) & 63];
    out[o++] = BASE64_ALPHABET[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero. One leftover byte yields two characters plus "==", and
    // two leftover bytes yield three characters plus "=".
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out[o++] = BASE64_ALPHABET[v >> 18];
    out[o++] = BASE64_ALPHABET[(v >> 12) & 63];
    out[o++] = rest == 2 ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

namespace {

// The whole page into `out`, handed on through `pass_on` (when given) as it grows.
void write_page(std::string& out, const ReportRequest& request, int64_t now, const PassOnPage& pass_on) {
  // The texts are looked up once and shared by every part of the page.
  const ReportTexts& t = report_texts(request.language);
  append_head(out, t, request.language);
  out += "<body>\n<div class=\"container\">\n";
  append_header(out, request, t, now);
  out += '\n';
  append_cards(out, request, t);
  out += '\n';
  append_trend_section(out, request, t);
  append_bar_section(out, request, t);
  // Everything before the tree is handed on here, so the tree, the part that grows with the
  // comparison, starts from an empty buffer.
  if (pass_on) pass_on(out);
  append_tree_section(out, request, t, pass_on);
  out += "</div>\n</body>\n</html>";
}

}  // namespace

std::string build_history_report(const ReportRequest& request, int64_t now) {
  std::string out;
  out.reserve(expected_page_bytes(request));
  // No pass_on is given, so the whole page stays in `out`.
  write_page(out, request, now, {});
  return out;
}

void write_history_report(const ReportRequest& request, int64_t now, const ByteSink& sink) {
  // One buffer, written and handed on again and again, stays in the cache; a whole page
  // would be fresh memory faulted in page by page.
  std::string buffer;
  // The buffer gets room beyond PAGE_PIECE_BYTES, so text that runs past that size before it is
  // handed on does not reallocate the buffer.
  buffer.reserve(PAGE_PIECE_BYTES + PAGE_PIECE_BYTES / 4);
  auto pass_on = [&](std::string& piece) {
    // The sink is never handed an empty span.
    if (piece.empty()) return;
    sink(std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
    // clear() keeps the capacity, so every piece reuses the same memory.
    piece.clear();
  };
  write_page(buffer, request, now, pass_on);
  // This last flush sends whatever followed the final pass_on inside write_page, such as the
  // closing tags.
  pass_on(buffer);
}

int64_t report_time_now() {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // A clock set before 1970 gives 0 rather than a negative time.
  return now < 0 ? 0 : now;
}

std::string build_history_report(const ReportRequest& request) { return build_history_report(request, report_time_now()); }
