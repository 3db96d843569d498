// The C: Clean tab's choices and texts.
#include "app/view/cleanup_content.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "snapshot/snapshot_trend.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

// 2^20 bytes, the unit of both size-tone tables.
constexpr uint64_t MIB = 1'048'576;

// English, Simplified Chinese (also shown for Traditional Chinese), Japanese, Korean.
constexpr std::array<CleanupTexts, 4> TEXTS = {{
    {"Scanning…", "Cleaning…", "Done", "items cleaned", "✓  Freed: ", "items could not be cleaned",
     "⚠  {} {} (files may be in use or lack permissions)", "Analysing cleanable content…",
     "{} items selected · freeable: ", "Large files ≥", "Rescan", "Clean Now", "Categories", "{} files", "none",
     "Scanning, please wait…", "Cleaning {}/{}…", "No cleanable items found",
     "The following items could not be cleaned (in use or insufficient permissions):", "Path / Name", "Size",
     "Modified", "Click an item to view details", "Type", "File", "Directory", "Category", "Full Path"},
    {"正在扫描…", "正在清理…", "清理完成", "项已清理", "✓  本次释放：", "项无法清理",
     "⚠  {} 项无法清理（可能被占用或权限不足）", "正在分析可清理内容…", "已选 {} 项 · 可释放 ", "大文件 ≥",
     "重新扫描", "开始清理", "清理分类", "{} 个文件", "无", "正在扫描，请稍候…", "正在清理 {}/{}，请稍候…",
     "未找到可清理的项目", "以下文件无法清理（可能被占用或权限不足）：", "路径 / 名称", "大小", "修改时间",
     "点击列表中的文件或目录查看详情", "类型", "文件", "目录", "分类", "完整路径"},
    {"スキャン中…", "クリーンアップ中…", "完了", "件クリーンアップ済み", "✓  解放済み:", "件のクリーンアップに失敗",
     "⚠  {} {}（ファイルが使用中か権限不足）", "クリーンアップ可能なコンテンツを分析中…", "{} 件選択 · 解放可能:",
     "大ファイル ≥", "再スキャン", "今すぐクリーンアップ", "カテゴリ", "{} ファイル", "なし",
     "スキャン中、お待ちください…", "クリーンアップ中 {}/{}…", "クリーンアップ可能な項目なし",
     "以下の項目はクリーンアップできなかった（使用中か権限不足）:", "パス / 名前", "サイズ", "更新日時",
     "項目をクリックして詳細を表示", "種類", "ファイル", "ディレクトリ", "カテゴリ", "完全パス"},
    {"스캔 중…", "정리 중…", "완료", "개 항목 정리됨", "✓  해제됨: ", "개 항목을 정리할 수 없음",
     "⚠  {} {} (파일이 사용 중이거나 권한 부족)", "정리 가능한 항목을 분석 중…", "{} 개 선택 · 해제 가능: ",
     "대용량 파일 ≥", "다시 스캔", "지금 정리", "정리 분류", "파일 {} 개", "없음", "스캔 중, 잠시 기다려 주세요…",
     "정리 중 {}/{}…", "정리 가능한 항목을 찾을 수 없습니다", "다음 항목을 정리할 수 없습니다 (사용 중이거나 권한 부족):",
     "경로 / 이름", "크기", "수정 날짜", "목록에서 항목을 클릭하여 자세히 보기", "종류", "파일", "폴더", "분류",
     "전체 경로"},
}};

// Picks the TEXTS row; English and any unlisted value use row 0, and both Chinese variants share
// row 1.
size_t table_index(Language language) {
  switch (language) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese: return 1;
    case Language::Japanese: return 2;
    case Language::Korean: return 3;
    default: return 0;
  }
}

// The templates are chosen at run time, so fmt cannot check them at compile time; through
// fmt::runtime, a placeholder with no argument throws fmt::format_error at the call.
std::string format_runtime(std::string_view pattern, const auto&... args) {
  return fmt::format(fmt::runtime(pattern), args...);
}

}  // namespace

