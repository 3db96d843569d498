// Unicode case mapping through Qt's character tables.
#include <QChar>
#include <QList>
#include <QString>

#include "platform/text_case.h"

namespace platform {
namespace {

bool is_cased(char32_t c) {
  QChar::Category cat = QChar::category(c);
  return cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase ||
         cat == QChar::Letter_Titlecase;
}

bool is_case_ignorable(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
      return true;
    default:
      return c == U'\'' || c == U'.' || c == U':' || c == U'\u00B7' || c == U'\u2019' ||
             c == U'\u2018' || c == U'\u2024' || c == U'\uFE55' || c == U'\uFF0E' ||
             c == U'\u00AD';
  }
}

// Capital sigma lower-cases to the final form when a cased letter comes before it and none
// after it (case-ignorable characters between are skipped).
bool sigma_is_final(const QList<uint>& cps, qsizetype i) {
  bool cased_before = false;
  for (qsizetype k = i - 1; k >= 0; --k) {
    if (is_case_ignorable(cps[k])) continue;
    cased_before = is_cased(cps[k]);
    break;
  }
  if (!cased_before) return false;
  for (qsizetype k = i + 1; k < cps.size(); ++k) {
    if (is_case_ignorable(cps[k])) continue;
    return !is_cased(cps[k]);
  }
  return true;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QList<uint> cps = text.toUcs4();
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == U'\u03A3') {
      out += QChar(sigma_is_final(cps, i) ? u'\u03C2' : u'\u03C3');
      continue;
    }
    // QString::toLower applies the full mappings, one code point may give several.
    out += QString::fromUcs4(&c, 1).toLower();
  }
  QByteArray bytes = out.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace platform
