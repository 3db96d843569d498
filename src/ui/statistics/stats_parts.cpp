// Shared pieces of the statistics views.
#include "ui/widgets/fitted_text.h"
#include "ui/statistics/stats_parts.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/theme/tone_colors.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/boxed_text.h"
#include "ui/widgets/wrap_label.h"

namespace {

using C = ThemeColors;

// Card geometry in pixels: the side padding, the glyph column's width, the gap between a card's
// three lines and the bar's height. paint_card adds the last three to the line heights to centre a
// card's content vertically.
constexpr int CARD_PADDING = 16;
constexpr int GLYPH_BOX_WIDTH = 42;
constexpr int LINE_GAP = 3;
constexpr int BAR_HEIGHT = 8;
constexpr int LIST_RIGHT_PADDING = 4;
constexpr int TOTAL_ROW_HEIGHT = 32;

// The three card faces and their line heights, measured once here, so painting a card measures no
// line heights of its own.
struct CardFonts {
  QFont name = ui_font(13, true);
  QFont percent = ui_font(11.5, true);
  QFont count = ui_font(10);
  int name_height = QFontMetrics(name).height();
  int percent_height = QFontMetrics(percent).height();
  int count_height = QFontMetrics(count).height();
};

// A function-local static, built on the first call and shared by every later one. The
// StatsCardArea constructor calls it so that the first call happens before any paint.
const CardFonts& card_fonts() {
  static const CardFonts fonts;
  return fonts;
}

// Glyph fonts by pixel size; the views use two sizes.
const QFont& glyph_font(int px) {
  // Searched linearly; a size not seen before is made once and appended.
  static std::vector<std::pair<int, QFont>> fonts;
  for (const auto& [size, font] : fonts) {
    if (size == px) return font;
  }
  fonts.emplace_back(px, ui_font(px, false, FontFamily::Icons));
  return fonts.back().second;
}

}  // namespace

// Both colours are entries of `colors`, picked through the tone that size_tone or bar_tone gives
// for the value.
QColor size_tone_color(const ThemeColors& colors, uint64_t bytes) { return colors[tone_entry(size_tone(bytes))]; }

QColor bar_tone_color(const ThemeColors& colors, float ratio) { return colors[tone_entry(bar_tone(ratio))]; }

void draw_stats_usage_bar(QPainter& p, const QRectF& rect, float percent, const ThemeColors& colors) {
  // The fill covers ratio × width. For example, a ratio of 0.25 on a 200 px bar fills 50 px from
  // the left over the track drawn first. A zero ratio leaves only the track.
  float ratio = usage_ratio(percent);
  double filled = ratio * rect.width();
  p.save();
  p.setPen(Qt::NoPen);
  p.setClipRect(rect);  // nothing outside the bar
  p.setBrush(colors[C::BAR_TRACK]);
  p.drawRoundedRect(rect, 4, 4);
  if (filled > 0) {
    p.setBrush(bar_tone_color(colors, ratio));
    p.drawRoundedRect(QRectF(rect.x(), rect.y(), filled, rect.height()), 4, 4);
  }
  p.restore();
}

QPushButton* make_chip(QWidget* parent, int pad_vertical, int pad_horizontal) {
  auto* chip = new QPushButton(parent);
  chip->setFont(ui_font(11.5));
  chip->setFocusPolicy(Qt::NoFocus);
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  set_zstyle(chip, zstyle::TAB);
  set_button_padding(chip, pad_vertical, pad_horizontal);
  return chip;
}

void set_chip(QPushButton* chip, const QString& label, bool selected) {
  QString text = label;
  // A doubled ampersand shows one literal "&" instead of marking a mnemonic, so "R&D" is set as
  // "R&&D". The comparison below uses the escaped text, so an unchanged label is not set again.
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  if (chip->text() != text) chip->setText(text);
  set_style_flag(chip, "selected", selected);
  // A chip keeps its whole label; a row too narrow for its chips clips the last ones.
  if (chip->minimumWidth() != chip->sizeHint().width()) chip->setMinimumWidth(chip->sizeHint().width());
}

