// The report's text table and text forms.
#include "export/report_text.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "settings/texts.h"
#include "utils/format.h"
#include "utils/text.h"
#include "utils/time_format.h"
#include "utils/utf8.h"

namespace {

// The ranking title and the analysis summary are the window's own texts.
ReportTexts with_ui_texts(ReportTexts texts, Language lang) {
  // The two fields left empty in each literal below are filled here from the window's own table
  // for the same language, so the report and the window use one wording for the ranking title and
  // the analysis summary.
  const UiTexts& ui = ui_texts(lang);
  texts.bar_title = ui.change_ranking_title;
  texts.analysis_summary = ui.ai_analysis_title;
  return texts;
}

// Each entry must sit at the index that language_index gives its language, because report_texts
// picks entries by that index alone.
const std::array<ReportTexts, 5>& all_texts() {
  // The table is a function-local static, built once on the first call. Its string_views point at
  // literals, so the references that report_texts hands out stay valid for the program's whole
  // life.
  static const std::array<ReportTexts, 5> TEXTS = {
      with_ui_texts(
          ReportTexts{
              .title = "Zorvilane History Report",
              .generated_label = "Generated",
              .path_label = "Path",
              .card_a_label = "Snapshot A (newer)",
              .card_b_label = "Snapshot B (older)",
              .delta_card_label = "Total Delta",
              .trend_title = "Disk Usage Trend",
              .trend_count_suffix = " snapshots",
              .no_chart = "(Not enough history to render chart)",
              .shrink_heading = "◀ Shrank",
              .grow_heading = "Grew ▶",
              .tree_title = "Directory Changes",
              .tree_count_suffix = " directories changed",
              .empty_tree = "No directory changes",
          },
          Language::English),
      with_ui_texts(
          ReportTexts{
              .title = "Zorvilane 历史对比报告",
              .generated_label = "生成时间",
              .path_label = "对比路径",
              .card_a_label = "快照 A（新）",
              .card_b_label = "快照 B（旧）",
              .delta_card_label = "总变化",
              .trend_title = "磁盘使用趋势",
              .trend_count_suffix = "个时间点",
              .no_chart = "（历史记录不足，无法生成趋势图）",
              .shrink_heading = "◀ 减少",
              .grow_heading = "增大 ▶",
              .tree_title = "目录变化",
              .tree_count_suffix = "个目录有变化",
              .empty_tree = "无目录变化",
          },
          Language::SimplifiedChinese),
      with_ui_texts(
          ReportTexts{
              .title = "Zorvilane 歷史對比報告",
              .generated_label = "產生時間",
              .path_label = "對比路徑",
              .card_a_label = "快照 A（新）",
              .card_b_label = "快照 B（舊）",
              .delta_card_label = "總變化",
              .trend_title = "磁碟使用趨勢",
              .trend_count_suffix = "個時間點",
              .no_chart = "（歷史記錄不足，無法產生趨勢圖）",
              .shrink_heading = "◀ 減少",
              .grow_heading = "增大 ▶",
              .tree_title = "目錄變化",
              .tree_count_suffix = "個目錄有變化",
              .empty_tree = "無目錄變化",
          },
          Language::TraditionalChinese),
      with_ui_texts(
          ReportTexts{
              .title = "Zorvilane 履歴比較レポート",
              .generated_label = "生成日時",
              .path_label = "比較パス",
              .card_a_label = "スナップショット A（新）",
              .card_b_label = "スナップショット B（旧）",
              .delta_card_label = "合計変化量",
              .trend_title = "ディスク使用量トレンド",
              .trend_count_suffix = "個のスナップショット",
              .no_chart = "（履歴不足のためトレンドグラフを生成できない）",
              .shrink_heading = "◀ 減少",
              .grow_heading = "増加 ▶",
              .tree_title = "ディレクトリ変化",
              .tree_count_suffix = "個のディレクトリが変化",
              .empty_tree = "ディレクトリ変化なし",
          },
          Language::Japanese),
      with_ui_texts(
          ReportTexts{
              .title = "Zorvilane 이력 비교 보고서",
              .generated_label = "생성 시각",
              .path_label = "비교 경로",
              .card_a_label = "스냅샷 A (최신)",
              .card_b_label = "스냅샷 B (이전)",
              .delta_card_label = "전체 변화량",
              .trend_title = "디스크 사용량 추세",
              .trend_count_suffix = "개 스냅샷",
              .no_chart = "(이력이 부족하여 추세 그래프를 생성할 수 없습니다)",
              .shrink_heading = "◀ 감소",
              .grow_heading = "증가 ▶",
              .tree_title = "폴더 변화",
              .tree_count_suffix = "개 폴더 변화",
              .empty_tree = "폴더 변경 없음",
          },
          Language::Korean),
  };
  return TEXTS;
}

// Whether a byte needs an entity: "&", "<", ">" and the double quote.
bool needs_entity(char c) {
  // All four lie below "?", so most bytes are passed by the first test.
  return static_cast<unsigned char>(c) <= '>' && (c == '&' || c == '<' || c == '>' || c == '"');
}

// Example: "a<b" copies "a", appends "&lt;", resumes at "b", copies it, and then returns at the
// end of the text, giving "a&lt;b".
void append_escaped_valid(std::string& out, std::string_view text) {
  // Runs of plain characters are copied whole; the search for the next special one is a
  // plain loop, as a search for any of a set tests each byte against the whole set.
  size_t from = 0;
  for (;;) {
    size_t special = from;
    while (special < text.size() && !needs_entity(text[special])) ++special;
    out.append(text.data() + from, special - from);
    // The function returns only after the last run has been copied. Text with no special byte is
    // appended in one call, and empty text appends nothing.
    if (special == text.size()) return;
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Only the double quote reaches this case, since needs_entity stops the scan at no other
      // byte.
      default: out += "&quot;"; break;
    }
    // The scan resumes just past the special byte, so adjacent ones such as "<<" each get their
    // own entity.
    from = special + 1;
  }
}

}  // namespace

