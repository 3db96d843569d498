// The toolkit's own texts in the UI language.
#include "ui/toolkit_translation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include "ui/widgets/qt_text.h"

std::string_view toolkit_translation_name(Language language) {
  switch (language) {
    case Language::SimplifiedChinese: return "qtbase_zh_CN";
    case Language::TraditionalChinese: return "qtbase_zh_TW";
    case Language::Japanese: return "qtbase_ja";
    case Language::Korean: return "qtbase_ko";
    default: return {};
  }
}

QString toolkit_translation_folder() {
  // A program unpacked from the portable folder carries its own, beside it; elsewhere they come
  // with the installed Qt.
  QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
  if (QFileInfo(beside).isDir()) return beside;
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool ToolkitTranslation::apply(Language language) {
  if (m_language == language) return m_translator != nullptr;
  m_language = language;
  m_translator.reset();
  std::string_view name = toolkit_translation_name(language);
  if (name.empty()) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(qs(name), m_folder) || !QCoreApplication::installTranslator(translator.get())) return false;
  m_translator = std::move(translator);
  return true;
}
