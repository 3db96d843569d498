// The program's font families and icon glyphs, mapped onto the fonts this system has.
#pragma once

#include <QFont>
#include <QString>

#include <vector>

// Ui: the Latin face, then Symbols and Cjk for what it lacks. Symbols: a Latin face with the
// signs and arrows the main one lacks.
enum class FontFamily { Ui, Cjk, Icons, Symbols };

// Loads the icon font and sets the application's default font ("Segoe UI" at 16 px, mapped
// to Noto Sans with DejaVu Sans as fallback). UI thread, after QApplication exists.
void install_fonts();

// A font of the given family at a pixel size (fractions allowed), optionally bold.
QFont ui_font(double pixel_size, bool bold = false, FontFamily family = FontFamily::Ui);

// A face ui_font has made, and the family it was asked for.
struct MadeFont {
  QFont font;
  FontFamily family;
};
// Every face ui_font has made so far, each once, in the order first made. UI thread.
const std::vector<MadeFont>& fonts_made();

// The glyph of the program's icon font for one of its code points, as the Material Icons
// font draws it; the code point itself when the table has no entry.
QString icon_glyph(char32_t code_point);
// Every icon glyph the views draw, as icon_glyph gives each.
QString icon_glyphs();