QWidget* make_divider(QWidget* parent, bool vertical) {
  auto* line = new QWidget(parent);
  set_zbox(line, zbox::DIVIDER);
  // Only the crossing direction is fixed at 1 px; the other follows the layout.
  if (vertical) line->setFixedWidth(1);
  else line->setFixedHeight(1);
  return line;
}

QLabel* make_muted_text(QWidget* parent) {
  auto* label = new WrapLabel(parent);
  label->setObjectName(QStringLiteral("stats_muted_text"));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(ui_font(13));
  return label;
}

// Every row is STATS_CARD_HEIGHT high, and the wheel scrolls 20 px a step.
StatsCardArea::StatsCardArea(PostFn post, QWidget* parent) : RowListArea(STATS_CARD_HEIGHT, parent), m_post(std::move(post)) {
  verticalScrollBar()->setSingleStep(20);
  set_scroll_bar_size(this, 3, 3);
  // The faces are made with the list rather than at its first paint, so that they are among
  // the faces whose characters are drawn ahead while the window is idle (GlyphWarmUp).
  (void)card_fonts();
  for (int px : {CATEGORY_GLYPH_PX, EXTENSION_GLYPH_PX}) (void)glyph_font(px);
}

void StatsCardArea::set_context(std::shared_ptr<const StatsCardsContext> context) {
  // update_range recomputes the scroll range from row_count, which the new context sets. The
  // viewport then repaints with the new cards.
  m_context = std::move(context);
  update_range();
  viewport()->update();
}

void StatsCardArea::mousePressEvent(QMouseEvent* event) {
  // Every press is accepted, so none passes on to a parent. Only a left press on a card posts, and
  // it posts that card's message.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (auto i = row_at(static_cast<int>(event->position().y()))) m_post(m_context->cards[*i].message);
}

bool StatsCardArea::viewportEvent(QEvent* event) {
  // Without a context there are no cards to name, so the base class handles the event.
  if (!m_context) return RowListArea::viewportEvent(event);
  // The card's whole name, which the card may shorten.
  auto tip_at = [this](QPoint at) {
    auto i = row_at(at.y());
    if (!i) return QString();
    const StatsCard& card = m_context->cards[*i];
    return card.full_name.isEmpty() ? card.name : card.full_name;
  };
  // answer_tool_tip decides first; only when it declines does the base class get the event.
  return answer_tool_tip(event, viewport(), tip_at) || RowListArea::viewportEvent(event);
}

void StatsCardArea::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  QRect area = event->rect();
  if (!m_context) {
    // With no context nothing is drawn, and the painted range is recorded as empty.
    set_painted({0, 0});
    return;
  }
  p.fillRect(area, m_context->colors[C::BACKGROUND]);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Only the rows the exposed rectangle meets are painted. Out of ten thousand cards, a view
  // paints just the few dozen in sight.
  auto [first, end] = rows_meeting(area);
  // LIST_RIGHT_PADDING pixels stay unpainted on the right of every card.
  int width = viewport()->width() - LIST_RIGHT_PADDING;
  for (size_t i = first; i < end; ++i) paint_card(p, m_context->cards[i], row_top(i), width);
  set_painted({first, end});
}

