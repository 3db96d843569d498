// An analysis answer drawn as a column of bold labels, values and (indented) body lines.
#pragma once

#include <QWidget>

#include <string_view>

#include "settings/language.h"
#include "ui/theme/theme_colors.h"

// English in the UI family, every other language in the CJK family. Sends nothing.
QWidget* analysis_rich_text(std::string_view text, const ThemeColors& colors, Language language,
                            QWidget* parent = nullptr);
