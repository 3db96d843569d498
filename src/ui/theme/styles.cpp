// The window's style sheet and palette.
#include "ui/theme/styles.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

using C = ThemeColors;

// Writes the four channels, in the order r, g, b, a, into the style sheet's rgba() form. Every
// colour in the sheet passes through here, by way of css_color or the k lambdas.
QString rgba(const Rgba& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.r).arg(c.g).arg(c.b).arg(c.a);
}

// One button look: its four states as (background or empty, text) plus border and radius.
struct ButtonLook {
  // The style sheet selector the four state rules are written for, usually built by sel().
  QString selector;
  // An empty active_bg or hover_bg becomes "transparent" in button_rules. The disabled state has
  // no background of its own and reuses active_bg.
  QString active_bg, active_fg, hover_bg, hover_fg, disabled_fg;
  QString border;  // full "border:" value
  // Corner radius in pixels, written into the normal-state rule only.
  int radius = 0;
};

// Writes three rules: normal; hover and pressed sharing one look; and disabled. For FLAT, the
// empty active_bg gives "background: transparent" in both the normal and the disabled rule.
QString button_rules(const ButtonLook& b) {
  auto bg = [](const QString& c) { return c.isEmpty() ? QStringLiteral("transparent") : c; };
  QString out;
  // The multi-argument arg fills %1 to %4 with the strings, and the following int arg then fills
  // %5, the lowest marker left. The radius is an int, so it takes that separate call.
  out += QStringLiteral("%1 { background: %2; color: %3; border: %4; border-radius: %5px; }\n")
             .arg(b.selector, bg(b.active_bg), b.active_fg, b.border)
             .arg(b.radius);
  // Both %1 markers take the selector, so hover and pressed share one rule.
  out += QStringLiteral("%1:hover, %1:pressed { background: %2; color: %3; }\n")
             .arg(b.selector, bg(b.hover_bg), b.hover_fg);
  // The disabled look keeps the normal background, so a button does not change its fill when
  // disabled. Only its text turns to disabled_fg.
  out += QStringLiteral("%1:disabled { background: %2; color: %3; }\n")
             .arg(b.selector, bg(b.active_bg), b.disabled_fg);
  return out;
}

QString container_rules(const ThemeColors& c);

// Selects push buttons by their "zstyle" property and, if a flag is given, by that property also
// being true. For example, sel(s, "selected") gives QPushButton[zstyle="s"][selected="true"]. The
// flag is set and restyled through set_style_flag.
QString sel(const char* style, const char* flag = nullptr) {
  QString s = QStringLiteral("QPushButton[zstyle=\"%1\"]").arg(QString::fromUtf8(style));
  if (flag != nullptr) s += QStringLiteral("[%1=\"true\"]").arg(QString::fromUtf8(flag));
  return s;
}

