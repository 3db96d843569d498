// Pieces the overlays share: their own texts, labels, shaded frames and the picker's entry card.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "favorites/favorites.h"
#include "settings/language.h"
#include "ui/theme/fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/qt_text.h"
#include "utils/item_path.h"

// Texts the overlays hold themselves; Traditional Chinese shows the Chinese row.
struct OverlayTexts {
  const char* clean_title;
  const char* clean_message;
  const char* paste_here;
  const char* picker_title_newer;
  const char* picker_title_older;
  std::array<const char*, 4> periods;  // All, Today, This Week, This Month
  const char* date_template;           // year, month, day
  const char* group_template;          // date text, count
  const char* picker_empty;
};
const OverlayTexts& overlay_texts(Language language);


// Every "{}" of `pattern` replaced by `value`.
std::string replace_all(std::string_view pattern, std::string_view value);

// The last real component of a path, its bytes as stored (shown through `show_hidden_characters`,
// which makes every byte that is no UTF-8 visible); empty when the path ends in a root or "..".
std::string file_name_text(const std::filesystem::path& path);
// The same for an item: read off the end of its text, so that a deep one is not taken apart.
std::string file_name_text(const ItemPath& item);

// The favourite whose path equals `item` component by component.
std::optional<size_t> favorite_index(const std::vector<Favorite>& favorites, const ItemPath& item);

// A plain-text label in a pixel size and colour; `font` replaces the default font.
QLabel* text_label(QWidget* parent, std::string_view text, double px, const QColor& color,
                   const QFont* font = nullptr);

// A plain-text label in a pixel size and colour that wraps between words and, where one word is
// wider than the label (a long path or file name), inside words: every character stays in view.
// Its height follows its width.
QLabel* wrapping_label(QWidget* parent, std::string_view text, double px, const QColor& color);

// The scrolling body of a dialog: as tall as its content up to `cap` (or always `cap` high when
// `fill`), and shorter when the window leaves less room, so that the dialog's header and buttons
// outside it stay in view while the body scrolls (wheel and scroll bar).
class DialogBody : public QScrollArea {
 public:
  DialogBody(QWidget* content, int cap, bool fill, QWidget* parent);
  // Sets the height for a window that leaves `room` pixels to the body; the body's width must
  // be laid out already.
  void fit(int room);

 private:
  int m_cap;
  bool m_fill;
};

// Lays out a dialog `box` whose `body` may scroll so that the whole box is at most `room_height`
// high: the body takes what the rest of the box leaves.
void fit_dialog(QWidget* box, DialogBody* body, int room_height);

// A plain container with one of the zbox looks.
QWidget* box_widget(QWidget* parent, const char* look);

// A frame that shows a shade at the right and bottom of what it holds: the context menu's
// 2-px outline (black, alpha 0.4, radius 4) or the picker's filled drop shadow (black, alpha
// 0.3, radius 7).
class ShadowFrame : public QWidget {
 public:
  enum class Look { Outline, Fill };
  ShadowFrame(Look look, int offset, QWidget* parent);
  void set_content(QWidget* content);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look m_look;
};

// One snapshot of the picker: up to three lines on a card whose border follows hover and
// selection (idle: panel with a 1-px border; hovered: the hover colour with a 2-px border;
// selected: a 2-px accent border). A line wider than the card (a large change with its
// percentage) breaks between words onto a further row, and the card grows by that row.
class SnapshotEntryButton : public QAbstractButton {
 public:
  struct Line {
    QString text;
    QColor color;
    double px = 13;
  };
  SnapshotEntryButton(const ThemeColors& colors, bool selected, std::vector<Line> lines, FontFamily family,
                      QWidget* parent);
  bool selected() const { return m_selected; }
  const std::vector<Line>& lines() const { return m_lines; }
  // Line `i` as drawn: its rows, each within the content's width, one a line ("\n" between
  // them); a word wider than that ends in "…".
  QString shown_line(size_t i) const { return m_rows.at(i).join(QLatin1Char('\n')); }
  // The card's height for its rows: HEIGHT, and more for every row a line wraps onto.
  int needed_height() const { return m_needed_height; }
  static constexpr double LINE_WIDTH = 80;
  static constexpr int WIDTH = 120;
  static constexpr int HEIGHT = 76;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColors m_colors;
  bool m_selected;
  std::vector<Line> m_lines;
  std::vector<QStringList> m_rows;
  int m_needed_height = HEIGHT;
  FontFamily m_family;
};
