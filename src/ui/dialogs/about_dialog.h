// The About dialog: logo, name and version, description, the maker's links and the update notice.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "settings/language.h"
#include "ui/widgets/panel.h"

class Backdrop;

// The maker's web-site host name and support address; set at build time
// (ZORVILANE_WEB_HOST, ZORVILANE_SUPPORT_EMAIL).
std::string_view about_web_host();
std::string_view about_support_email();

// Texts the dialog holds itself; Traditional Chinese shows the Simplified row.
struct AboutTexts {
  const char* title;
  const char* description;
  const char* update_notice;
};
const AboutTexts& about_texts(Language language);

// Fills the overlay while the About dialog is open: a dimmed backdrop that closes it on a press
// and the dialog panel centred over it.
class AboutDialog : public Panel {
 public:
  explicit AboutDialog(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  // The centred dialog panel, for tests.
  QWidget* panel() const { return m_panel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the built panel shows; it is rebuilt only when this or the theme changes.
  struct Key {
    Language language = Language::English;
    std::optional<std::string> update_url;
    bool operator==(const Key&) const = default;
  };

  QWidget* build(const AppState& state, const ThemeColors& colors);
  QWidget* build_header(QWidget* parent, const AboutTexts& texts, const ThemeColors& colors);
  QWidget* build_identity(QWidget* parent, const AboutTexts& texts, const ThemeColors& colors);
  QWidget* build_notice(QWidget* parent, const AppState& state, const AboutTexts& texts,
                        const ThemeColors& colors);

  Backdrop* m_backdrop = nullptr;
  QWidget* m_panel = nullptr;
  LazyKey<Key> m_key;
};