// The Files tab's content area: subview bar, file-list header and its two scrollables.
QString files_content_rules(const ThemeColors& c) {
  // Turns a palette entry index into the rgba() text the sheet needs.
  auto k = [&](int e) { return rgba(c.rgba(e)); };
  QString sheet;
  // Header buttons draw in muted text. The more specific rule with the "selected" flag switches
  // the chosen one to full text colour.
  sheet += QStringLiteral("%1 { background: transparent; border: none; color: %2; padding: 2px 4px; }\n"
                          "%3 { color: %4; }\n")
               .arg(sel(zstyle::HEADER), k(C::TEXT_MUTED), sel(zstyle::HEADER, "selected"), k(C::TEXT));
  sheet += QStringLiteral("#file_list_header { background: %1; }\n").arg(k(C::LIST_HEADER));
  sheet += QStringLiteral("#file_list_rule, #files_subview_rule { background: %1; }\n").arg(k(C::DIVIDER));
  // The second rule raises the padding of the bar's buttons over whatever padding their own style
  // rule gives, since the id selector is more specific.
  sheet += QStringLiteral("#files_subview_bar { background: %1; }\n"
                          "#files_subview_bar QPushButton { padding: 7px 14px; }\n")
               .arg(k(C::BACKGROUND));
  sheet += QStringLiteral("#content_notice, #stats_placeholder { color: %1; }\n").arg(k(C::TEXT_MUTED));
  sheet += QStringLiteral("#content_scan_button { padding: 14px 32px; }\n");
  // The statistics subviews: muted texts and the search input. Their scrollables set the size of
  // their bars themselves (set_scroll_bar_size).
  sheet += QStringLiteral("#stats_muted_text, #stats_detail_footer { color: %1; }\n"
                          "QLineEdit#stats_search { padding: 5px 8px; }\n"
                          "#stats_chip_strip, #stats_chip_row, #stats_choice_row, #stats_filter_scroll, "
                          "#stats_filter_panel { background: transparent; }\n")
               .arg(k(C::TEXT_MUTED));
  // The list's scrollbars (both on its rows) are 5 pixels wide with a 5-pixel scroller and no
  // margin.
  sheet += QStringLiteral(
               "#browse_resource_list_scroll_y QScrollBar:vertical { background: transparent; width: 5px; margin: 0; }\n"
               "#browse_resource_list_scroll_y QScrollBar::handle:vertical { background: %1; border-radius: 2px; "
               "min-height: 24px; }\n"
               "#browse_resource_list_scroll_y QScrollBar:horizontal, #files_subview_scroll QScrollBar:horizontal "
               "{ background: transparent; height: 5px; margin: 0; }\n"
               "#browse_resource_list_scroll_y QScrollBar::handle:horizontal, "
               "#files_subview_scroll QScrollBar::handle:horizontal { background: %1; border-radius: 2px; "
               "min-width: 24px; }\n")
               .arg(k(C::DIVIDER));
  return sheet;
}

// The C: Clean tab: its bands, rules and panes.
QString cleanup_rules(const ThemeColors& c) {
  // Same entry-to-rgba helper as in the other rule builders.
  auto k = [&](int e) { return rgba(c.rgba(e)); };
  QString sheet;
  QString fill = sel(zstyle::WARNING_FILL);
  // Written out by hand rather than through button_rules because the disabled state drops the fill
  // to transparent, which button_rules cannot express. Hover and pressed switch to the BAR_HIGH
  // colour.
  sheet += QStringLiteral("%1 { background: %2; color: white; border: none; border-radius: 8px; }\n"
                          "%1:hover, %1:pressed { background: %3; color: white; }\n"
                          "%1:disabled { background: transparent; color: %4; }\n")
               .arg(fill, k(C::WARNING), k(C::BAR_HIGH), k(C::BUTTON_TEXT_DISABLED));
  sheet += QStringLiteral("#cleanup_header, #cleanup_list_header { background: %1; }\n").arg(k(C::LIST_HEADER));
  sheet += QStringLiteral("#cleanup_category_rule { background: %1; }\n").arg(k(C::DIVIDER));
  sheet += QStringLiteral("#cleanup_pane_box { background: %1; }\n").arg(k(C::PANEL));
  sheet += QStringLiteral("#cleanup_middle { background: %1; }\n").arg(k(C::BACKGROUND));
  sheet += QStringLiteral("QScrollArea#cleanup_details_scroll { background: transparent; border: none; }\n"
                          "#cleanup_details_content { background: transparent; }\n");
  sheet += QStringLiteral("QComboBox#cleanup_threshold { padding: 3px 8px; }\n");
  return sheet;
}

// Selects any widget by its "zbox" property, which set_zbox sets together with styled-background
// painting.
QString box_sel(const char* box) {
  return QStringLiteral("QWidget[zbox=\"%1\"]").arg(QString::fromUtf8(box));
}

