// UTF-8 text from the core as a QString: the one conversion every view uses.
#pragma once

#include <QString>

#include <string_view>

#include "utils/text.h"

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A name from the file system as shown text: isolated (U+2068 … U+2069), so that direction
// marks in it cannot reorder the text drawn around it. Every view that shows a file or folder
// name takes it through here.
inline QString qs_name(std::string_view name) { return qs(isolate_name(name)); }
inline QString qs_name(const QString& name) {
  return QChar(0x2068) + name + QChar(0x2069);
}

// A path as shown text, each name in it isolated the same way.
inline QString qs_path(std::string_view path) { return qs(isolate_path_names(path)); }
