// The 91 colours every view and style takes its colours from, one set per theme.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

class ThemeColors {
 public:
  static constexpr int COUNT = 91;
  // Entries with a name of their own; groups are reached by index.
  enum Entry : int {
    CHART = 0,           // 0..7: the trend chart's eight colours
    FLAT_BUTTON = 8,     // 8..19: active, hovered, pressed, disabled × (background, border, text)
    OUTLINE_BUTTON = 20, // 20..31: the same for outline buttons
    BUTTON_TEXT = 10,
    BUTTON_TEXT_DISABLED = 19,
    BACKGROUND = 32,
    TEXT = 33,
    TEXT_MUTED = 34,
    STATUS_TEXT = 35,
    SIZE_HUGE = 36,
    SIZE_LARGE = 37,
    ACCENT_GREEN = 38,
    BAR_TRACK = 39,
    BAR_HIGH = 40,
    BAR_MEDIUM = 41,
    BAR_LOW = 42,
    PRIMARY = 43,
    DANGER = 44,
    SUCCESS = 45,
    WARNING = 46,
    HIGHLIGHT_BLUE = 47,
    CARD_HOVER = 48,
    BLUE_WASH = 49,
    BLUE_WASH_STRONG = 50,
    DANGER_BUTTON = 51,
    TRANSPARENT = 52,
    DANGER_BUTTON_TEXT = 53,
    SIGNAL_RED_1 = 54,
    SIGNAL_GREEN_1 = 55,
    SIGNAL_GREEN_2 = 56,
    SIGNAL_AMBER = 57,
    SIGNAL_RED_2 = 58,
    TINT_CYAN = 59,
    TINT_MAGENTA = 60,
    TINT_GREEN = 61,
    TINT_AMBER = 62,
    CARD_BACKGROUND = 63,
    TINT_VIOLET = 64,
    VIOLET = 65,
    GREY = 66,
    PANEL = 67,
    TINT_BLUE = 68,
    PANEL_BORDER = 69,
    PRIMARY_ALT_1 = 70,
    PRIMARY_ALT_2 = 71,
    BACKDROP = 72,
    DIVIDER = 73,
    DIALOG_TITLE = 74,
    FOLDER_ICON = 75,
    FILE_ICON = 76,
    BLUE_DEEP = 77,
    BLUE_MID = 78,
    BLUE_DARK = 79,
    RED_WASH = 80,
    RED_WASH_STRONG = 81,
    GREEN_WASH = 82,
    GREEN_WASH_STRONG = 83,
    SLATE_WASH = 84,
    DIALOG_HEADER = 85,
    SELECTED = 86,
    ACCENT = 87,
    CHIP_TEXT = 88,
    HOVER = 89,
    LIST_HEADER = 90,
  };

  // The light set when `light` is true, else the dark set. Any thread.
  static ThemeColors for_theme(bool light);

  QColor operator[](int entry) const {
    const Rgba& c = m_colors[static_cast<size_t>(entry)];
    return QColor(c.r, c.g, c.b, c.a);
  }
  Rgba rgba(int entry) const { return m_colors[static_cast<size_t>(entry)]; }
  bool light() const { return m_light; }

 private:
  std::array<Rgba, COUNT> m_colors{};
  bool m_light = false;
};