// Containers, paddings and the overlays' own widgets.
QString container_rules(const ThemeColors& c) {
  auto k = [&](int e) { return rgba(c.rgba(e)); };
  QString sheet;
  // The header rounds only its top corners, at the panel's 6-px radius, so it fits inside the
  // panel's rounded top.
  sheet += QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 6px; }\n")
               .arg(box_sel(zbox::DIALOG_PANEL), k(C::PANEL), k(C::PANEL_BORDER));
  sheet += QStringLiteral("%1 { background: %2; border: none; border-top-left-radius: 6px; "
                          "border-top-right-radius: 6px; }\n")
               .arg(box_sel(zbox::DIALOG_HEADER), k(C::DIALOG_HEADER));
  sheet += QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 4px; }\n")
               .arg(box_sel(zbox::MENU), k(C::PANEL), k(C::PANEL_BORDER));
  sheet += QStringLiteral("%1 { background: %2; border: none; }\n").arg(box_sel(zbox::DIVIDER), k(C::DIVIDER));
  // One rule per listed (vertical, horizontal) pair, keyed by the same "v h" text that
  // set_button_padding writes. The pair {5, 10} gives QPushButton[zpad="5 10"] { padding: 5px
  // 10px; }.
  for (const auto& p : BUTTON_PADDINGS) {
    sheet += QStringLiteral("QPushButton[zpad=\"%1 %2\"] { padding: %1px %2px; }\n").arg(p[0]).arg(p[1]);
  }
  sheet += QStringLiteral("QPushButton[zalign=\"left\"] { text-align: left; }\n");
  sheet += QStringLiteral("QLineEdit#rename_input { padding: 5px; }\n");
  // The keyboard focus in dialogs and menus: an accent ring drawn inside the button, so
  // nothing moves (1 px around a link, whose line leaves no room for 2), in place of the
  // style's own focus frame.
  {
    QString dialog = box_sel(zbox::DIALOG_PANEL);
    QString menu = box_sel(zbox::MENU);
    // The 2-px border replaces the button's own border rather than adding outside it, and outline:
    // none removes the style's focus frame.
    sheet += QStringLiteral("%1 QPushButton:focus, %2 QPushButton:focus { border: 2px solid %3; outline: none; }\n")
                 .arg(dialog, menu, k(C::ACCENT));
    sheet += QStringLiteral("%1 %2:focus { border: 1px solid %3; border-radius: 3px; }\n")
                 .arg(dialog, sel(zstyle::LINK), k(C::ACCENT));
  }
  // The details pane scrolls over the panel colour of its box, with a 10-px bar.
  sheet += QStringLiteral("QScrollArea#details_scroll { background: transparent; border: none; }\n"
                          "#details_content { background: transparent; }\n"
                          "#details_scroll QScrollBar:vertical { width: 10px; margin: 0; }\n");
  // The picker's list: no frame of its own, a 6-px bar with a 4-px scroller.
  sheet += QStringLiteral("QScrollArea#snapshot_picker_scroll { background: transparent; border: none; }\n"
                          "#snapshot_picker_list { background: transparent; }\n"
                          "#snapshot_picker_scroll QScrollBar:vertical { width: 6px; margin: 0; }\n"
                          "#snapshot_picker_scroll QScrollBar::handle:vertical { margin: 0 1px; "
                          "border-radius: 2px; }\n");
  return sheet;
}

// The scroll bar sizes of set_scroll_bar_size, keyed by the area's "zbar" property. The child
// selectors reach the area's own bars (in its scroll bar containers) and no deeper.
QString scroll_bar_size_rules(const ThemeColors& c) {
  QString sheet;
  QString handle_color = rgba(c.rgba(C::DIVIDER));
  // For each listed pair, inset centres the scroller in the bar and the radius is half the
  // scroller, capped at 4. Bar 10 with handle 6 gives inset 2 and radius 3. Bar 5 with handle 2
  // gives inset 1, since integer division drops the half, and radius 1.
  for (const auto& size : SCROLL_BAR_SIZES) {
    int bar = size[0];
    int handle = size[1];
    int inset = (bar - handle) / 2;
    // The attribute value must match the "bar handle" text that set_scroll_bar_size writes,
    // character for character.
    QString area = QStringLiteral("*[zbar=\"%1 %2\"]").arg(bar).arg(handle);
    QString vertical = area + QStringLiteral(" > #qt_scrollarea_vcontainer > QScrollBar");
    QString horizontal = area + QStringLiteral(" > #qt_scrollarea_hcontainer > QScrollBar");
    // Markers: %1 vertical selector, %2 bar width, %3 scroller colour, %4 radius, %5 inset, %6
    // horizontal selector. Each chained arg fills the lowest marker still open, so the order of
    // the calls below must follow this numbering.
    sheet += QStringLiteral("%1:vertical { background: transparent; width: %2px; margin: 0; }\n"
                            "%1::handle:vertical { background: %3; border-radius: %4px; min-height: 24px; "
                            "margin: 0 %5px; }\n"
                            "%6:horizontal { background: transparent; height: %2px; margin: 0; }\n"
                            "%6::handle:horizontal { background: %3; border-radius: %4px; min-width: 24px; "
                            "margin: %5px 0; }\n")
                 .arg(vertical)
                 .arg(bar)
                 .arg(handle_color)
                 .arg(std::min(4, handle / 2))
                 .arg(inset)
                 .arg(horizontal);
  }
  return sheet;
}