CleanupPaneWidths cleanup_pane_widths(float window_width, float advisor_pane_width) {
  // The rule beside the category list and the pane divider take 1 and 2 pixels.
  float room = window_width - 3 - CLEANUP_MIDDLE_MIN_WIDTH;
  float full_list = static_cast<float>(CLEANUP_CATEGORY_PANEL_WIDTH);
  CleanupPaneWidths w;
  // With the pane at 300, a 1200-wide window gives room 837 and keeps the pane at 300 and the list
  // at 320. At 900, room 537 leaves the pane 217 and the list 320. At 700, room 337 puts the pane
  // at its 150 floor and clamps the list to 240, and together they then exceed the window.
  w.pane = std::max(0.0f, std::min(advisor_pane_width, std::max(CLEANUP_PANE_MIN_WIDTH, room - full_list)));
  w.categories = std::clamp(room - w.pane, CLEANUP_CATEGORY_MIN_WIDTH, full_list);
  return w;
}

CleanupStatus cleanup_status(bool scanning, bool cleaning, bool has_result, bool items_empty) {
  if (scanning) return CleanupStatus::Scanning;
  if (cleaning) return CleanupStatus::Cleaning;
  if (has_result) return CleanupStatus::Result;
  if (items_empty) return CleanupStatus::Analysing;
  return CleanupStatus::Selection;
}

CleanProgressView clean_progress_view(std::optional<std::pair<uint64_t, uint64_t>> progress) {
  CleanProgressView v;
  if (progress) std::tie(v.done, v.total) = *progress;
  // Dividing by max(total, 1) avoids a zero divisor, and the min caps the bar when done exceeds
  // total; 1 of 4 gives ratio 0.25, percent 25, filled 75 and rest 225.
  v.ratio = std::min(static_cast<float>(v.done) / static_cast<float>(std::max<uint64_t>(v.total, 1)), 1.0f);
  float percent = v.ratio * 100.0f;
  // The cast truncates (33.3 becomes 33); non-positive or NaN values give 0, so the unsigned cast
  // never receives them.
  v.percent = std::isnan(percent) || percent <= 0 ? 0 : static_cast<uint32_t>(percent);
  v.filled = v.ratio * CLEAN_PROGRESS_BAR_WIDTH;
  v.rest = std::max(CLEAN_PROGRESS_BAR_WIDTH - v.filled, 0.0f);
  return v;
}

SizeTone total_size_tone(uint64_t bytes) {
  // The thresholds are one byte past 50 and 500 MiB (52,428,801 and 524,288,001), whereas
  // item_size_tone uses exactly 100 MiB and 1 GiB.
  return size_tone(bytes, {.large = 50 * MIB + 1, .huge = 500 * MIB + 1});
}

SizeTone item_size_tone(uint64_t bytes) { return size_tone(bytes, {.large = 100 * MIB, .huge = 1024 * MIB}); }

ShareBar cleanup_share_bar(uint64_t size, uint64_t visible_total) {
  ShareBar bar;
  // Only the drawn width is capped, not the ratio, and a visible total of 0 divides by 1. For
  // example, size 30 of 100 gives ratio 0.3, filled 30 and rest 70.
  bar.ratio = static_cast<float>(size) / static_cast<float>(std::max<uint64_t>(visible_total, 1));
  bar.filled = std::max(std::min(bar.ratio, 1.0f) * CLEANUP_SHARE_BAR_WIDTH, 0.0f);
  bar.rest = std::max(CLEANUP_SHARE_BAR_WIDTH - bar.filled, 0.0f);
  bar.tone = bar_tone(bar.ratio, {.medium = 0.25f, .high = 0.5f});
  return bar;
}

std::vector<size_t> visible_cleanup_indices(const std::vector<CleanupItem>& items, uint8_t category) {
  std::vector<size_t> out;
  for (size_t i = 0; i < items.size(); ++i) {
    // Compares the category's underlying byte with `category`; the byte ALL_CLEANUP_CATEGORIES (8)
    // lists every index.
    if (category == ALL_CLEANUP_CATEGORIES || static_cast<uint8_t>(items[i].category) == category) out.push_back(i);
  }
  return out;
}

uint64_t cleanup_size_of(const std::vector<CleanupItem>& items, const std::vector<size_t>& indices) {
  uint64_t total = 0;
  for (size_t i : indices) total += items[i].size;
  return total;
}