// The returned reference points into the static table and never dangles.
const ReportTexts& report_texts(Language lang) { return all_texts()[language_index(lang)]; }

std::string file_change_summary(Language lang, size_t count) {
  switch (lang) {
    // Only the English form changes with the count: 1 gives "📄 1 file change", and 3 gives "📄 3
    // file changes".
    case Language::English: return fmt::format("📄 {} file change{}", count, count == 1 ? "" : "s");
    case Language::SimplifiedChinese: return fmt::format("📄 {} 个文件变化", count);
    case Language::TraditionalChinese: return fmt::format("📄 {} 個檔案變化", count);
    case Language::Japanese: return fmt::format("📄 {} 個のファイル変化", count);
    case Language::Korean: return fmt::format("📄 파일 변경 {} 개", count);
  }
  // This line is reached only for a value outside the five named languages, which then gets the
  // English form.
  return fmt::format("📄 {} file change{}", count, count == 1 ? "" : "s");
}

void append_escaped(std::string& out, std::string_view text) {
  // Valid text is escaped as it stands. Otherwise bytes_as_text makes a visible copy first, and
  // that copy is what gets escaped.
  if (is_valid_utf8(text)) {
    append_escaped_valid(out, text);
  } else {
    append_escaped_valid(out, bytes_as_text(text));
  }
}

void append_escaped_name(std::string& out, std::string_view name) {
  // The <bdi> element wraps even an empty name, so every row has the same markup.
  out += "<bdi>";
  // Most names hold no hidden character: they are escaped without a copy.
  if (holds_hidden_character(name)) append_escaped(out, show_hidden_characters(name));
  else append_escaped(out, name);
  out += "</bdi>";
}

void append_escaped_path(std::string& out, std::string_view path) {
  size_t start = 0;
  // The loop visits the empty tail after a trailing separator, because start may equal the size.
  // Example: "a/b" gives <bdi>a</bdi>, then "/", then <bdi>b</bdi>.
  while (start <= path.size()) {
    size_t end = std::min(path.find_first_of("/\\", start), path.size());
    // Empty parts get no element: "/x" yields "/" and then <bdi>x</bdi>. "a//b" keeps both
    // separators, and an empty path appends nothing.
    if (end > start) append_escaped_name(out, path.substr(start, end - start));
    if (end == path.size()) break;
    out += path[end];
    start = end + 1;
  }
}

std::string format_report_time(int64_t unix_secs) {
  // The offset is asked for at the instant itself, so a time inside daylight saving gets that
  // period's offset rather than the current one.
  return format_timestamp_at(unix_secs, platform::local_utc_offset_seconds(unix_secs));
}

std::string signed_size(int64_t delta) {
  // A change of zero counts as growth and gets "+".
  if (delta >= 0) return "+" + format_size(static_cast<uint64_t>(delta));
  // A negative change carries no sign here. magnitude takes INT64_MIN as well, which plain
  // negation would overflow.
  return format_size(magnitude(delta));
}

std::string signed_percentage(int64_t delta, double pct) {
  // The "+" is chosen by delta, not by pct; a negative pct prints its own sign.
  return fmt::format(FMT_COMPILE("{}{:.1f}%"), delta >= 0 ? "+" : "", pct);
}

std::string bar_chart_size(int64_t delta) {
  // Unlike signed_size, this form writes an explicit "-" for a negative change.
  return (delta >= 0 ? "+" : "-") + format_size(magnitude(delta));
}

std::string_view utf8_byte_prefix(std::string_view text, size_t max_bytes) {
  // Text that already fits is returned whole. For longer text, end starts at max_bytes, which is
  // below the size, so text[end] stays in range.
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Step back over continuation bytes so that no character is cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}