// Pick lists: closed, hovered and opened looks, and the opened menu's list.
QString pick_list_rules(const ThemeColors& c) {
  auto k = [&](int e) { return rgba(c.rgba(e)); };
  // Applies to combo boxes rather than push buttons, so sel() cannot be used here.
  QString s = QStringLiteral("QComboBox[zstyle=\"%1\"]").arg(QString::fromUtf8(zstyle::PICK_LIST));
  QString sheet;
  // Markers: %2 BACKGROUND, %3 TEXT, %4 PANEL_BORDER, %5 HOVER, %6 ACCENT, %7 SELECTED. In the
  // open state (:on) the bottom corners are squared so the dropped list meets the box. The
  // qproperty- rule writes ACCENT into the widget's handleColor property when the sheet is
  // applied.
  sheet += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 4px; "
                          "padding: 4px 8px; }\n"
                          "%1[compact=\"true\"] { padding: 2px 4px; }\n"
                          "%1:hover { background: %5; border: 1px solid %6; }\n"
                          "%1:on { background: %7; border: 1px solid %6; border-bottom-left-radius: 0; "
                          "border-bottom-right-radius: 0; }\n"
                          "%1::drop-down { border: none; width: 14px; }\n"
                          "%1 { qproperty-handleColor: %6; }\n")
               .arg(s, k(C::BACKGROUND), k(C::TEXT), k(C::PANEL_BORDER), k(C::HOVER), k(C::ACCENT), k(C::SELECTED));
  // Entries line up with the closed list's text; the highlighted one is flat, where the style
  // would otherwise shade and outline it.
  sheet += QStringLiteral("%1 QAbstractItemView { background: %2; color: %3; border: 1px solid %4; "
                          "border-radius: 0; outline: none; selection-background-color: %5; "
                          "selection-color: %4; }\n"
                          "%1 QAbstractItemView::item { padding: 3px 7px; background: %2; color: %3; }\n"
                          "%1 QAbstractItemView::item:selected { background: %5; color: %4; }\n")
               .arg(s, k(C::BACKGROUND), k(C::TEXT), k(C::ACCENT), k(C::SELECTED));
  return sheet;
}

}  // namespace

// Lets widgets that paint themselves use the same colour text the sheet uses.
QString css_color(const ThemeColors& colors, int entry) { return rgba(colors.rgba(entry)); }

