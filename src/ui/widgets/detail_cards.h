// Pieces of the details panes: the header tile with a name, the stat cards, and the analysis
// section with its heading, copy button and answer, loading or error body.
#pragma once

#include <QBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "ai_analyzer/analysis_state.h"
#include "ai_analyzer/analysis_types.h"
#include "ui/widgets/panel.h"

// A value over its label on the tint of the card. The value stays on one line unless
// `wrap_value`, when it breaks between words (a date and a time) rather than lose its end.
QWidget* stat_card(const ThemeColors& colors, const std::string& value, std::string_view label, int tint,
                   bool wrap_value = false);
// Two cards side by side, 6 px apart.
QHBoxLayout* card_row(QWidget* left, QWidget* right);
// The glyph on its tile, then the name (bold, isolated, the object "details_name") over a muted
// subtitle.
QHBoxLayout* details_header_row(const ThemeColors& colors, char32_t glyph, const std::string& name,
                                std::string_view subtitle);

// The analysis heading ("✦" and the title; posts `analyze`, disabled while loading), the copy
// button when `answer` is shown, and the body: the answer, the thinking line or the error.
// `running_elsewhere` names the item a pending request is about when it is not the one shown:
// the thinking line then says whose it is.
void add_analysis_section(QBoxLayout* column, const ThemeColors& colors, Language language,
                          const AnalysisState& state, const ServerResponse* answer, Message analyze,
                          const PostFn& post, const std::optional<std::string>& running_elsewhere = std::nullopt);
