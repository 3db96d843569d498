// The Categories subview.
#include "ui/statistics/category_stats_view.h"

#include <array>

#include "stats/stats_texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/qt_text.h"

namespace {

// The icon-font glyph of each category, in category order.
constexpr std::array<char32_t, FILE_CATEGORY_COUNT> CATEGORY_GLYPHS = {
    ICON_VIDEO, ICON_IMAGES, ICON_FILE, ICON_FOLDER_BADGE, ICON_AUDIO, ICON_PROGRAM, ICON_CODE, ICON_PAGE};

// One card per record, in the order category_card_order gives for the chosen sort; each card posts
// OpenCategory for its category when pressed.
std::shared_ptr<StatsCardsContext> category_cards(const AppState& s, const CategoryStats& stats,
                                                  std::optional<size_t> selected, const ThemeColors& colors) {
  auto ctx = std::make_shared<StatsCardsContext>();
  ctx->colors = colors;
  ctx->count_word = qs(stats_files_word(s.language));
  for (size_t i : category_card_order(stats.categories, s.category_sort)) {
    const CategoryRecord& r = stats.categories[i];
    StatsCard card;
    // The modulo keeps the lookup inside the glyph table even for a category value past its end.
    card.glyph = icon_glyph(CATEGORY_GLYPHS[static_cast<size_t>(r.category) % FILE_CATEGORY_COUNT]);
    card.glyph_px = CATEGORY_GLYPH_PX;
    card.name = qs(category_name(s.language, r.category));
    card.total_size = r.total_size;
    card.file_count = r.file_count;
    card.percent = r.percent;
    // `selected` and `i` are both indexes into stats.categories, not screen positions, so a
    // re-sort keeps the same card marked.
    card.selected = selected == i;
    card.message = Message::OpenCategory{r.category};
    ctx->cards.push_back(std::move(card));
  }
  return ctx;
}

}  // namespace

CategoryStatsView::CategoryStatsView(PostFn post, QWidget* parent)
    : StatsSubview(std::move(post), CATEGORY_LIST_WIDTH, DetailRowsArea::Kind::Category, parent) {
  setObjectName(QStringLiteral("category_stats_view"));
  list()->cards()->setObjectName(QStringLiteral("category_card_list"));
  auto& chips = list()->sort_chips();
  // Chip i posts the StatsSort whose value is i, so the chips must come in the enum's order.
  for (size_t i = 0; i < chips.size(); ++i) {
    chips[i]->setObjectName(QStringLiteral("category_sort_%1").arg(i));
    connect(chips[i], &QPushButton::clicked, this,
            [this, i] { m_post(Message::SetCategorySort{static_cast<StatsSort>(i)}); });
  }
}

void CategoryStatsView::render(const AppState& s, const CategoryStats& stats, const ThemeColors& colors) {
  remember_stats(stats);
  render_list_frame(s, s.category_sort, stats.total_size, colors);
  std::optional<size_t> selected = selected_category(stats.categories, s.stats_category);
  // The cards are rebuilt only when the statistics object, its tree, the sort, the selection, the
  // language or the colours change; every other render keeps the built cards.
  if (m_cards_key.changed({&stats, stats.tree, s.category_sort, selected, s.language}, colors)) {
    set_cards(category_cards(s, stats, selected, colors));
  }
  // Without a selected category the detail area shows the placeholder text and nothing else is
  // built.
  if (!selected) {
    show_placeholder(qs(stats_placeholder_text(s.language, "select_category")));
    return;
  }
  const CategoryRecord& record = stats.categories[*selected];
  DetailPanelInput input;
  input.heading_name = qs(category_name(s.language, record.category));
  input.heading_files = record.file_count;
  input.heading_size = record.total_size;
  // The selected index is narrowed to uint8_t, which holds every index of the eight categories.
  input.source = {DetailSource::Kind::Category, static_cast<uint8_t>(*selected), {}};
  input.chips = extension_chip_strip(record, s.stats_extension_chip);
  // The files are filtered by the strip's active extension, if any, the minimum size and the
  // search text.
  input.filter = category_detail_filter(input.chips->active, s.min_size_mb, s.stats_search);
  input.scroll_y = s.category_scroll_y;
  show_detail(s, stats, input, colors);
}

void CategoryStatsView::forget() {
  StatsSubview::forget();
  // Clearing the key makes the next render rebuild the cards even when its inputs match the last
  // ones.
  m_cards_key.reset();
}