// Rules of equal specificity later in the sheet win over earlier ones, so the order of the
// sections below decides such ties. The files, cleanup, container and scroll bar size rules come
// after the general ones.
QString window_style_sheet(const ThemeColors& c) {
  auto k = [&](int e) { return rgba(c.rgba(e)); };
  // Passed as the ButtonLook border value, giving "border: none".
  QString none = QStringLiteral("none");
  QString sheet;
  sheet += QStringLiteral("QMainWindow, #root { background: %1; color: %2; }\n").arg(k(C::BACKGROUND), k(C::TEXT));
  sheet += QStringLiteral("QToolTip, TipWindow { background: %1; color: %2; border: 1px solid %3; }\n")
               .arg(k(C::PANEL), k(C::TEXT), k(C::PANEL_BORDER));
  sheet += QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                          "padding: 2px 4px; selection-background-color: %4; }\n")
               .arg(k(C::BACKGROUND), k(C::TEXT), k(C::PANEL_BORDER), k(C::SELECTED));
  sheet += QStringLiteral("QLineEdit:focus { border: 1px solid %1; }\n").arg(k(C::ACCENT));
  // Default bars are 10 px with no arrow buttons, since the add-line and sub-line rules are
  // zero-sized. Id-scoped and zbar rules later in the sheet narrow them where needed.
  sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
               .arg(k(C::DIVIDER));

  // FLAT and ENTRY share one look; they differ only in their selector.
  sheet += button_rules({sel(zstyle::FLAT), "", k(C::BUTTON_TEXT), k(C::HOVER), k(C::ACCENT),
                         k(C::BUTTON_TEXT_DISABLED), none, 0});
  sheet += button_rules({sel(zstyle::ENTRY), "", k(C::BUTTON_TEXT), k(C::HOVER), k(C::ACCENT),
                         k(C::BUTTON_TEXT_DISABLED), none, 0});
  // A highlighted entry keeps ACCENT text in every state. Its empty hover background makes
  // hovering change nothing.
  sheet += button_rules({sel(zstyle::ENTRY, "highlight"), "", k(C::ACCENT), "", k(C::ACCENT), k(C::ACCENT), none, 0});
  // Outline buttons take each state's background, border and text from entries 20..31.
  {
    // Offsets from OUTLINE_BUTTON: +1 border, +2 text; +3 to +5 hover background, border and text;
    // +6 to +8 the same for pressed; +10 disabled border, +11 disabled text.
    QString s = sel(zstyle::OUTLINE);
    sheet += QStringLiteral("%1 { background: transparent; color: %2; border: 1px solid %3; border-radius: 4px; }\n")
                 .arg(s, k(C::OUTLINE_BUTTON + 2), k(C::OUTLINE_BUTTON + 1));
    sheet += QStringLiteral("%1:hover { background: %2; color: %3; border: 1px solid %4; }\n")
                 .arg(s, k(C::OUTLINE_BUTTON + 3), k(C::OUTLINE_BUTTON + 5), k(C::OUTLINE_BUTTON + 4));
    sheet += QStringLiteral("%1:pressed { background: %2; color: %3; border: 1px solid %4; }\n")
                 .arg(s, k(C::OUTLINE_BUTTON + 6), k(C::OUTLINE_BUTTON + 8), k(C::OUTLINE_BUTTON + 7));
    sheet += QStringLiteral("%1:disabled { background: transparent; color: %2; border: 1px solid %3; }\n")
                 .arg(s, k(C::OUTLINE_BUTTON + 11), k(C::OUTLINE_BUTTON + 10));
  }
  sheet += button_rules({sel(zstyle::TAB), "", k(C::CHIP_TEXT), k(C::HOVER), k(C::TEXT),
                         k(C::BUTTON_TEXT_DISABLED), none, 8});
  // The selected tab keeps its SELECTED fill and ACCENT text in every state, so hovering gives no
  // feedback on it.
  sheet += button_rules({sel(zstyle::TAB, "selected"), k(C::SELECTED), k(C::ACCENT), k(C::SELECTED), k(C::ACCENT),
                         k(C::ACCENT), none, 8});
  sheet += button_rules({sel(zstyle::TOOLBAR), "", k(C::CHIP_TEXT), k(C::HOVER), k(C::TEXT),
                         k(C::BUTTON_TEXT_DISABLED), none, 8});
  sheet += button_rules({sel(zstyle::HOVER_TEXT), "", k(C::TEXT), k(C::HOVER), k(C::TEXT), k(C::TEXT), none, 0});
  // The danger fill and text stay the same on hover and when disabled.
  sheet += button_rules({sel(zstyle::DANGER), k(C::DANGER_BUTTON), k(C::DANGER_BUTTON_TEXT), k(C::DANGER_BUTTON),
                         k(C::DANGER_BUTTON_TEXT), k(C::DANGER_BUTTON_TEXT), none, 0});
  sheet += QStringLiteral("%1 { background: transparent; border: none; padding: 0; }\n").arg(sel(zstyle::LINK));
  // The button keeps its size and place in the layout while drawing no fill, border or text.
  sheet += QStringLiteral("%1 { background: transparent; border: none; color: transparent; }\n")
               .arg(sel(zstyle::INVISIBLE));
  sheet += files_content_rules(c);
  sheet += cleanup_rules(c);
  // Drive cards: a 1-px border with radius 6; the card paints its own texts and bar.
  {
    QString s = sel(zstyle::DRIVE_CARD);
    sheet += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 6px; }\n")
                 .arg(s, k(C::PANEL), k(C::TEXT), k(C::PANEL_BORDER));
    sheet += QStringLiteral("%1:hover, %1:pressed { background: %2; border: 1px solid %3; }\n")
                 .arg(s, k(C::HOVER), k(C::ACCENT));
    // A highlighted card looks the same in all four states, overriding the hover rule above
    // through its extra flag attribute.
    QString h = sel(zstyle::DRIVE_CARD, "highlight");
    sheet += QStringLiteral("%1, %1:hover, %1:pressed, %1:disabled { background: %2; border: 1px solid %3; }\n")
                 .arg(h, k(C::SELECTED), k(C::ACCENT));
  }
  sheet += QStringLiteral("QLineEdit[zstyle=\"%1\"] { padding: 5px; }\n").arg(QString::fromUtf8(zstyle::INPUT));
  sheet += pick_list_rules(c);
  sheet += container_rules(c);
  sheet += scroll_bar_size_rules(c);
  return sheet;
}

