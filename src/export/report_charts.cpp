// The report's charts and folder tree.
#include "export/report_charts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "export/report_text.h"
#include "utils/format.h"
#include "utils/text.h"

namespace {

constexpr double PLOT_LEFT = 78.0;
constexpr double PLOT_WIDTH = 1006.0;
constexpr double PLOT_TOP = 14.0;
constexpr double PLOT_HEIGHT = 160.0;
constexpr double PLOT_BOTTOM = PLOT_TOP + PLOT_HEIGHT;
// The points keep this far inside the plot's sides, so that a marker (radius 7 and half its
// 2 px outline) at the first or last point stays clear of the size labels left of the plot
// and of the chart's right edge.
constexpr double POINT_INSET = 14.0;
constexpr double POINTS_LEFT = PLOT_LEFT + POINT_INSET;
constexpr double POINTS_WIDTH = PLOT_WIDTH - 2 * POINT_INSET;

constexpr int BAR_ROW_HEIGHT = 33;
constexpr int BAR_TOP = 36;
constexpr int BAR_BOTTOM_MARGIN = 12;
constexpr double BAR_CENTRE = 540.0;
constexpr double BAR_MAX_WIDTH = 180.0;

// The value range of the trend's axis.
struct TrendScale {
  uint64_t top = 0;
  uint64_t bottom = 0;
  uint64_t range = 1;
};

TrendScale trend_scale(const TrendPairs& plotted) {
  auto [lo, hi] = std::minmax_element(plotted.begin(), plotted.end(),
                                      [](const auto& a, const auto& b) { return a.size < b.size; });
  uint64_t smin = lo->size;
  uint64_t smax = hi->size;
  uint64_t m = (smax - smin) / 20;
  TrendScale s;
  s.top = smax > UINT64_MAX - m ? UINT64_MAX : smax + m;
  s.bottom = m > smin ? 0 : smin - m;
  s.range = s.top - s.bottom == 0 ? 1 : s.top - s.bottom;
  return s;
}

// top - k/4 of the range, truncated to whole bytes, in exact integer arithmetic.
uint64_t grid_value(const TrendScale& s, unsigned k) {
  // k/4 of the range rounded up, without overflow: whole quarters, then the remainder's part.
  uint64_t down = s.range / 4 * k + (s.range % 4 * k + 3) / 4;
  return down > s.top ? 0 : s.top - down;
}

std::pair<double, double> trend_point(const TrendScale& s, size_t i, size_t n, uint64_t size) {
  double x = static_cast<double>(i) / static_cast<double>(n - 1) * POINTS_WIDTH + POINTS_LEFT;
  double above = size > s.bottom ? static_cast<double>(size - s.bottom) : 0.0;
  double y = PLOT_BOTTOM - above / static_cast<double>(s.range) * PLOT_HEIGHT;
  return {x, y};
}

void append_point(std::string& out, std::pair<double, double> p) {
  append_format(out, "{:.1f},{:.1f}", p.first, p.second);
}

bool is_top_level(const DirChange& c) { return c.delta != 0 && c.path.is_top_level(); }

// Stable order of the rows by `less`, as pointers into `dirs`.
template <class Keep, class Less>
std::vector<const DirChange*> sorted_rows(const std::vector<DirChange>& dirs, Keep keep, Less less) {
  std::vector<const DirChange*> rows;
  for (const DirChange& c : dirs) {
    if (keep(c)) rows.push_back(&c);
  }
  std::stable_sort(rows.begin(), rows.end(), less);
  return rows;
}

uint64_t largest_change(const std::vector<const DirChange*>& rows) {
  uint64_t most = 0;
  for (const DirChange* c : rows) most = std::max(most, magnitude(c->delta));
  return most;
}

// Whether `path` lies below the open folder `top` of the tree: its text goes on from `top`'s
// with "\" or "/".
bool nests_in(RowPath path, RowPath top) {
  if (top.empty()) return !path.empty();
  if (path.size() <= top.size()) return false;
  // Most often `top` is a folder above, found by walking up from `path`.
  const RowPath::Node* at = path.node();
  while (at->parent && at->parent->length > top.size()) at = at->parent;
  if (at->parent && at->parent->length == top.size()) return RowPath(at->parent) == top;
  // A piece goes on past `top`'s text (a piece may hold separators): the texts decide.
  thread_local std::string path_text, top_text;
  path_text.clear();
  top_text.clear();
  path.append_to(path_text);
  top.append_to(top_text);
  return path_text.starts_with(top_text) && (path_text[top.size()] == '\\' || path_text[top.size()] == '/');
}

void append_summary(std::string& out, const DirChange& c, uint64_t largest) {
  bool grew = c.delta > 0;
  std::string_view cls = grew ? "grew" : "shrank";
  double width = std::min(50.0, static_cast<double>(magnitude(c.delta)) / static_cast<double>(largest) * 50.0);
  append_format(out, FMT_COMPILE("<summary class=\"dir-row {}\"><span class=\"ti\">{}</span><span class=\"dn\">"),
                 cls, grew ? "▲" : "▼");
  append_escaped_name(out, c.name);
  append_format(out,
                 FMT_COMPILE("</span><span class=\"delta-bar-wrap\"><span class=\"delta-bar-cl\"></span>"
                 "<span class=\"delta-bar-fill {}\" style=\"{}:50%;width:{:.1f}%\"></span></span>"
                 "<span class=\"sz\">{}</span><span class=\"arrow\">→</span><span class=\"sz\">{}</span>"
                 "<span class=\"dl {}\">{} ({})</span></summary>\n"),
                 grew ? "pos" : "neg", grew ? "left" : "right", width, format_size(c.old_size),
                 format_size(c.new_size), cls, signed_size(c.delta), signed_percentage(c.delta, c.delta_pct));
}

// The file changes of the shown folders, grouped by folder in one flat list: the group of
// row r is [start[r], start[r + 1]), in the comparison's order.
struct FileGroups {
  std::vector<const FileChange*> files;
  std::vector<uint32_t> start;

