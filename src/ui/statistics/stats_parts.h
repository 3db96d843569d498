// Pieces the Categories and Extensions views share: chips, the painted card list, the total
// row, dividers, the placeholder text and the colours of sizes and bars.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

#include "stats/stats_layout.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/row_list_area.h"

// The colour of a size text and of a usage bar's fill.
QColor size_tone_color(const ThemeColors& colors, uint64_t bytes);
QColor bar_tone_color(const ThemeColors& colors, float ratio);

// Draws an 8-pixel usage bar across `rect`'s width: the filled share, then the track.
void draw_stats_usage_bar(QPainter& painter, const QRectF& rect, float percent, const ThemeColors& colors);

// A chip: a button sized to its label at 11.5 px, in the chip look (selected through the
// "selected" flag), with the given padding. Its label is set with set_chip_label.
QPushButton* make_chip(QWidget* parent, int pad_vertical, int pad_horizontal);
// Sets a chip's label (plain text: "&" is not a mnemonic) and its selected flag.
void set_chip(QPushButton* chip, const QString& label, bool selected);

// A 1-pixel line in the divider colour, across (horizontal) or along (vertical) its place.
QWidget* make_divider(QWidget* parent, bool vertical);
// A centred, muted placeholder text of 13 px.
QLabel* make_muted_text(QWidget* parent);

// The pixel sizes of the cards' glyphs: a category's, an extension's.
constexpr int CATEGORY_GLYPH_PX = 22;
constexpr int EXTENSION_GLYPH_PX = 20;

// One card of a left-hand list.
struct StatsCard {
  QString glyph;
  int glyph_px = CATEGORY_GLYPH_PX;
  QString name;
  QString full_name;  // the name before shortening, for the tooltip
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  float percent = 0;
  bool selected = false;
  Message message;
};

struct StatsCardsContext {
  std::vector<StatsCard> cards;
  QString count_word;
  ThemeColors colors = ThemeColors::for_theme(false);
};

// The card list: cards of STATS_CARD_HEIGHT painted from the context, only those in view, so
// that ten thousand extensions scroll as smoothly as eight categories. A press on a card posts
// its message; nothing else does.
class StatsCardArea : public RowListArea {
 public:
  explicit StatsCardArea(PostFn post, QWidget* parent = nullptr);
  void set_context(std::shared_ptr<const StatsCardsContext> context);
  const StatsCardsContext* context() const { return m_context.get(); }

 protected:
  size_t row_count() const override { return m_context ? m_context->cards.size() : 0; }
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void paint_card(QPainter& p, const StatsCard& card, int top, int width) const;

  PostFn m_post;
  std::shared_ptr<const StatsCardsContext> m_context;
};

// The last line of a left-hand list: "Total" and the folder's total size.
class StatsTotalRow : public QWidget {
 public:
  explicit StatsTotalRow(QWidget* parent = nullptr);
  void set_content(const QString& label, uint64_t total, const ThemeColors& colors);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_label;
  uint64_t m_total = 0;
  ThemeColors m_colors = ThemeColors::for_theme(false);
};

// The left panel of both views: the two sort chips, a divider, the card list and the total row.
class StatsListPanel : public QWidget {
 public:
  StatsListPanel(PostFn post, int width, QWidget* parent = nullptr);
  std::array<QPushButton*, 2>& sort_chips() { return m_sort; }
  StatsCardArea* cards() const { return m_cards; }
  StatsTotalRow* total() const { return m_total; }

 private:
  std::array<QPushButton*, 2> m_sort{};
  StatsCardArea* m_cards = nullptr;
  StatsTotalRow* m_total = nullptr;
};
