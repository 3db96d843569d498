// The toolkit's own texts (its file dialogs, the edit menu of a text input, standard buttons)
// in the UI language, from the translations that come with Qt.
#pragma once

#include <QString>
#include <QTranslator>

#include <memory>
#include <optional>
#include <string_view>

#include "settings/language.h"

// The base name of Qt's translation file for `language` ("qtbase_ja"); empty for English,
// which is the toolkit's own language.
std::string_view toolkit_translation_name(Language language);

// The folder Qt's translation files are read from: "translations" beside the program when
// there is one (the Windows portable folder), else the installed Qt's.
QString toolkit_translation_folder();

// Holds the one toolkit translation installed in the application. UI thread only.
class ToolkitTranslation {
 public:
  explicit ToolkitTranslation(QString folder = toolkit_translation_folder()) : m_folder(std::move(folder)) {}

  // Installs the translation of `language` in place of the one before. English, or a language
  // whose file is missing or unreadable, leaves the toolkit's English texts. Does nothing when
  // `language` is the one applied last. True when a translation is installed.
  bool apply(Language language);

 private:
  QString m_folder;
  std::optional<Language> m_language;
  std::unique_ptr<QTranslator> m_translator;  // removes itself from the application when deleted
};
