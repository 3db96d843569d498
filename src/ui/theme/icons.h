// The icon font's code points the views draw; icon_glyph (fonts.h) maps each onto the icon font
// this system has.
#pragma once

constexpr char32_t ICON_SCAN = 0xE721;  // a magnifier: scan, scan again
constexpr char32_t ICON_STOP = 0xE71A;
constexpr char32_t ICON_FOLDER = 0xE8B7;
constexpr char32_t ICON_HISTORY = 0xE823;
constexpr char32_t ICON_CLEAN = 0xE74D;  // a bin
constexpr char32_t ICON_SETTINGS = 0xE713;
constexpr char32_t ICON_ABOUT = 0xE946;
constexpr char32_t ICON_EXIT = 0xE7E8;
constexpr char32_t ICON_HOME = 0xE80F;
constexpr char32_t ICON_CHECKED = 0xE73A;
constexpr char32_t ICON_UNCHECKED = 0xE739;
constexpr char32_t ICON_FILE = 0xE8A5;
constexpr char32_t ICON_UP = 0xE74A;
constexpr char32_t ICON_COPY = 0xE8C8;
constexpr char32_t ICON_VIDEO = 0xE714;
constexpr char32_t ICON_IMAGES = 0xE91B;
constexpr char32_t ICON_FOLDER_BADGE = 0xE8D5;  // archives, and the details header's folder
constexpr char32_t ICON_AUDIO = 0xE8D6;
constexpr char32_t ICON_PROGRAM = 0xE756;
constexpr char32_t ICON_CODE = 0xE943;
constexpr char32_t ICON_PAGE = 0xE7C3;  // other files
