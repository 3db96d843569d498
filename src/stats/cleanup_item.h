// Clean-up candidates: their categories, the record of one candidate and the selection total.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum class CleanupCategory : uint8_t {
  SystemTemp = 0,
  UserTemp = 1,
  InternetCache = 2,
  ThumbnailCache = 3,
  ErrorReports = 4,
  AppLogs = 5,
  RecycleBin = 6,
  LargeFiles = 7,
};

inline constexpr size_t CLEANUP_CATEGORY_COUNT = 8;

// Display names by category, one table per language; the Simplified Chinese table also serves
// Traditional Chinese. The English table is the scan's sort key in every language.
inline constexpr std::array<std::string_view, CLEANUP_CATEGORY_COUNT> CLEANUP_CATEGORY_NAMES_EN = {
    "System Temp", "User Temp", "Internet Cache", "Thumbnail Cache",
    "Error Reports", "App Logs", "Recycle Bin", "Large Files"};
inline constexpr std::array<std::string_view, CLEANUP_CATEGORY_COUNT> CLEANUP_CATEGORY_NAMES_ZH = {
    "系统临时文件", "用户临时文件", "Internet 缓存", "缩略图缓存",
    "系统错误报告", "应用程序日志", "回收站",       "大文件"};
inline constexpr std::array<std::string_view, CLEANUP_CATEGORY_COUNT> CLEANUP_CATEGORY_NAMES_JA = {
    "システム一時ファイル", "ユーザー一時ファイル", "インターネットキャッシュ", "サムネイルキャッシュ",
    "システムエラーレポート", "アプリケーションログ", "ゴミ箱", "大ファイル"};
inline constexpr std::array<std::string_view, CLEANUP_CATEGORY_COUNT> CLEANUP_CATEGORY_NAMES_KO = {
    "시스템 임시 파일", "사용자 임시 파일", "인터넷 캐시", "미리보기 캐시",
    "시스템 오류 보고서", "앱 로그", "휴지통", "대용량 파일"};

inline std::string_view cleanup_category_english_name(CleanupCategory c) {
  return CLEANUP_CATEGORY_NAMES_EN[static_cast<size_t>(c)];
}

// The shown name of the recycle-bin candidate, the same in every language.
inline constexpr std::string_view RECYCLE_BIN_ITEM_NAME = "回收站 / Recycle Bin";

// One clean-up candidate, owned by the list that holds it.
struct CleanupItem {
  std::filesystem::path path;  // as the scan built it
  std::string name;            // the entry's name as text (`bytes_as_text`), or RECYCLE_BIN_ITEM_NAME
  uint64_t size = 0;
  bool is_dir = false;  // a folder tree; also true for the recycle bin, which is emptied
  bool preselected = false;
  CleanupCategory category = CleanupCategory::SystemTemp;
  std::optional<uint64_t> modified;  // Unix seconds of the last write; none before 1970
  // The folder the advisor's step started from that holds the candidate: its removal reaches
  // the candidate from there without following a link. Empty: the candidate's own folder.
  std::filesystem::path root = {};

  bool operator==(const CleanupItem&) const = default;
};

// Indices into a candidate list.
using CleanupSelection = std::set<size_t>;

// The sum of the sizes of the selected candidates (wrapping at 2^64); indices past the end
// count nothing.
uint64_t selected_cleanup_size(const std::vector<CleanupItem>& items,
                               const CleanupSelection& selection);

// Copies of the selected candidates, in list order.
std::vector<CleanupItem> selected_cleanup_items(const std::vector<CleanupItem>& items,
                                                const CleanupSelection& selection);
