// The five text records, the language codes and names, and the theme names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <string_view>

#include "settings/language.h"
#include "settings/texts.h"
#include "utils/utf8.h"

namespace {

// The number of std::string_view members UiTexts must have. The static_assert breaks the build if
// a member is added or removed without changing this, which fields_of relies on.
constexpr size_t FIELD_COUNT = 163;
static_assert(sizeof(UiTexts) == FIELD_COUNT * sizeof(std::string_view),
              "UiTexts holds exactly its 155 text fields");

// Reinterprets the record as an array of its text fields so each can be checked by index.
// std::bit_cast only compiles when both types have the same size and are trivially copyable.
std::array<std::string_view, FIELD_COUNT> fields_of(const UiTexts& t) {
  return std::bit_cast<std::array<std::string_view, FIELD_COUNT>>(t);
}

// Restarts the search one byte after each match, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// In every language, every field is non-empty and valid UTF-8, and ui_texts returns the very
// object held in UI_TEXTS at the language's index.
TEST(UiTexts, EveryLanguageHasEveryTextAsValidUtf8) {
  for (Language lang : ALL_LANGUAGES) {
    SCOPED_TRACE(std::string(language_code(lang)));
    auto fields = fields_of(ui_texts(lang));
    for (size_t i = 0; i < fields.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(fields[i].empty());
      EXPECT_TRUE(is_valid_utf8(fields[i]));
    }
    EXPECT_EQ(&ui_texts(lang), UI_TEXTS[static_cast<size_t>(lang)]);
  }
  // Traditional Chinese is a record of its own even where its texts equal the Simplified ones.
  EXPECT_NE(&ui_texts(Language::TraditionalChinese), &ui_texts(Language::SimplifiedChinese));
  EXPECT_EQ(ui_texts(Language::TraditionalChinese).ai_analysis_title,
            ui_texts(Language::SimplifiedChinese).ai_analysis_title);
}

TEST(UiTexts, ShapesCallersRelyOnHoldInEveryLanguage) {
  for (Language lang : ALL_LANGUAGES) {
    SCOPED_TRACE(std::string(language_code(lang)));
    const UiTexts& t = ui_texts(lang);
    const bool chinese =
        lang == Language::SimplifiedChinese || lang == Language::TraditionalChinese;
    // Callers put one value into each "{}", so each count must match; clean_partly_removed takes
    // two values.
    EXPECT_EQ(count(t.recycle_question, "{}"), 1u);
    EXPECT_EQ(count(t.trash_empty_failed, "{}"), 1u);
    EXPECT_EQ(count(t.clean_partly_removed, "{}"), 2u);
    EXPECT_EQ(count(t.permanent_question, "{}"), 1u);
    for (std::string_view part : {t.skipped_part_denied, t.skipped_part_no_handles, t.skipped_part_unreadable}) {
      EXPECT_EQ(count(part, "{}"), 1u) << part;
    }
    // The Chinese texts have no two spaces after the warning sign and no space before the points
    // suffix; every other language has them.
    EXPECT_EQ(t.permanent_question.starts_with("⚠  "), !chinese);
    EXPECT_EQ(t.points_suffix.starts_with(" "), !chinese);
    for (std::string_view button : {t.dialog_confirm, t.dialog_cancel,
                                    t.dialog_delete_permanently, t.dialog_exit}) {
      // Each button is padded by exactly two spaces on each side, so the third character from
      // either end must not be a space.
      EXPECT_TRUE(button.starts_with("  ") && button.ends_with("  ")) << button;
      EXPECT_NE(button[2], ' ');
      EXPECT_NE(button[button.size() - 3], ' ');
    }
    // The cancel button is the rename dialog's cancel text with that padding.
    EXPECT_EQ(t.dialog_cancel, "  " + std::string(t.rename_cancel) + "  ");
    EXPECT_EQ(count(t.favorites_empty, "\n"), 1u);
    EXPECT_NE(t.exit_dialog_title.find("Zorvilane"), std::string_view::npos);
    EXPECT_EQ(t.ranking_column_percent, "%");
  }
}

TEST(UiTexts, TextsWithGlyphsSpacesAndLineFeedsAreExact) {
  struct Case {
    Language lang;
    // A pointer to member, so each case names its field and reads it as ui_texts(lang).*field.
    std::string_view UiTexts::*field;
    std::string_view text;
  };
  const Case cases[] = {
      {Language::English, &UiTexts::select_directory_scan_hint,
       "Select a directory and click \"Scan\""},
      {Language::English, &UiTexts::favorites_empty,
       "No favorites yet.\nRight-click a folder to add."},
      {Language::English, &UiTexts::permanent_list_label,
       "⚠  Permanently delete (cannot be undone):"},
      {Language::English, &UiTexts::exporting, "Exporting…"},
      {Language::English, &UiTexts::change_detail_hint, "← Click a directory to view details"},
      {Language::English, &UiTexts::ai_analysis_hint, "💡 Check out AI Analysis (click ⚙)"},
      {Language::English, &UiTexts::scan_done_skipped,
       "Scan done (dirs skipped due to permissions:"},
      {Language::SimplifiedChinese, &UiTexts::favorites_empty, "暂无收藏\n右键文件夹可添加"},
      {Language::SimplifiedChinese, &UiTexts::points_suffix, "个时间点"},
      {Language::SimplifiedChinese, &UiTexts::ai_analyzed_by, "ℹ 由分析"},
      {Language::TraditionalChinese, &UiTexts::exit_dialog_title, "結束 Zorvilane"},
      {Language::TraditionalChinese, &UiTexts::permanent_list_label,
       "⚠  永久刪除以下項目（不可復原）："},
      {Language::Japanese, &UiTexts::permanent_question,
       "⚠  選択した {} 個の項目を完全に削除するか？この操作は元に戻せない！"},
      {Language::Japanese, &UiTexts::dialog_cancel, "  キャンセル  "},
      {Language::Japanese, &UiTexts::points_suffix, " 個の時点"},
      {Language::Korean, &UiTexts::recycle_question, "선택한 {} 개 항목을 휴지통으로 이동할까요?"},
      {Language::Korean, &UiTexts::none_selected, "— 선택 안 함 —"},
      {Language::Korean, &UiTexts::risk_keep, "● 보관/이동 권장"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui_texts(c.lang).*c.field, c.text);
  }
}

// codes and names are indexed by the enum's value, so language_code and language_display_name are
// checked at static_cast<size_t>(lang), and language_from_code must map each code back.
TEST(Language, CodesNamesAndStartUpSelection) {
  const std::array<std::string_view, 5> codes = {"en", "zh", "zh-Hant", "ja", "ko"};
  const std::array<std::string_view, 5> names = {"English", "中文", "繁體中文", "日本語", "한국어"};
  for (Language lang : ALL_LANGUAGES) {
    auto i = static_cast<size_t>(lang);
    EXPECT_EQ(language_code(lang), codes[i]);
    EXPECT_EQ(language_display_name(lang), names[i]);
    EXPECT_EQ(language_from_code(codes[i]), lang);
  }
  // These other spellings also select Traditional Chinese, although "zh-hant" below does not.
  for (std::string_view code : {"zh_hant", "zh-TW", "zh_TW"}) {
    EXPECT_EQ(language_from_code(code), Language::TraditionalChinese) << code;
  }
  // Matching is exact and case-sensitive: empty text, upper case, other Chinese variants and a
  // leading space all fall back to English.
  for (std::string_view code : {"", "EN", "ZH", "zh-hant", "zh-CN", "fr", " ja"}) {
    EXPECT_EQ(language_from_code(code), Language::English) << code;
  }
  EXPECT_EQ(theme_display_name(ThemeChoice::Light), "Light");
  EXPECT_EQ(theme_display_name(ThemeChoice::Dark), "Dark");
}

}  // namespace
