// The local answer written when the analysis service returns a blank text for a folder.
#pragma once

#include <string>
#include <string_view>

#include "ai_analyzer/analysis_types.h"
#include "settings/language.h"

inline constexpr std::string_view FALLBACK_MODEL = "local-fallback";

// True when the text is empty after removing Unicode white space at both ends.
bool is_blank_answer(std::string_view text);

// "." and the lower-cased text after the last dot of a last component; "-" when it has no
// dot, begins with its only dot, or is absent or "..".
std::string fallback_type_text(std::string_view last_component);

// The 14-line fallback answer of `language` for an item named `name`, of type `type`, with
// `size_text` ("-" when unknown) at `path`.
ServerResponse fallback_answer(Language language, std::string_view name, std::string_view type,
                               std::string_view size_text, std::string_view path);
