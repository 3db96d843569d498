// Font families and icon glyphs.
#include "ui/theme/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/theme/icons.h"

namespace {

// The icon font's code points the views use, and the Material Icons glyph for each.
constexpr std::array<std::pair<char32_t, char32_t>, 21> ICON_MAP = {{
    {ICON_SCAN, 0xE8B6},
    {ICON_STOP, 0xE047},
    {ICON_FOLDER, 0xE2C7},
    {ICON_HISTORY, 0xE889},
    {ICON_CLEAN, 0xE872},
    {ICON_SETTINGS, 0xE8B8},
    {ICON_ABOUT, 0xE88F},
    {ICON_EXIT, 0xE8AC},
    {ICON_HOME, 0xE88A},
    {ICON_CHECKED, 0xE834},
    {ICON_UNCHECKED, 0xE835},
    {ICON_FILE, 0xE24D},
    {ICON_UP, 0xE5D8},
    {ICON_COPY, 0xE14D},
    {ICON_VIDEO, 0xE04B},
    {ICON_IMAGES, 0xE3F4},
    {ICON_FOLDER_BADGE, 0xE2C8},
    {ICON_AUDIO, 0xE405},
    {ICON_PROGRAM, 0xE5C3},
    {ICON_CODE, 0xE86F},
    {ICON_PAGE, 0xE873},
}};

constexpr char FLUENT_ICONS[] = "Segoe Fluent Icons";

// The emoji face after Windows' own. Windows' font engines cannot draw a face that holds its
// emoji only as colour bitmaps: they report nonsense sizes for them (under Wine, a label
// hundreds of pixels wide, or a crash), so there an outline face stands in.
#ifdef _WIN32
constexpr char EMOJI_STAND_IN[] = "Symbola";
#else
constexpr char EMOJI_STAND_IN[] = "Noto Color Emoji";
#endif

QString first_installed(std::initializer_list<const char*> families) {
  const QStringList installed = QFontDatabase::families();
  for (const char* f : families) {
    if (installed.contains(QString::fromUtf8(f))) return QString::fromUtf8(f);
  }
  return QString::fromUtf8(*families.begin());
}

// The icon font: Windows' own where it is installed, else the Material Icons face (which ships
// with the Windows program and comes from a package on Linux), whose glyphs ICON_MAP picks.
QString icon_family() {
  if (QFontDatabase::families().contains(QString::fromUtf8(FLUENT_ICONS))) return QString::fromUtf8(FLUENT_ICONS);
  return first_installed({"Material Icons", "MaterialIcons"});
}

// The Windows faces come first: a Windows system has them, and so may a Linux one. Elsewhere,
// and under a Windows without them, the Noto and DejaVu faces stand in.
QString family_name(FontFamily family) {
  static const QString ui = first_installed({"Segoe UI", "Noto Sans", "DejaVu Sans"});
  static const QString cjk = first_installed({"Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans"});
  static const QString icons = icon_family();
  static const QString symbols = first_installed({"DejaVu Sans", "Noto Sans Symbols", "Segoe UI Symbol", "Noto Sans"});
  switch (family) {
    case FontFamily::Cjk: return cjk;
    case FontFamily::Symbols: return symbols;
    case FontFamily::Icons: return icons;
    default: return ui;
  }
}

struct FaceKey {
  double pixel_size;
  bool bold;
  FontFamily family;
  bool operator==(const FaceKey&) const = default;
};

struct FontsMade {
  std::vector<FaceKey> keys;
  std::vector<MadeFont> fonts;
};

FontsMade& fonts_made_store() {
  static FontsMade store;
  return store;
}

}  // namespace

void install_fonts() {
#ifdef _WIN32
  // The faces the views name, read from the Windows fonts folder; a missing file is skipped.
  for (const char* name : {"segoeui.ttf", "segoeuib.ttf", "simsun.ttc", "msyh.ttc", "msyhbd.ttc", "seguiemj.ttf",
                           "Segoe Fluent Icons.ttf"}) {
    QFontDatabase::addApplicationFont(QStringLiteral("C:/Windows/Fonts/") + QString::fromUtf8(name));
  }
  // The icon font that stands in where Windows has no Segoe Fluent Icons (older systems, Wine).
  QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
#else
  // The icon font ships as a file that fontconfig may not index under a family name.
  for (const char* path : {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
                           "/usr/share/fonts/opentype/material-design-icons-iconfont/MaterialIcons-Regular.otf"}) {
    QFontDatabase::addApplicationFont(QString::fromUtf8(path));
  }
#endif
  QFont base = ui_font(16);
  base.setStyleStrategy(QFont::PreferAntialias);
  QApplication::setFont(base);
}

QFont ui_font(double pixel_size, bool bold, FontFamily family) {
  QFont f(family_name(family));
  if (family == FontFamily::Ui) {
    // Symbols the Latin face lacks ("≥", arrows) come from a Latin face before the CJK one,
    // whose forms of them are full-width and slanted.
    // The CJK face's Regular draws heavier than the Latin Regular beside it; its DemiLight
    // matches. One weight applies to every family of a font, so the lighter face is named.
    static const QString cjk_text =
        first_installed({"Microsoft YaHei", "Noto Sans CJK SC DemiLight", "Noto Sans CJK SC", "Noto Sans"});
    f.setFamilies({family_name(FontFamily::Ui), family_name(FontFamily::Symbols),
                   bold ? family_name(FontFamily::Cjk) : cjk_text, QStringLiteral("Segoe UI Emoji"),
                   QString::fromUtf8(EMOJI_STAND_IN)});
  }
  double dpi = 96.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
  f.setPointSizeF(pixel_size * 72.0 / dpi);
  f.setBold(bold);
  FontsMade& made = fonts_made_store();
  FaceKey key{pixel_size, bold, family};
  if (std::find(made.keys.begin(), made.keys.end(), key) == made.keys.end()) {
    made.keys.push_back(key);
    made.fonts.push_back({f, family});
  }
  return f;
}

const std::vector<MadeFont>& fonts_made() { return fonts_made_store().fonts; }

QString icon_glyph(char32_t code_point) {
  // Windows' icon font has the program's code points themselves.
  if (family_name(FontFamily::Icons) == QString::fromUtf8(FLUENT_ICONS)) return QString::fromUcs4(&code_point, 1);
  for (const auto& [from, to] : ICON_MAP) {
    if (from == code_point) return QString::fromUcs4(&to, 1);
  }
  return QString::fromUcs4(&code_point, 1);
}

QString icon_glyphs() {
  QString all;
  for (const auto& [from, to] : ICON_MAP) all += icon_glyph(from);
  return all;
}
