// The Extensions subview of the Files tab: every extension of the shown folder (and the files
// without one) as cards, and the files of the opened one in the detail panel.
#pragma once

#include "ui/statistics/stats_subview.h"

class ExtensionStatsView : public StatsSubview {
 public:
  explicit ExtensionStatsView(PostFn post, QWidget* parent = nullptr);

  // Shows `stats`, the statistics of the shown folder from the cache. UI thread.
  void render(const AppState& state, const CategoryStats& stats, const ThemeColors& colors);
  void forget() override;

 private:
  struct OrderKey {
    const CategoryStats* stats = nullptr;
    DirNodePtr tree;  // held while shown, so its address is never reused meanwhile
    StatsSort sort = StatsSort::Size;
    bool operator==(const OrderKey&) const = default;
  };
  struct CardsKey {
    OrderKey order;
    std::optional<size_t> opened;
    Language language = Language::English;
    bool operator==(const CardsKey&) const = default;
  };
  // The card order is kept with its key: ordering ten thousand extensions on every render (each
  // Tick) would cost more than the render itself.
  std::optional<OrderKey> m_order_key;
  std::vector<size_t> m_order;
  LazyKey<CardsKey> m_cards_key;
};