  std::span<const FileChange*> of(size_t row) {
    return std::span(files).subspan(start[row], start[row + 1] - start[row]);
  }
};

FileGroups group_files(const std::vector<const DirChange*>& rows, const std::vector<FileChange>& changes) {
  // A comparison gives each path text one node, which its folder's row and file rows share.
  auto key = [](RowPath path) { return path.empty() ? nullptr : path.node(); };
  std::unordered_map<const RowPath::Node*, uint32_t> row_of;
  row_of.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) row_of.emplace(key(rows[i]->path), static_cast<uint32_t>(i));
  // Counting sort by row: one lookup per file, no list per folder.
  constexpr uint32_t NONE = UINT32_MAX;
  std::vector<uint32_t> row_of_file(changes.size(), NONE);
  FileGroups g;
  g.start.assign(rows.size() + 1, 0);
  for (size_t i = 0; i < changes.size(); ++i) {
    auto it = row_of.find(key(changes[i].dir_path));
    if (it == row_of.end()) continue;
    row_of_file[i] = it->second;
    ++g.start[it->second + 1];
  }
  for (size_t r = 0; r < rows.size(); ++r) g.start[r + 1] += g.start[r];
  g.files.resize(g.start.back());
  std::vector<uint32_t> next(g.start.begin(), g.start.end() - 1);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (row_of_file[i] != NONE) g.files[next[row_of_file[i]]++] = &changes[i];
  }
  return g;
}

void append_file_block(std::string& out, std::span<const FileChange*> files, Language lang) {
  std::stable_sort(files.begin(), files.end(), [](const FileChange* a, const FileChange* b) {
    return magnitude(a->delta) > magnitude(b->delta);
  });
  append_format(out,
                 "<details class=\"files-inline\"><summary>{}</summary><table class=\"file-mini-table\"><tbody>",
                 file_change_summary(lang, files.size()));
  for (const FileChange* f : files) {
    std::string_view cls = f->old_size == 0 ? "nf" : f->new_size == 0 ? "df" : "cf";
    std::string_view mark = f->old_size == 0 ? "+" : f->new_size == 0 ? "−" : "≈";
    append_format(out, FMT_COMPILE("<tr class=\"{}\"><td style=\"width:20px;font-weight:700\">{}</td><td>"),
                   cls, mark);
    append_escaped_name(out, f->name);
    append_format(out, FMT_COMPILE("</td><td>{}</td><td>{}</td><td class=\"dc\">{}</td></tr>"),
                   f->old_size == 0 ? "—" : format_size(f->old_size),
                   f->new_size == 0 ? "—" : format_size(f->new_size), signed_size(f->delta));
  }
  out += "</tbody></table></details>\n";
}

// The entries in the order they are drawn, left to right: by time, oldest first. The
// History list gives them newest first.
std::vector<const TrendEntry*> oldest_first(const TrendPairs& plotted) {
  std::vector<const TrendEntry*> out;
  out.reserve(plotted.size());
  for (auto it = plotted.rbegin(); it != plotted.rend(); ++it) out.push_back(&*it);
  std::stable_sort(out.begin(), out.end(),
                   [](const TrendEntry* a, const TrendEntry* b) { return a->timestamp < b->timestamp; });
  return out;
}

