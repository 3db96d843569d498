// Texts of the statistics views, one entry per language in Language order.
#include "stats/stats_texts.h"

#include <fmt/format.h>

#include <array>

namespace {

using Texts = std::array<std::string_view, 5>;

// Every table here is read at language_index(language), so all of them must list their five texts
// in one language order; an array given fewer than five initializers leaves the missing places as
// empty views. The views point at string literals, so each one returned below stays valid for the
// whole run.
constexpr Texts HEADER_TOTAL = {"Total", "总计", "總計", "合計", "합계"};
constexpr Texts HEADER_FILES = {"Files", "文件", "檔案", "ファイル", "파일"};
constexpr Texts HEADER_SIZE = {"Size", "占用", "佔用", "容量", "크기"};
constexpr Texts COLUMN_NAME = {"Name", "名称", "名稱", "名前", "이름"};
constexpr Texts COLUMN_PATH = {"Path", "路径", "路徑", "パス", "경로"};
constexpr Texts COLUMN_SIZE = {"Size", "大小", "大小", "容量", "크기"};
constexpr Texts COLUMN_MODIFIED = {"Modified", "修改时间", "修改時間", "更新日時", "수정 시간"};
constexpr Texts SORT_SIZE = {"Size", "大小", "大小", "容量", "크기"};
// SORT_FILES and FILES_WORD are separate tables: the first is read by stats_sort_label, the second
// by stats_files_word, so changing one text leaves the other as it is.
constexpr Texts SORT_FILES = {"Files", "文件数", "檔案數", "ファイル", "파일"};
constexpr Texts DETAIL_TIME = {"Time", "时间", "時間", "時刻", "시간"};
constexpr Texts DETAIL_NAME = {"Name", "名称", "名稱", "名前", "이름"};
constexpr Texts ALL = {"All", "全部", "全部", "すべて", "전체"};
constexpr Texts FILES_WORD = {"files", "文件数", "檔案數", "ファイル", "파일"};
constexpr Texts MATCHED = {"Matched", "匹配", "符合", "一致", "일치"};
constexpr Texts NO_EXTENSION = {"No extension", "无扩展名", "無副檔名", "拡張子なし", "확장자 없음"};
constexpr Texts SEARCH = {"Search name or path...", "搜索名称或路径...", "搜尋名稱或路徑...",
                          "名前またはパスを検索...", "이름 또는 경로 검색..."};
// The failure texts end in a space or a full-width colon: the message follows directly.
constexpr Texts PLACEHOLDER_ERROR = {"Category statistics failed: ", "分类统计失败：", "分類統計失敗：",
                                     "分類統計に失敗しました: ", "분류 통계 실패: "};
constexpr Texts PLACEHOLDER_SELECT = {"Select a category", "请选择一个分类", "請選擇一個分類",
                                      "分類を選択してください", "분류를 선택하세요"};
constexpr Texts PLACEHOLDER_EXTENSIONS = {"No extension statistics yet", "暂无扩展名统计", "暫無副檔名統計",
                                          "拡張子統計はまだありません", "확장자 통계가 아직 없습니다"};
constexpr Texts PLACEHOLDER_COMPUTING = {"Computing category statistics...", "正在统计分类...", "正在統計分類...",
                                         "分類を集計しています...", "분류 통계를 계산 중..."};
constexpr Texts PLACEHOLDER_DEFAULT = {"No category statistics yet", "暂无分类统计", "暫無分類統計",
                                       "分類統計はまだありません", "분류 통계가 아직 없습니다"};

// Rows are read at the FileCategory value, so their order must follow that enumeration's values.
constexpr std::array<Texts, FILE_CATEGORY_COUNT> CATEGORY_NAMES = {{
    {"Video", "视频", "影片", "動画", "동영상"},
    {"Images", "图片", "圖片", "画像", "이미지"},
    {"Documents", "文档", "文件", "文書", "문서"},
    {"Archives", "压缩包", "壓縮包", "圧縮ファイル", "압축 파일"},
    {"Audio", "音频", "音訊", "音声", "오디오"},
    {"Executables", "可执行文件", "可執行檔", "実行ファイル", "실행 파일"},
    {"Code", "代码文件", "程式碼", "コード", "코드"},
    {"Other", "其他文件", "其他檔案", "その他", "기타"},
}};

}  // namespace

// The key tests run in order and stop at the first match; a key matching none of them gives an
// empty view rather than a wrong label.
std::string_view stats_header_label(Language language, std::string_view key) {
  size_t i = language_index(language);
  if (key == "total") return HEADER_TOTAL[i];
  if (key == "files") return HEADER_FILES[i];
  if (key == "size") return HEADER_SIZE[i];
  return {};
}

std::string_view stats_column_label(Language language, std::string_view key) {
  size_t i = language_index(language);
  if (key == "name") return COLUMN_NAME[i];
  if (key == "path") return COLUMN_PATH[i];
  if (key == "size") return COLUMN_SIZE[i];
  if (key == "modified") return COLUMN_MODIFIED[i];
  return {};
}

// An owned string is returned, so a caller can append to it directly, such as a failure message
// after the error text's separator.
std::string stats_placeholder_text(Language language, std::string_view key) {
  size_t i = language_index(language);
  if (key == "error") return std::string(PLACEHOLDER_ERROR[i]);
  if (key == "select_category") return std::string(PLACEHOLDER_SELECT[i]);
  if (key == "extension_empty") return std::string(PLACEHOLDER_EXTENSIONS[i]);
  if (key == "computing") return std::string(PLACEHOLDER_COMPUTING[i]);
  return std::string(PLACEHOLDER_DEFAULT[i]);
}

// Any value other than Files, including one outside the enumeration, takes the Size label.
std::string_view stats_sort_label(Language language, StatsSort sort) {
  return (sort == StatsSort::Files ? SORT_FILES : SORT_SIZE)[language_index(language)];
}

// The default branch covers Size and any value outside the enumeration, so the label is never
// empty.
std::string_view detail_sort_label(Language language, DetailSort sort) {
  switch (sort) {
    case DetailSort::Time: return DETAIL_TIME[language_index(language)];
    case DetailSort::Name: return DETAIL_NAME[language_index(language)];
    default: return SORT_SIZE[language_index(language)];
  }
}

std::string_view stats_all_text(Language language) { return ALL[language_index(language)]; }
std::string_view stats_files_word(Language language) { return FILES_WORD[language_index(language)]; }
std::string_view stats_matched_word(Language language) { return MATCHED[language_index(language)]; }
std::string_view no_extension_text(Language language) { return NO_EXTENSION[language_index(language)]; }
std::string_view stats_search_placeholder(Language language) { return SEARCH[language_index(language)]; }

// The value is wrapped modulo FILE_CATEGORY_COUNT before the lookup; with eight categories, a
// value of 8 (NO_CATEGORY in the layout header) reads row 0, Video.
std::string_view category_name(Language language, FileCategory category) {
  return CATEGORY_NAMES[static_cast<size_t>(category) % FILE_CATEGORY_COUNT][language_index(language)];
}

// Only the 0 label depends on the language. Exactly 1024 and 3072 become GB texts; any other value
// stays in megabytes, so 2048 gives "2048 MB".
std::string min_size_label(Language language, uint64_t mb) {
  if (mb == 0) return std::string(stats_all_text(language));
  if (mb == 1024) return "1 GB";
  if (mb == 3072) return "3 GB";
  return fmt::format("{} MB", mb);
}
