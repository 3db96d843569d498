// The About dialog.
#include "ui/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "ai_analyzer/version.h"
#include "ui/theme/app_icon.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"

#ifndef ZORVILANE_WEB_HOST
// The build can define this host name itself; this default applies only when it does not.
#define ZORVILANE_WEB_HOST "zorvilane.example"
#endif
#ifndef ZORVILANE_SUPPORT_EMAIL
// As with the host, a build-time definition takes precedence over this default support address.
#define ZORVILANE_SUPPORT_EMAIL "support@zorvilane.example"
#endif

namespace {

using C = ThemeColors;

#ifdef _WIN32
// about_texts picks a row by index: 0 for English and every language without a row of its own, 1
// for both Chinese variants, 2 for Japanese, 3 for Korean; the fields are title, description and
// update notice, in that order.
constexpr std::array<AboutTexts, 4> ABOUT_TEXTS = {{
    {"About", "Windows disk space analyzer", "Update available"},
    {"关于", "Windows 磁盘空间分析工具", "有新版本可下载"},
    {"について", "Windows ディスク容量分析ツール", "新しいバージョンが利用可能"},
    {"정보", "Windows 디스크 공간 분석 도구", "새 버전을 사용할 수 있습니다"},
}};
#else
// The program is not Windows-only here.
constexpr std::array<AboutTexts, 4> ABOUT_TEXTS = {{
    {"About", "Disk space analyzer", "Update available"},
    {"关于", "磁盘空间分析工具", "有新版本可下载"},
    {"について", "ディスク容量分析ツール", "新しいバージョンが利用可能"},
    {"정보", "디스크 공간 분석 도구", "새 버전을 사용할 수 있습니다"},
}};
#endif

// The body row splits the fixed width: 580 less 40 of margins, the 180 identity column, 16 of
// spacing, the 1-wide line and 48 more of spacing leaves 295 for the notice area.
constexpr int PANEL_WIDTH = 580;
constexpr int BODY_HEIGHT = 220;
constexpr int IDENTITY_WIDTH = 180;
constexpr int LOGO_SIZE = 72;

// The height of one line: 1.3 times the size, or the font's own line where that is taller
// (its glyphs would be cut otherwise).
int line_height(const QWidget* w, double px) {
  // For 13 px, ceil(13 × 1.3) is 17; if the font's line spacing is 19, the label gets 19.
  return std::max(static_cast<int>(std::ceil(px * 1.3)), w->fontMetrics().lineSpacing());
}

// A one-line label of that height.
QLabel* line_label(QWidget* parent, std::string_view text, double px, const QColor& color) {
  QLabel* label = text_label(parent, text, px, color);
  // The huge rectangle keeps the measure from being clipped, so `drawn` is the text's full
  // laid-out height, which can exceed one line when the text breaks over several.
  QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text());
  label->setFixedHeight(std::max(line_height(label, px), drawn.height()));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A text button without padding in a colour of its own, with the pointer cursor.
QPushButton* link_button(QWidget* parent, std::string_view text, double px, const QColor& color) {
  auto* button = new QPushButton(qs(text), parent);
  button->setFont(ui_font(px));
  set_zstyle(button, zstyle::LINK);
  // The inline colour goes on top of the link style, and HexArgb keeps the colour's alpha.
  button->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  // Measured after setFont, so the height follows the link's own font and not the default one.
  button->setFixedHeight(line_height(button, px));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Both return string literals with static storage, so the views never dangle.
std::string_view about_web_host() { return ZORVILANE_WEB_HOST; }
std::string_view about_support_email() { return ZORVILANE_SUPPORT_EMAIL; }

const AboutTexts& about_texts(Language language) {
  // Traditional Chinese shares the Simplified row; `default` covers English and any other
  // language.
  switch (language) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese: return ABOUT_TEXTS[1];
    case Language::Japanese: return ABOUT_TEXTS[2];
    case Language::Korean: return ABOUT_TEXTS[3];
    default: return ABOUT_TEXTS[0];
  }
}

AboutDialog::AboutDialog(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("about_overlay"));
  // The backdrop is a child outside the layout, so resizeEvent and render size it by hand to cover
  // the whole overlay.
  m_backdrop = new Backdrop(poster(), this);
  m_backdrop->setObjectName(QStringLiteral("about_backdrop"));
  // The layout holds only the current panel, centred; zero margins let that centring use the
  // overlay's full area.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void AboutDialog::resizeEvent(QResizeEvent* event) {
  Panel::resizeEvent(event);
  // Without this the backdrop would keep its old size when the window grows and leave part of it
  // uncovered.
  m_backdrop->setGeometry(rect());
}

void AboutDialog::render(const AppState& s, const ThemeColors& colors) {
  // Also set here because render can run before any resize has reached this widget.
  m_backdrop->setGeometry(rect());
  // Applied on every render, before the key check, so the backdrop's colour and close message
  // never lag behind the theme.
  m_backdrop->set_look(colors[C::BACKDROP], Message{Message::CloseAbout{}});
  // changed() compares the key and the colours with the last build; an unchanged language, update
  // URL and theme keep the built panel.
  if (!m_key.changed(Key{s.language, s.update_url}, colors)) return;
  // The old panel may hold the button whose click is being handled: let Qt delete it later.
  if (m_panel != nullptr) {
    m_panel->hide();
    // Clearing the name leaves the new panel as the only one named for lookups until Qt deletes
    // the old one.
    m_panel->setObjectName(QString());
    m_panel->deleteLater();
  }
  m_panel = build(s, colors);
  layout()->addWidget(m_panel);
  layout()->setAlignment(m_panel, Qt::AlignCenter);
  m_panel->show();
  // Raised so the panel sits above the backdrop, which would otherwise take its presses.
  m_panel->raise();
}

