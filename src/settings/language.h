// The UI language: its byte value, its settings and service code, and its own name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class Language : uint8_t {
  English = 0,
  SimplifiedChinese = 1,
  TraditionalChinese = 2,
  Japanese = 3,
  Korean = 4,
};

inline constexpr std::array<Language, 5> ALL_LANGUAGES = {
    Language::English, Language::SimplifiedChinese, Language::TraditionalChinese,
    Language::Japanese, Language::Korean};

// The language's row in a translation table, which lists the languages in the enum's order. A
// byte outside the enum (a corrupt value) still gives a row, never a read past the table.
constexpr std::size_t language_index(Language lang) {
  return static_cast<uint8_t>(lang) % ALL_LANGUAGES.size();
}

// "en", "zh", "zh-Hant", "ja", "ko": used in config.txt and in analysis requests.
constexpr std::string_view language_code(Language lang) {
  constexpr std::array<std::string_view, 5> CODES = {"en", "zh", "zh-Hant", "ja", "ko"};
  return CODES[language_index(lang)];
}

// The language's name in its own script, the same in every UI language.
inline std::string language_display_name(Language lang) {
  constexpr std::array<std::string_view, 5> NAMES = {"English", "中文", "繁體中文", "日本語",
                                                     "한국어"};
  return std::string(NAMES[language_index(lang)]);
}

// The language a code from config.txt selects at start-up: "zh" Simplified Chinese; "zh-Hant",
// "zh_hant", "zh-TW" and "zh_TW" Traditional Chinese; "ja" Japanese; "ko" Korean; anything
// else English. Compared exactly, letter case included.
constexpr Language language_from_code(std::string_view code) {
  if (code == "zh") return Language::SimplifiedChinese;
  if (code == "zh-Hant" || code == "zh_hant" || code == "zh-TW" || code == "zh_TW") {
    return Language::TraditionalChinese;
  }
  if (code == "ja") return Language::Japanese;
  if (code == "ko") return Language::Korean;
  return Language::English;
}

// The theme: Dark is the default; the state holds it as one flag that is set for Light.
enum class ThemeChoice : uint8_t {
  Dark = 0,
  Light = 1,
};

// "Light" or "Dark", the same in every UI language.
inline std::string theme_display_name(ThemeChoice theme) {
  return theme == ThemeChoice::Light ? "Light" : "Dark";
}