std::array<CategoryTotal, CLEANUP_CATEGORY_COUNT> cleanup_category_totals(const std::vector<CleanupItem>& items,
                                                                          const CleanupSelection& selection) {
  std::array<CategoryTotal, CLEANUP_CATEGORY_COUNT> totals{};
  for (size_t i = 0; i < items.size(); ++i) {
    auto c = static_cast<size_t>(items[i].category);
    // Items whose category value lies outside the array are skipped rather than indexed out of
    // range.
    if (c >= CLEANUP_CATEGORY_COUNT) continue;
    totals[c].size += items[i].size;
    totals[c].count += 1;
    // The selection is looked up by item index, so it must refer to this same items vector.
    if (selection.contains(i)) totals[c].selected += 1;
  }
  return totals;
}

std::optional<size_t> find_cleanup_item(const std::vector<CleanupItem>& items, const std::filesystem::path& path) {
  for (size_t i = 0; i < items.size(); ++i) {
    // A linear scan that returns the first exact match; std::filesystem::path compares lexically,
    // element by element, without touching the file system.
    if (items[i].path == path) return i;
  }
  return std::nullopt;
}

const CleanupTexts& cleanup_texts(Language language) { return TEXTS[table_index(language)]; }

std::string_view cleanup_category_name(Language language, CleanupCategory category) {
  // The modulo folds any value at or beyond CLEANUP_CATEGORY_COUNT back into the range of the name
  // arrays.
  auto c = static_cast<size_t>(category) % CLEANUP_CATEGORY_COUNT;
  // The switch is on the table row, so Traditional Chinese shows the Simplified Chinese names.
  switch (table_index(language)) {
    case 1: return CLEANUP_CATEGORY_NAMES_ZH[c];
    case 2: return CLEANUP_CATEGORY_NAMES_JA[c];
    case 3: return CLEANUP_CATEGORY_NAMES_KO[c];
    default: return CLEANUP_CATEGORY_NAMES_EN[c];
  }
}

std::string clean_progress_line(Language language, const CleanProgressView& p) {
  // Uses the plain cleaning text rather than a template, so the word order is the same in every
  // language.
  return fmt::format("{} {}/{} ({}%)", cleanup_texts(language).cleaning, p.done, p.total, p.percent);
}

std::string cleaning_middle_line(Language language, const CleanProgressView& p) {
  return format_runtime(cleanup_texts(language).cleaning_template, p.done, p.total);
}

std::string clean_done_line(Language language, uint64_t cleaned) {
  const CleanupTexts& t = cleanup_texts(language);
  return fmt::format("{} {} {}", t.done, cleaned, t.items_cleaned);
}

std::string clean_failure_line(Language language, uint64_t failed) {
  const CleanupTexts& t = cleanup_texts(language);
  // The Chinese template carries its own words and takes the count only.
  if (table_index(language) == 1) return format_runtime(t.failure_template, failed);
  // English, Japanese and Korean fill in the count and then the items-not-cleaned words, e.g. "⚠
  // 2 items could not be cleaned (…)".
  return format_runtime(t.failure_template, failed, t.items_not_cleaned);
}

std::string selection_summary_line(Language language, size_t selected) {
  return format_runtime(cleanup_texts(language).selection_template, selected);
}

std::string category_size_line(Language language, CleanupCategory category, const CategoryTotal& total,
                               bool scanning) {
  const CleanupTexts& t = cleanup_texts(language);
  if (total.size == 0) return std::string(scanning ? "…" : t.none);
  std::string size = format_size(total.size);
  if (category != CleanupCategory::LargeFiles) return size;
  // Only Large Files adds its count, e.g. "<size> (3 files)" in English.
  return fmt::format("{} ({})", size, format_runtime(t.files_template, total.count));
}

std::string candidate_location(const CleanupItem& item) {
  const std::filesystem::path& p = item.path;
  // A path that ends in a separator has no file name, so even a large file then shows its full
  // path.
  if (item.category == CleanupCategory::LargeFiles && p.has_filename()) {
    return display_path(p.parent_path());
  }
  return display_path(p);
}

std::string candidate_modified_text(const CleanupItem& item, int64_t bias_minutes) {
  if (!item.modified) return "-";
  // modified is unsigned; clamping it to the int64_t maximum keeps a huge value from turning
  // negative in the cast.
  auto secs = static_cast<int64_t>(std::min<uint64_t>(*item.modified, std::numeric_limits<int64_t>::max()));
  return format_local_datetime(secs, bias_minutes);
}