QWidget* AboutDialog::build(const AppState& s, const ThemeColors& colors) {
  const AboutTexts& texts = about_texts(s.language);
  QWidget* panel = box_widget(this, zbox::DIALOG_PANEL);
  panel->setObjectName(QStringLiteral("about_dialog"));
  panel->setFixedWidth(PANEL_WIDTH);
  // A press inside the panel must not reach the backdrop's parent and close the dialog.
  panel->setAttribute(Qt::WA_NoMousePropagation, true);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_header(panel, texts, colors));

  auto* body = new QWidget(panel);
  body->setFixedHeight(BODY_HEIGHT);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(20, 16, 20, 16);
  // Spacing 16 between all four items, the 16-wide space after the line being one of them.
  row->setSpacing(0);
  row->addWidget(build_identity(body, texts, colors));
  row->addSpacing(16);
  QWidget* line = box_widget(body, zbox::DIVIDER);
  line->setFixedWidth(1);
  line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  row->addWidget(line);
  // 16 between the line and the notice, plus 32 more that the notice area does not fill itself.
  row->addSpacing(16 + 16 + 16);
  row->addWidget(build_notice(body, s, texts, colors), 1);
  column->addWidget(body);
  return panel;
}

QWidget* AboutDialog::build_header(QWidget* parent, const AboutTexts& texts, const ThemeColors& colors) {
  QWidget* header = box_widget(parent, zbox::DIALOG_HEADER);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(0);
  QLabel* title = text_label(header, texts.title, 13, colors[C::TEXT]);
  title->setObjectName(QStringLiteral("about_title"));
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("✕"), header);
  close->setObjectName(QStringLiteral("about_close"));
  mark_default_button(close);
  close->setFont(ui_font(13));
  set_zstyle(close, zstyle::FLAT);
  set_button_padding(close, 4, 10);
  // Posts the same message as a press on the backdrop, so both close the dialog the same way.
  connect(close, &QPushButton::clicked, this, [this] { this->post(Message::CloseAbout{}); });
  row->addWidget(close, 0, Qt::AlignVCenter);
  return header;
}

QWidget* AboutDialog::build_identity(QWidget* parent, const AboutTexts& texts, const ThemeColors& colors) {
  auto* identity = new QWidget(parent);
  identity->setFixedWidth(IDENTITY_WIDTH);
  auto* column = new QVBoxLayout(identity);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* logo = new QLabel(identity);
  logo->setObjectName(QStringLiteral("about_logo"));
  logo->setFixedSize(LOGO_SIZE, LOGO_SIZE);
  // The icon is drawn at the screen's pixel ratio so the 72-wide logo stays sharp on high-DPI
  // screens, and in the theme's primary colour, which a theme change rebuilds.
  logo->setPixmap(make_app_icon(colors[C::PRIMARY]).pixmap(QSize(LOGO_SIZE, LOGO_SIZE), devicePixelRatioF()));
  logo->setStyleSheet(QStringLiteral("background: transparent;"));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  QLabel* name = line_label(identity, fmt::format("Zorvilane v{}", APP_VERSION), 15, colors[C::DIALOG_TITLE]);
  name->setObjectName(QStringLiteral("about_name"));
  column->addWidget(name, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  // Some languages' descriptions are wider than the column: they wrap instead of being cut.
  QLabel* description = text_label(identity, texts.description, 12, colors[C::TEXT]);
  description->setObjectName(QStringLiteral("about_description"));
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignCenter);
  description->setFixedWidth(IDENTITY_WIDTH);
  column->addWidget(description, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  QPushButton* site = link_button(identity, about_web_host(), 12, colors[C::PRIMARY]);
  site->setObjectName(QStringLiteral("about_website"));
  connect(site, &QPushButton::clicked, this,
          [this] { this->post(Message::OpenExternal{fmt::format("https://{}", about_web_host())}); });
  column->addWidget(site, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  QPushButton* support = link_button(identity, about_support_email(), 12, colors[C::PRIMARY]);
  support->setObjectName(QStringLiteral("about_support"));
  connect(support, &QPushButton::clicked, this,
          [this] { this->post(Message::OpenExternal{fmt::format("mailto:{}", about_support_email())}); });
  column->addWidget(support, 0, Qt::AlignHCenter);
  // The final stretch keeps the logo, name, description and links packed at the top of the
  // 220-high body.
  column->addStretch(1);
  return identity;
}

QWidget* AboutDialog::build_notice(QWidget* parent, const AppState& s, const AboutTexts& texts,
                                   const ThemeColors& colors) {
  auto* area = new QWidget(parent);
  area->setObjectName(QStringLiteral("about_notice_area"));
  // Without an update URL the area stays an empty widget, still taking the row's stretch, so the
  // identity column keeps its place.
  if (!s.update_url) return area;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  // The two equal stretches centre the notice vertically; the 12 above shifts it 6 below the
  // centre.
  column->addSpacing(12);
  QPushButton* notice = link_button(area, texts.update_notice, 12, colors[C::DANGER]);
  notice->setObjectName(QStringLiteral("about_update"));
  connect(notice, &QPushButton::clicked, this,
          [this, url = *s.update_url] { this->post(Message::OpenExternal{url}); });
  column->addWidget(notice, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return area;
}
