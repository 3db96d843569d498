// The sidebar of the Files tab: Home, one card per drive with its usage, and the favourites
// with their rename and remove buttons.
#pragma once

#include <QPushButton>
#include <QRectF>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/widgets/panel.h"

class LabelButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class FavoriteRow;

// How full a drive is: used ÷ total (0 for an empty total, used 0 when free exceeds total, at
// most 1) and the ThemeColors entry of its bar.
struct DriveUsage {
  float ratio = 0;
  int bar_color = ThemeColors::BAR_LOW;
};
DriveUsage drive_usage(uint64_t total_bytes, uint64_t free_bytes);

// The card's texts in a language: "Disk {root}" and "Free {free}   Total {total}".
std::string drive_card_title(Language language, const std::string& root);
std::string drive_card_space(Language language, uint64_t free_bytes, uint64_t total_bytes);

// What one drive card draws, fixed when the sidebar is built.
struct DriveCardLook {
  QString title, percent, space;
  float ratio = 0;
  float sidebar_width = 0;
  QColor bar, text, muted, track;
  bool operator==(const DriveCardLook&) const = default;
};
DriveCardLook drive_card_look(const DriveInfo& drive, Language language, float sidebar_width,
                              const ThemeColors& colors);

// Where a card's parts go at a width, and the texts as they fit there: the title on one line,
// shortened with "…" when it must be; the space text on one line, or split into its free and
// total halves on two. The card's height follows, so no line is ever cut.
struct CardGeometry {
  QRectF title, badge, bar, space;
  QString title_text, space_text;
  double height = 0;
  int width = 0;
};

// A drive card: title with a usage badge, the usage bar and the space text, on a button whose
// background and border come from the "drive_card" style.
class DriveCard : public QPushButton {
  Q_OBJECT

 public:
  explicit DriveCard(QWidget* parent = nullptr);
  void set_look(DriveCardLook look);
  // The sidebar's width as shown, which the bar's length follows.
  void set_sidebar_width(float width);
  const DriveCardLook& look() const { return m_look; }
  // Width of the bar's filled part: ratio × max(sidebar width − 44, 20).
  double fill_width() const;
  // The title and the space text's lines as the card shows them at `width`, each within it.
  QStringList shown_texts(int width) const;
  // Where the percentage badge is drawn at `width`.
  QRectF shown_badge(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The geometry at `width`, laid out once per look, font and width: the sidebar's layouts and
  // its scroll area ask for the card's height many times over at each resize of the window.
  const CardGeometry& geometry(int width) const;

  DriveCardLook m_look;
  mutable std::vector<CardGeometry> m_geometries;
  mutable QFont m_geometries_font;
};

class SidebarView : public Panel {
 public:
  explicit SidebarView(PostFn post, QWidget* parent = nullptr);
  // Rebuilds only when the sidebar version or the theme changed.
  void render(const AppState& state, const ThemeColors& colors) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(const AppState& state, const ThemeColors& colors);
  void build_drives(const AppState& state, const ThemeColors& colors);
  void build_favorites(const AppState& state, const ThemeColors& colors);

  LabelButton* m_home = nullptr;
  QWidget* m_cards_box = nullptr;
  QVBoxLayout* m_cards_layout = nullptr;
  std::vector<DriveCard*> m_cards;
  std::vector<std::string> m_card_roots;  // what each card opens, as built
  QWidget* m_favorites_box = nullptr;
  QVBoxLayout* m_favorites_layout = nullptr;
  std::vector<FavoriteRow*> m_rows;
  QLabel* m_empty_hint = nullptr;
  std::string m_home_path;  // what Home opens, as built
  LazyKey<uint64_t> m_key;
};