// The drawn index of the snapshot taken at `ts`, other than `taken`: one point per snapshot,
// even when another was saved in the same second.
std::optional<size_t> point_at_time(const std::vector<const TrendEntry*>& shown, uint64_t ts,
                                    std::optional<size_t> taken = std::nullopt) {
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]->timestamp == ts && i != taken) return i;
  }
  return std::nullopt;
}

}  // namespace

TrendPairs plotted_trend_pairs(const TrendPairs& pairs) {
  TrendPairs out;
  out.reserve(pairs.size());
  for (const auto& p : pairs) {
    if (p.size != 0) out.push_back(p);
  }
  return out;
}

void append_trend_chart(std::string& out, const TrendPairs& plotted, uint64_t newer_ts, uint64_t older_ts) {
  if (plotted.size() < 2) return;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 210\" style=\"width:100%;display:block\">";
  out += "<rect width=\"1100\" height=\"210\" fill=\"#ffffff\"/>";
  TrendScale scale = trend_scale(plotted);
  for (unsigned k = 0; k <= 4; ++k) {
    double y = PLOT_TOP + k * 0.25 * PLOT_HEIGHT;
    append_format(out,
                   "<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#d0d7de\" stroke-width=\"1\"/>"
                   "<text x=\"73.0\" y=\"{:.1f}\" fill=\"#8c959f\" font-size=\"11\" text-anchor=\"end\" "
                   "dominant-baseline=\"middle\">{}</text>",
                   PLOT_LEFT, y, PLOT_LEFT + PLOT_WIDTH, y, y, format_size(grid_value(scale, k)));
  }
  std::vector<const TrendEntry*> shown = oldest_first(plotted);
  size_t n = shown.size();
  std::vector<std::pair<double, double>> points;
  points.reserve(n);
  for (size_t i = 0; i < n; ++i) points.push_back(trend_point(scale, i, n, shown[i]->size));

  append_format(out, "<polygon points=\"{:.1f},{:.1f}", points.front().first, PLOT_BOTTOM);
  for (const auto& p : points) {
    out += ' ';
    append_point(out, p);
  }
  append_format(out, " {:.1f},{:.1f}\" fill=\"#dbeafe\" opacity=\"0.7\"/><polyline points=\"", points.back().first,
                 PLOT_BOTTOM);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    append_point(out, points[i]);
  }
  out += "\" fill=\"none\" stroke=\"#0969da\" stroke-width=\"2.5\" stroke-linejoin=\"round\"/>";

  std::optional<size_t> newer = point_at_time(shown, newer_ts);
  std::optional<size_t> older = point_at_time(shown, older_ts, newer);
  for (size_t i = 0; i < n; ++i) {
    std::string_view fill = i == newer ? "#cf222e" : i == older ? "#bc4c00" : "";
    if (fill.empty()) continue;
    append_format(out, "<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"7\" fill=\"{}\" stroke=\"#ffffff\" stroke-width=\"2\"/>",
                   points[i].first, points[i].second, fill);
  }
  // The first label starts at its point and the last ends at its point, so that neither
  // runs past the chart's edges.
  size_t step = std::max<size_t>(1, (n + 9) / 10);
  for (size_t i = 0; i < n; i += step) {
    std::string_view anchor = i == 0 ? "start" : i == n - 1 ? "end" : "middle";
    append_format(out, "<text x=\"{:.1f}\" y=\"192.0\" fill=\"#8c959f\" font-size=\"10\" text-anchor=\"{}\">",
                   points[i].first, anchor);
    append_escaped(out, utf8_byte_prefix(shown[i]->label, 10));
    out += "</text>";
  }
  out += "</svg>";
}

bool has_top_level_change(const std::vector<DirChange>& dirs) {
  return std::any_of(dirs.begin(), dirs.end(), is_top_level);
}

