// The Extensions subview.
#include "ui/statistics/extension_stats_view.h"

#include "stats/stats_texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/qt_text.h"

namespace {

// An entry's name on its card and in the heading; an extension is part of a file's name, so it
// is isolated like one.
QString extension_label(Language language, std::string_view text) {
  // An entry without an extension gets the language's wording for that; any other one has its
  // hidden characters shown and is shortened in the middle before it is isolated as a name.
  return text.empty() ? qs(no_extension_text(language)) : qs_name(shorten_middle(show_hidden_characters(text)));
}

// Builds one card per index of `order`, in that order, so the cards follow the chosen sort. Each
// card posts OpenExtension with its entry's extension text, and the card whose index equals
// `opened` is marked selected.
std::shared_ptr<StatsCardsContext> extension_cards(const AppState& s, const CategoryStats& stats,
                                                   const std::vector<size_t>& order, std::optional<size_t> opened,
                                                   const ThemeColors& colors) {
  auto ctx = std::make_shared<StatsCardsContext>();
  ctx->colors = colors;
  ctx->count_word = qs(stats_files_word(s.language));
  ctx->cards.reserve(order.size());
  QString glyph = icon_glyph(ICON_FILE);
  for (size_t i : order) {
    const ExtensionStat& e = stats.extensions[i];
    std::string_view text = extension_text(e);
    StatsCard card;
    card.glyph = glyph;
    card.glyph_px = EXTENSION_GLYPH_PX;
    card.name = extension_label(s.language, text);
    // The full name is the text before shortening; an entry without an extension reuses its
    // label's wording.
    card.full_name = text.empty() ? card.name : qs_name(text);
    card.total_size = e.total_size;
    card.file_count = e.file_count;
    card.percent = e.percent;
    // When `opened` is empty, this comparison is false for every index, so no card is selected.
    card.selected = opened == i;
    card.message = Message::OpenExtension{std::string(text)};
    ctx->cards.push_back(std::move(card));
  }
  return ctx;
}

}  // namespace

ExtensionStatsView::ExtensionStatsView(PostFn post, QWidget* parent)
    : StatsSubview(std::move(post), EXTENSION_LIST_WIDTH, DetailRowsArea::Kind::Extension, parent) {
  setObjectName(QStringLiteral("extension_stats_view"));
  list()->cards()->setObjectName(QStringLiteral("extension_card_list"));
  auto& chips = list()->sort_chips();
  // The chip's index is cast to StatsSort, so the chips must stand in the same order as that
  // enum's values.
  for (size_t i = 0; i < chips.size(); ++i) {
    chips[i]->setObjectName(QStringLiteral("extension_sort_%1").arg(i));
    connect(chips[i], &QPushButton::clicked, this,
            [this, i] { m_post(Message::SetExtensionSort{static_cast<StatsSort>(i)}); });
  }
}

void ExtensionStatsView::render(const AppState& s, const CategoryStats& stats, const ThemeColors& colors) {
  remember_stats(stats);
  render_list_frame(s, s.extension_sort, stats.total_size, colors);
  // The order is sorted again only when the statistics object, its tree or the sort changes;
  // otherwise the cached order is reused.
  OrderKey order_key{&stats, stats.tree, s.extension_sort};
  if (!m_order_key || !(*m_order_key == order_key)) {
    m_order = extension_card_order(stats.extensions, s.extension_sort);
    m_order_key = order_key;
  }
  // `opened` is an index into stats.extensions, which the detail below reads.
  std::optional<size_t> opened = opened_extension(stats.extensions, m_order, s.stats_extension);
  // The cards are rebuilt only when the order key, the opened entry, the language or the colors
  // change.
  if (m_cards_key.changed({order_key, opened, s.language}, colors)) {
    set_cards(extension_cards(s, stats, m_order, opened, colors));
  }
  // With no extension opened, the placeholder replaces the detail panel.
  if (!opened) {
    show_placeholder(qs(stats_placeholder_text(s.language, "extension_empty")));
    return;
  }
  const ExtensionStat& entry = stats.extensions[*opened];
  std::string text(extension_text(entry));
  DetailPanelInput input;
  input.heading_name = extension_label(s.language, text);
  input.heading_files = entry.file_count;
  input.heading_size = entry.total_size;
  input.source = {DetailSource::Kind::Extension, 0, text};
  input.filter = extension_detail_filter(text, s.min_size_mb, s.stats_search);
  input.scroll_y = s.extension_scroll_y;
  show_detail(s, stats, input, colors);
}

// Clearing both keys and the order makes the next render sort again and rebuild every card.
void ExtensionStatsView::forget() {
  StatsSubview::forget();
  m_order_key.reset();
  m_order.clear();
  m_cards_key.reset();
}
