// The frame both statistics subviews share: the card list on the left, a divider, and on the
// right either a placeholder or the detail panel.
#pragma once

#include <QWidget>

#include "ui/statistics/detail_panel.h"
#include "ui/statistics/stats_parts.h"

class QLabel;
class QStackedWidget;

class StatsSubview : public QWidget {
 public:
  StatsSubview(PostFn post, int list_width, DetailRowsArea::Kind kind, QWidget* parent = nullptr);

  StatsListPanel* list() const { return m_list; }
  DetailPanel* detail() const { return m_detail; }
  QLabel* placeholder() const { return m_placeholder; }

  // Drops everything kept from the statistics last shown: the subview is hidden and must not
  // keep a replaced tree alive.
  virtual void forget();

 protected:
  // The sort chips' labels and selection, and the total row.
  void render_list_frame(const AppState& state, StatsSort sort, uint64_t total, const ThemeColors& colors);
  // The right side: the placeholder text, or the detail panel with its input.
  void show_placeholder(const QString& text);
  void show_detail(const AppState& state, const CategoryStats& stats, const DetailPanelInput& input,
                   const ThemeColors& colors);

  PostFn m_post;

 private:
  StatsListPanel* m_list = nullptr;
  QStackedWidget* m_right = nullptr;
  QLabel* m_placeholder = nullptr;
  DetailPanel* m_detail = nullptr;
};
