// UTF-8 text from the core as a QString: the one conversion every view uses.
#pragma once

#include <QString>

#include <string_view>

#include "utils/text.h"

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A name from the file system as shown text: its hidden characters (direction controls, line
// breaks, invisible ones) in their visible form, isolated (U+2068 … U+2069), so that it reads as
// it is stored, on one line, and cannot reorder the text drawn around it. Every view that shows a file or folder name takes it through here.
inline QString qs_name(std::string_view name) { return qs(isolate_name(name)); }
inline QString qs_name(const QString& name) { return qs_name(name.toStdString()); }

// A name shown on its own (a cell, a header, an input): its hidden characters made visible.
// A text cut to fit is cut from this form, so that it is measured as it is drawn.
inline QString qs_visible(std::string_view name) { return qs(show_hidden_characters(name)); }
inline QString qs_visible(const QString& name) { return qs_visible(name.toStdString()); }

// A line that names things (an error, a result): the names in it come isolated; any other
// direction control in it is made visible rather than reordering the line.
inline QString qs_line(std::string_view line) { return qs(visible_direction_controls_in_line(line)); }

// A path as shown text, each name in it isolated the same way.
inline QString qs_path(std::string_view path) { return qs(isolate_path_names(path)); }