// Covers widgets and painting that read the palette rather than the sheet. Only ButtonText and
// Text get their own disabled colours; every other role uses one colour for all states.
QPalette window_palette(const ThemeColors& c) {
  QPalette p;
  p.setColor(QPalette::Window, c[C::BACKGROUND]);
  p.setColor(QPalette::WindowText, c[C::TEXT]);
  p.setColor(QPalette::Base, c[C::BACKGROUND]);
  p.setColor(QPalette::AlternateBase, c[C::PANEL]);
  p.setColor(QPalette::Text, c[C::TEXT]);
  p.setColor(QPalette::Button, c[C::PANEL]);
  p.setColor(QPalette::ButtonText, c[C::BUTTON_TEXT]);
  p.setColor(QPalette::Highlight, c[C::SELECTED]);
  p.setColor(QPalette::HighlightedText, c[C::ACCENT]);
  p.setColor(QPalette::PlaceholderText, c[C::TEXT_MUTED]);
  p.setColor(QPalette::Link, c[C::PRIMARY]);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, c[C::BUTTON_TEXT_DISABLED]);
  p.setColor(QPalette::Disabled, QPalette::Text, c[C::BUTTON_TEXT_DISABLED]);
  return p;
}

// Unlike set_style_flag, this does not repolish. A change made after the widget was styled shows
// only at its next polish.
void set_zstyle(QWidget* widget, const char* style) {
  widget->setProperty("zstyle", QString::fromUtf8(style));
}

// The style sheet does not react to property changes by itself, so the widget is unpolished and
// polished again. The early return skips that work when the flag already has the requested value.
void set_style_flag(QWidget* widget, const char* flag, bool on) {
  if (widget->property(flag).toBool() == on) return;
  widget->setProperty(flag, on);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

// Without WA_StyledBackground a plain QWidget does not paint the background its zbox rule gives
// it.
void set_zbox(QWidget* widget, const char* box) {
  widget->setAttribute(Qt::WA_StyledBackground, true);
  widget->setProperty("zbox", QString::fromUtf8(box));
}

// Only pairs listed in BUTTON_PADDINGS have a rule. Any other pair leaves the property untouched,
// and this does not repolish.
void set_button_padding(QWidget* button, int vertical, int horizontal) {
  for (const auto& p : BUTTON_PADDINGS) {
    if (p[0] == vertical && p[1] == horizontal) {
      button->setProperty("zpad", QStringLiteral("%1 %2").arg(vertical).arg(horizontal));
      return;
    }
  }
}

// Sizes not in SCROLL_BAR_SIZES are ignored, and setting the value the area already has returns
// before any repolish.
void set_scroll_bar_size(QAbstractScrollArea* area, int bar, int handle) {
  for (const auto& size : SCROLL_BAR_SIZES) {
    if (size[0] != bar || size[1] != handle) continue;
    QString value = QStringLiteral("%1 %2").arg(bar).arg(handle);
    if (area->property("zbar").toString() == value) return;
    area->setProperty("zbar", value);
    // The bars were polished with the area's old property; the layout follows their new size.
    for (QScrollBar* b : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      b->style()->unpolish(b);
      b->style()->polish(b);
      b->updateGeometry();
    }
    return;
  }
}

// Matches the sheet's zalign rule. No repolish is done, so it takes effect when the button is next
// polished.
void set_label_left(QWidget* button) { button->setProperty("zalign", QStringLiteral("left")); }
