// The local fallback answer in the five UI languages.
#include "app/view/analysis_answer.h"

#include <fmt/format.h>

#include "utils/unicode_case.h"
#include "utils/utf8.h"

namespace {

// Per-language pieces of the fallback answer; line5 and line14 fill its fifth and fourteenth
// lines, and the file_name, type, size and path labels carry their own separator so that the value
// is appended directly.
struct FallbackTexts {
  std::string_view purpose, can_delete, line5, evidence, file_name, type, size, path, suggestion,
      line14;
};

// Function-local statics are built once, on first use; their views point at string literals, so
// the returned reference stays valid for the whole run.
const FallbackTexts& fallback_texts(Language language) {
  static const FallbackTexts en{
      "Purpose", "Can it be deleted",
      "The cloud AI returned no detailed content. Judge by the file source first: do not delete it "
      "directly if it belongs to active software, a VM, a game, or a system directory. If it is a "
      "leftover download, old installer, cache, or already backed up file, cleanup may be considered.",
      "Evidence", "File name: ", "Type: ", "Size: ", "Path: ", "Suggestion",
      "Open its location first and verify the owning app and recent usage. If unsure, move it to a "
      "temporary folder or keep a backup before deleting."};
  static const FallbackTexts zh{
      "用途", "能否删除",
      "无法从云端 AI 获得更详细的结论。请优先根据文件来源判断：如果它属于正在使用的软件、虚拟机、游戏或系统目录，"
      "不建议直接删除；如果确认是下载残留、旧安装包、缓存或已备份文件，可以再考虑清理。",
      "判断依据", "文件名：", "类型：", "大小：", "路径：", "建议",
      "先右键打开所在位置，确认所属软件和最近使用情况；不确定时先移动到临时目录或保留备份，再观察相关程序是否正常。"};
  static const FallbackTexts zh_hant{
      "用途", "能否刪除",
      "無法從雲端 AI 取得更詳細的結論。請優先根據檔案來源判斷：如果它屬於正在使用的軟體、虛擬機、遊戲或系統目錄，"
      "不建議直接刪除；如果確認是下載殘留、舊安裝包、快取或已備份檔案，可以再考慮清理。",
      "判斷依據", "檔案名稱：", "類型：", "大小：", "路徑：", "建議",
      "先右鍵開啟所在位置，確認所屬軟體和最近使用情況；不確定時先移動到暫存目錄或保留備份，再觀察相關程式是否正常。"};
  static const FallbackTexts ja{
      "用途", "削除可否",
      "クラウド AI から詳細な結果が返りませんでした。使用中のアプリ、仮想マシン、ゲーム、システム領域に属する場合は"
      "直接削除しないでください。残留ダウンロード、古いインストーラー、キャッシュ、バックアップ済みのファイルであれば"
      "整理を検討できます。",
      "判断材料", "ファイル名: ", "種類: ", "サイズ: ", "パス: ", "提案",
      "まず保存場所を開き、関連アプリと最近の使用状況を確認してください。不明な場合は一時フォルダーへ移動するか"
      "バックアップを残してください。"};
  static const FallbackTexts ko{
      "용도", "삭제 가능 여부",
      "클라우드 AI가 자세한 내용을 반환하지 않았습니다. 사용 중인 소프트웨어, VM, 게임, 시스템 폴더에 속한 파일이면 "
      "바로 삭제하지 않는 것이 좋습니다. 다운로드 잔여물, 오래된 설치 파일, 캐시, 백업된 파일이라면 정리를 검토할 수 "
      "있습니다.",
      "판단 근거", "파일명: ", "유형: ", "크기: ", "경로: ", "제안",
      "먼저 위치를 열어 관련 앱과 최근 사용 여부를 확인하세요. 확실하지 않으면 임시 폴더로 옮기거나 백업을 남긴 뒤 "
      "확인하세요."};
  // English and any value not listed in the switch fall through to the English table.
  switch (language) {
    case Language::SimplifiedChinese: return zh;
    case Language::TraditionalChinese: return zh_hant;
    case Language::Japanese: return ja;
    case Language::Korean: return ko;
    case Language::English: break;
  }
  return en;
}

}  // namespace

bool is_blank_answer(std::string_view text) { return trim_unicode_space(text).empty(); }

std::string fallback_type_text(std::string_view last_component) {
  // ".." needs this check because its last dot is at index 1 and would otherwise give ".".
  if (last_component.empty() || last_component == "..") return "-";
  // Examples: "Report.PDF" gives ".pdf", "a.tar.gz" gives ".gz", ".bashrc" gives "-" because its
  // only dot comes first, and "name." gives "." because the text after the dot is empty.
  size_t dot = last_component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "-";
  return "." + unicode_lower(last_component.substr(dot + 1));
}

ServerResponse fallback_answer(Language language, std::string_view name, std::string_view type,
                               std::string_view size_text, std::string_view path) {
  const FallbackTexts& t = fallback_texts(language);
  // The 14 lines are the purpose heading, the name, a blank line, the deletion heading, line5, a
  // blank line, the evidence heading, then file name, type, size and path (each a label plus its
  // value), a blank line, the suggestion heading and line14; `name` appears twice.
  std::string text = fmt::format("{}\n{}\n\n{}\n{}\n\n{}\n{}{}\n{}{}\n{}{}\n{}{}\n\n{}\n{}", t.purpose,
                                 name, t.can_delete, t.line5, t.evidence, t.file_name, name, t.type,
                                 type, t.size, size_text, t.path, path, t.suggestion, t.line14);
  // The model field is FALLBACK_MODEL, so the response is marked as the locally written answer.
  return ServerResponse{std::move(text), std::string(FALLBACK_MODEL)};
}
