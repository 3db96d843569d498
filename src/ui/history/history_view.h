// The History tab's left column: the root pick list, the two snapshot pickers, Compare and
// Export, the comparison's summary cards, the usage trend and the ranking of changed folders.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>

#include "app/view/history_layout.h"
#include "ui/widgets/panel.h"

class QComboBox;
class QPushButton;
class LabelButton;
class TimelineChart;
class ChangeRowsArea;
class FramedBox;
class FittedLabel;

// A rounded box painted with a fill and a 1-px border, its padding as layout margins.
class FramedBox : public QWidget {
 public:
  FramedBox(double radius, QWidget* parent = nullptr);
  void set_look(const QColor& fill, const QColor& border);
  QColor fill() const { return m_fill; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_radius;
  QColor m_fill;
  QColor m_border;
};

class HistoryView : public Panel {
 public:
  explicit HistoryView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  TimelineChart* chart() const { return m_chart; }
  ChangeRowsArea* ranking() const { return m_rows; }

 private:
  struct Card {
    FramedBox* box = nullptr;
    FittedLabel* title = nullptr;
    FittedLabel* value = nullptr;
    FittedLabel* sub = nullptr;
  };
  // What the ranking's rows depend on; the comparison by the identity of its rows.
  struct RankingKey {
    const void* dirs = nullptr;
    size_t dir_count = 0;
    int64_t total_delta = 0;
    std::optional<std::string> change_folder;
    int language = 0;
    bool light = false;
    bool operator==(const RankingKey&) const = default;
  };

  // A label's text and its width as last measured (none yet below 0).
  struct MeasuredText {
    QString text;
    int width = -1;
  };
  // What a picker button was last drawn for.
  struct PickerLook {
    QString label;
    int width = -1;
    bool open = false;
  };

  QWidget* build_upper();
  QWidget* build_ranking_title();
  Card build_card(QWidget* parent);
  void render_pickers(const AppState& state, const ThemeColors& colors);
  void render_summary(const AppState& state, const ThemeColors& colors);
  void render_trend(const AppState& state, const ThemeColors& colors);
  void render_ranking(const AppState& state, const ThemeColors& colors);

  QLabel* m_root_label = nullptr;
  QComboBox* m_root_list = nullptr;
  QLabel* m_count = nullptr;
  std::vector<RootOption> m_root_options;  // what the pick list was built from
  QLabel* m_older_label = nullptr;
  QLabel* m_newer_label = nullptr;
  LabelButton* m_older = nullptr;
  LabelButton* m_newer = nullptr;
  uint8_t m_picker_open = 0;
  MeasuredText m_older_label_width, m_newer_label_width;
  PickerLook m_older_look, m_newer_look;
  QPushButton* m_compare = nullptr;
  QPushButton* m_export = nullptr;
  QWidget* m_hint_box = nullptr;
  QLabel* m_hint = nullptr;
  QWidget* m_cards = nullptr;
  Card m_older_card, m_newer_card, m_change_card;
  QWidget* m_trend = nullptr;
  QLabel* m_trend_title = nullptr;
  FramedBox* m_chart_frame = nullptr;
  TimelineChart* m_chart = nullptr;
  QWidget* m_ranking = nullptr;
  QLabel* m_ranking_title = nullptr;
  ChangeRowsArea* m_rows = nullptr;
  std::optional<RankingKey> m_ranking_key;
  std::shared_ptr<const std::vector<size_t>> m_ranked;
  uint64_t m_ranked_max = 0;
};
