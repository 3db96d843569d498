// UTF-8 text from the core as a QString: the one conversion every view uses.
#pragma once

#include <QString>

#include <string_view>

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
