// The one style sheet and palette of the window, generated from ThemeColors when the theme
// changes. Widgets choose a look by the dynamic property "zstyle" (and "selected" or
// "highlight" where the look has a flag) instead of a style sheet of their own.
#pragma once

#include <QAbstractScrollArea>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "ui/theme/theme_colors.h"

// Button looks, as values of the "zstyle" property.
namespace zstyle {
inline constexpr const char* FLAT = "flat";
inline constexpr const char* ENTRY = "entry";          // flag: highlight
inline constexpr const char* OUTLINE = "outline";
inline constexpr const char* TAB = "tab";              // flag: selected
inline constexpr const char* TOOLBAR = "toolbar";
inline constexpr const char* HOVER_TEXT = "hover_text";
inline constexpr const char* DANGER = "danger";
// Filled with the warning colour, white text, radius 8; disabled: a flat button.
inline constexpr const char* WARNING_FILL = "warning_fill";
inline constexpr const char* LINK = "link";            // colour: the widget's own palette text
inline constexpr const char* INVISIBLE = "invisible";
inline constexpr const char* HEADER = "header";        // flag: selected (the sorted column)
inline constexpr const char* DRIVE_CARD = "drive_card";  // flag: highlight
// Text inputs of the sidebar and the path bar: padding 5 on every side.
inline constexpr const char* INPUT = "input";
// Pick lists (QComboBox): padding 4/8, or 2/4 with the "compact" property set.
inline constexpr const char* PICK_LIST = "pick_list";
}  // namespace zstyle

// Container looks, as values of the "zbox" property; set_zbox also gives the widget a styled
// background so the rule can paint it.
namespace zbox {
inline constexpr const char* DIALOG_PANEL = "dialog_panel";    // panel, 1-px border, radius 6
inline constexpr const char* DIALOG_HEADER = "dialog_header";  // header band, top corners 6
inline constexpr const char* MENU = "menu";                    // panel, 1-px border, radius 4
inline constexpr const char* DIVIDER = "divider";              // a 1-px separator line
}  // namespace zbox

// Button paddings the views use, (vertical, horizontal) in pixels; set_button_padding picks
// the rule of one of them.
inline constexpr int BUTTON_PADDINGS[][2] = {{0, 0}, {4, 10}, {4, 12}, {5, 10}, {5, 12}, {6, 12}, {4, 8}, {2, 6}, {2, 4}, {5, 9}, {3, 10}};

// Scroll bars thinner or wider than the window's 10 px, as (bar, handle) widths in pixels: the
// handle runs along the middle of the bar, which has no margin. set_scroll_bar_size picks one.
inline constexpr int SCROLL_BAR_SIZES[][2] = {{3, 3}, {4, 4}, {5, 5}, {6, 4}, {10, 10}};

// "rgba(r, g, b, a)" of one entry, for the few places that build a rule of their own.
QString css_color(const ThemeColors& colors, int entry);

QString window_style_sheet(const ThemeColors& colors);
QPalette window_palette(const ThemeColors& colors);

// Sets the look of a widget; re-polishes it when a flag changes after construction.
void set_zstyle(QWidget* widget, const char* style);
void set_style_flag(QWidget* widget, const char* flag, bool on);
void set_zbox(QWidget* widget, const char* box);
// One of BUTTON_PADDINGS; any other pair leaves the button's padding alone.
void set_button_padding(QWidget* button, int vertical, int horizontal);
// Gives the scroll bars of `area` (vertical: width, horizontal: height) one of SCROLL_BAR_SIZES;
// any other pair leaves them alone. Only the area's own bars change, not those of scrollables
// inside its content.
void set_scroll_bar_size(QAbstractScrollArea* area, int bar, int handle);
// A button whose label starts at its left edge instead of its centre.
void set_label_left(QWidget* button);
