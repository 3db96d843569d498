// The frame both statistics subviews share: the card list on the left, a divider, and on the
// right either a placeholder or the detail panel. Too narrow for the card list beside the
// detail panel, the frame is compact: the cards become a pick list above the detail panel.
#pragma once

#include <QWidget>

#include "ui/statistics/detail_panel.h"
#include "ui/statistics/stats_parts.h"

class QLabel;
class QStackedWidget;
class PickList;

class StatsSubview : public QWidget {
 public:
  StatsSubview(PostFn post, int list_width, DetailRowsArea::Kind kind, QWidget* parent = nullptr);

  StatsListPanel* list() const { return m_list; }
  DetailPanel* detail() const { return m_detail; }
  QLabel* placeholder() const { return m_placeholder; }
  PickList* card_pick() const { return m_pick; }
  bool compact() const { return m_compact; }

  // Drops everything kept from the statistics last shown: the subview is hidden and must not
  // keep a replaced tree alive.
  virtual void forget();
  // Forgets unless `current` (the shown folder's statistics, or null) is what it last showed:
  // a hidden subview over the same statistics shows again at once.
  void forget_unless(const CategoryStats* current);

 protected:
  // The cards of the list (and of the pick list while compact).
  void set_cards(std::shared_ptr<const StatsCardsContext> cards);
  // The sort chips' labels and selection, and the total row.
  void render_list_frame(const AppState& state, StatsSort sort, uint64_t total, const ThemeColors& colors);
  // The right side: the placeholder text, or the detail panel with its input.
  void show_placeholder(const QString& text);
  void show_detail(const AppState& state, const CategoryStats& stats, const DetailPanelInput& input,
                   const ThemeColors& colors);

  void resizeEvent(QResizeEvent* event) override;
  // Notes the statistics a render shows, for forget_unless.
  void remember_stats(const CategoryStats& stats);

  PostFn m_post;

 private:
  void set_compact(bool compact);
  void fill_pick();

  const CategoryStats* m_stats = nullptr;
  DirNodePtr m_stats_tree;  // held with the address, so a freed address is never taken for new statistics
  int m_list_width;
  bool m_compact = false;
  StatsListPanel* m_list = nullptr;
  QWidget* m_divider = nullptr;
  QWidget* m_pick_bar = nullptr;
  PickList* m_pick = nullptr;
  bool m_pick_filled = false;
  QStackedWidget* m_right = nullptr;
  QLabel* m_placeholder = nullptr;
  DetailPanel* m_detail = nullptr;
};
