// The application icon, drawn at start-up: a disk-usage chart in the theme's primary colour.
#pragma once

#include <QColor>
#include <QIcon>

// The icon in every size the window and the tray may ask for (16 to 256 px).
QIcon make_app_icon(const QColor& primary);
