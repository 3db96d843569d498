// The application icon, drawn at start-up: a disk-usage chart in the theme's primary colour.
#pragma once

#include <QColor>
#include <QIcon>

#include <string>

// The icon in every size the window and the tray may ask for (16 to 256 px).
QIcon make_app_icon(const QColor& primary);

// The icon drawn at `px` square as PNG bytes (RGBA). Any thread: it paints on an image, never
// on a pixmap.
std::string app_icon_png(int px, const QColor& primary);

// The icon as an icon file (.ico) of the six sizes as PNG images, for the Windows program's
// resource.
std::string app_icon_ico(const QColor& primary);