void StatsCardArea::paint_card(QPainter& p, const StatsCard& card, int top, int width) const {
  const ThemeColors& c = m_context->colors;
  const CardFonts& f = card_fonts();
  if (card.selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(c[C::SELECTED]);
    p.drawRoundedRect(QRectF(0, top, width, STATS_CARD_HEIGHT), 6, 6);
  }
  int x = CARD_PADDING;
  p.setFont(glyph_font(card.glyph_px));
  p.setPen(c[card.selected ? C::ACCENT : C::TEXT_MUTED]);
  p.drawText(QRect(x, top, GLYPH_BOX_WIDTH, STATS_CARD_HEIGHT), Qt::AlignCenter, card.glyph);
  x += GLYPH_BOX_WIDTH;
  // The text block runs from after the glyph column to CARD_PADDING short of the right edge. For
  // example, a width of 300 gives x = 58 and a block of 300 − 16 − 58 = 226. It is clamped at 0
  // for a very narrow list.
  int block = std::max(0, width - CARD_PADDING - x);
  int line1 = f.name_height;
  int line2 = std::max(f.percent_height, f.count_height);
  // The name line, the percent/count line and the bar, with two gaps between them, are centred as
  // one stack. With a 17 px name line and a 15 px second line, the stack is 46 px and starts
  // (STATS_CARD_HEIGHT − 46) / 2 below the card's top.
  int y = top + (STATS_CARD_HEIGHT - (line1 + LINE_GAP + line2 + LINE_GAP + BAR_HEIGHT)) / 2;
  QColor tone = size_tone_color(c, card.total_size);

  QString size = qs(format_size(card.total_size));
  int size_width = QFontMetrics(f.name).horizontalAdvance(size);
  p.setFont(f.name);
  p.setPen(tone);
  // The size is measured first and right-aligned at the block's end; the name gets what is left.
  p.drawText(QRect(x + block - size_width, y, size_width, line1), Qt::AlignRight | Qt::AlignVCenter, size);
  p.setPen(c[C::TEXT]);
  // The name's box reaches from the card's top to its second line.
  int name_width = std::max(0, block - size_width - 6);
  draw_text_in_box(p, QRect(x, top, name_width, y + line1 + LINE_GAP - top), QRect(x, y, name_width, line1),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(f.name).elidedText(card.name, Qt::ElideRight, name_width));
  y += line1 + LINE_GAP;

  // The percent takes the colour of the card's size, not of the percent.
  QString percent = qs(fmt::format("{:.1f}%", card.percent));
  p.setFont(f.percent);
  p.setPen(tone);
  p.drawText(QRect(x, y, block, line2), Qt::AlignLeft | Qt::AlignVCenter, percent);
  // The file count is followed by the context's count_word, both right-aligned on the percent's
  // line.
  QString count = qs(format_thousands(card.file_count)) + QLatin1Char(' ') + m_context->count_word;
  p.setFont(f.count);
  p.setPen(c[C::TEXT_MUTED]);
  p.drawText(QRect(x, y, block, line2), Qt::AlignRight | Qt::AlignVCenter, count);
  y += line2 + LINE_GAP;

  draw_stats_usage_bar(p, QRectF(x, y, block, BAR_HEIGHT), card.percent, c);
}

StatsTotalRow::StatsTotalRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stats_total_row"));
  setFixedHeight(TOTAL_ROW_HEIGHT);
}

void StatsTotalRow::set_content(const QString& label, uint64_t total, const ThemeColors& colors) {
  // Colours count as unchanged when their light flag matches, so only a label, total or light-flag
  // change repaints.
  if (label == m_label && total == m_total && colors.light() == m_colors.light()) return;
  m_label = label;
  m_total = total;
  m_colors = colors;
  update();
}

void StatsTotalRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont& font = card_fonts().name;
  p.setFont(font);
  QString size = qs(format_size(m_total));
  int size_width = QFontMetrics(font).horizontalAdvance(size);
  // The label starts a glyph column's width in from a 12 px margin and is clipped to end where the
  // right-aligned size begins.
  int x = 12 + GLYPH_BOX_WIDTH;
  int right = width() - 12;
  p.setPen(m_colors[C::TEXT]);
  p.drawText(QRect(x, 0, std::max(0, right - size_width - x), height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
  p.setPen(size_tone_color(m_colors, m_total));
  p.drawText(QRect(right - size_width, 0, size_width, height()), Qt::AlignRight | Qt::AlignVCenter, size);
}

// The panel has a fixed width. The chip header, divider and total row keep their own heights,
// while the card list takes stretch factor 1 and fills the height left.
StatsListPanel::StatsListPanel(PostFn post, int width, QWidget* parent) : QWidget(parent) {
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 7, 12, 7);
  row->setSpacing(6);
  // Each entry of m_sort is made here, so sort_chips never hands out a null button.
  for (auto& chip : m_sort) {
    chip = make_chip(header, 5, 9);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  // The stretch keeps the chips together at the left of the header.
  row->addStretch(1);
  m_cards = new StatsCardArea(std::move(post), this);
  m_cards->setObjectName(QStringLiteral("stats_card_list"));
  m_total = new StatsTotalRow(this);
  column->addWidget(header);
  column->addWidget(make_divider(this, false));
  column->addWidget(m_cards, 1);
  column->addWidget(m_total);
}