void append_bar_chart(std::string& out, const std::vector<DirChange>& dirs, Language lang) {
  auto rows = sorted_rows(dirs, is_top_level, [](const DirChange* a, const DirChange* b) { return a->delta > b->delta; });
  if (rows.empty()) return;
  const ReportTexts& t = report_texts(lang);
  uint64_t largest = largest_change(rows);
  int height = static_cast<int>(rows.size()) * BAR_ROW_HEIGHT + BAR_TOP + BAR_BOTTOM_MARGIN;
  append_format(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 {0}\" style=\"width:100%;display:block\">"
                 "<rect width=\"1100\" height=\"{0}\" fill=\"#ffffff\"/>"
                 "<line x1=\"{1:.1f}\" y1=\"{2}\" x2=\"{1:.1f}\" y2=\"{3}\" stroke=\"#d0d7de\" stroke-width=\"1\"/>"
                 "<text x=\"532.0\" y=\"22\" fill=\"#8c959f\" font-size=\"12\" text-anchor=\"end\">",
                 height, BAR_CENTRE, BAR_TOP, height - BAR_BOTTOM_MARGIN);
  append_escaped(out, t.shrink_heading);
  out += "</text><text x=\"548.0\" y=\"22\" fill=\"#8c959f\" font-size=\"12\" text-anchor=\"start\">";
  append_escaped(out, t.grow_heading);
  out += "</text>";
  for (size_t i = 0; i < rows.size(); ++i) {
    const DirChange& c = *rows[i];
    double y = static_cast<double>(i * BAR_ROW_HEIGHT + BAR_TOP);
    double ym = y + 14;
    if (i % 2 == 0) {
      append_format(out, "<rect x=\"0\" y=\"{:.1f}\" width=\"1100\" height=\"28\" fill=\"#f6f8fa\" opacity=\"0.8\"/>", y);
    }
    // The label sits in a viewport of its own row, which cuts what a name draws outside it
    // (a stack of combining marks would otherwise paint over the rows above).
    append_format(out,
                   "<svg x=\"0\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"28\">"
                   "<text x=\"330.0\" y=\"14.0\" fill=\"#24292f\" font-size=\"13\" text-anchor=\"end\" "
                   "dominant-baseline=\"middle\">",
                   y, BAR_CENTRE - BAR_MAX_WIDTH);
    append_escaped(out, isolate_name(c.name));
    out += "</text></svg>";
    double w = std::min(BAR_MAX_WIDTH, static_cast<double>(magnitude(c.delta)) / static_cast<double>(largest) * 200.0 * 0.9);
    bool grew = c.delta > 0;
    std::string_view colour = grew ? "#cf222e" : "#1a7f37";
    append_format(out,
                   "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"28\" fill=\"{}\" opacity=\"0.75\" rx=\"2\"/>"
                   "<text x=\"760.0\" y=\"{:.1f}\" fill=\"{}\" font-size=\"12\" text-anchor=\"start\" "
                   "dominant-baseline=\"middle\">{}</text>",
                   grew ? BAR_CENTRE : BAR_CENTRE - w, y, w, colour, ym, colour, bar_chart_size(c.delta));
  }
  out += "</svg>";
}

size_t changed_folder_count(const std::vector<DirChange>& dirs) {
  return static_cast<size_t>(std::count_if(dirs.begin(), dirs.end(), [](const DirChange& c) { return c.delta != 0; }));
}

void append_folder_tree(std::string& out, const SnapshotComparison& comparison,
                        const std::map<std::string, ServerResponse>& answers, Language lang,
                        const PassOnPage& pass_on) {
  auto rows = sorted_rows(comparison.dir_changes, [](const DirChange& c) { return c.delta != 0; },
                          [](const DirChange* a, const DirChange* b) { return a->path < b->path; });
  if (rows.empty()) return;
  FileGroups groups = group_files(rows, comparison.file_changes);
  uint64_t largest = largest_change(rows);
  std::string_view analysis_summary = report_texts(lang).analysis_summary;

  std::vector<RowPath> open;
  // The rows go by path, as the answers do: one walk over both finds a row's answer.
  auto answer = answers.begin();
  std::string path;
  for (size_t r = 0; r < rows.size(); ++r) {
    const DirChange* c = rows[r];
    while (!open.empty() && !nests_in(c->path, open.back())) {
      open.pop_back();
      out += "</details>\n";
    }
    out += "<details>\n";
    append_summary(out, *c, largest);
    if (answer != answers.end()) {
      path.clear();
      c->path.append_to(path);
    }
    while (answer != answers.end() && answer->first < path) ++answer;
    if (answer != answers.end() && answer->first == path) {
      append_format(out, "<details class=\"ai-block\"><summary>🤖 {}</summary><pre class=\"ai-text\">",
                     analysis_summary);
      append_escaped(out, answer->second.text);
      out += "</pre></details>\n";
    }
    if (auto group = groups.of(r); !group.empty()) append_file_block(out, group, lang);
    open.push_back(c->path);
    if (pass_on && out.size() >= PAGE_PIECE_BYTES) pass_on(out);
  }
  for (size_t i = 0; i < open.size(); ++i) out += "</details>\n";
}
