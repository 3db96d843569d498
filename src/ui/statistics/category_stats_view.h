// The Categories subview of the Files tab: the eight file categories of the shown folder as
// cards, and the files of the selected one in the detail panel.
#pragma once

#include "ui/statistics/stats_subview.h"

class CategoryStatsView : public StatsSubview {
 public:
  explicit CategoryStatsView(PostFn post, QWidget* parent = nullptr);

  // Shows `stats`, the statistics of the shown folder from the cache. UI thread.
  void render(const AppState& state, const CategoryStats& stats, const ThemeColors& colors);
  void forget() override;

 private:
  struct CardsKey {
    const CategoryStats* stats = nullptr;
    DirNodePtr tree;  // held while shown, so its address is never reused meanwhile
    StatsSort sort = StatsSort::Size;
    std::optional<size_t> selected;
    Language language = Language::English;
    bool operator==(const CardsKey&) const = default;
  };
  LazyKey<CardsKey> m_cards_key;
};
