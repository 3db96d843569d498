// The C: Clean tab: the header band with the status, the threshold and the two actions, the
// category list, the candidate list and the details pane of one candidate.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/view/cleanup_content.h"
#include "ui/widgets/panel.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class LabelButton;
class CandidateRowsArea;
class CleanupDetailsPane;
class PaneDivider;

// The category list: a header and one painted row per category. A press on a row's check box
// toggles the whole category only; elsewhere on the row it shows that category.
class CleanupCategoryList : public QWidget {
 public:
  struct Context {
    std::array<CategoryTotal, CLEANUP_CATEGORY_COUNT> totals{};
    uint8_t focused = ALL_CLEANUP_CATEGORIES;
    bool scanning = false;
    Language language = Language::English;
    bool operator==(const Context&) const = default;
  };

  explicit CleanupCategoryList(PostFn post, QWidget* parent = nullptr);
  void set_context(const Context& context, const ThemeColors& colors);
  const Context& context() const { return m_context; }

  // The category row under a point of the widget, if any.
  std::optional<uint8_t> row_at(QPoint point) const;
  // The rectangle of a category's row, and of its check box.
  QRect row_rect(uint8_t category) const;
  QRect check_rect(uint8_t category) const;
  // The category's name and size line when the row under `point` shows either cut short,
  // else empty.
  QString tool_tip_at(QPoint point) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void paint_row(QPainter& p, uint8_t category, int top) const;
  // Where a row's name and size line are drawn.
  QRect name_rect(uint8_t category) const;
  QRect size_rect(uint8_t category) const;

  PostFn m_post;
  Context m_context;
  std::optional<ThemeColors> m_colors;
  std::optional<uint8_t> m_hover;
};

class CleanupView : public Panel {
 public:
  explicit CleanupView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  CandidateRowsArea* candidates() const { return m_rows; }
  CleanupCategoryList* categories() const { return m_categories; }
  // The scrollable around the category list: a low window scrolls it.
  QScrollArea* category_scroll() const { return m_category_scroll; }
  CleanupDetailsPane* details() const { return m_details; }

 private:
  struct Key {
    uint64_t advisor_version = 0;
    Language language = Language::English;
    uint64_t threshold_mb = 0;
    bool operator==(const Key&) const = default;
  };

  QWidget* build_header();
  QWidget* build_list();
  void render_status(const AppState& state, const ThemeColors& colors);
  void render_actions(const AppState& state, const ThemeColors& colors);
  void render_middle(const AppState& state, const ThemeColors& colors);
  QWidget* middle_message(const AppState& state, const ThemeColors& colors);
  // The last clean's failed candidates under their heading, scrollable.
  QWidget* failure_lines(const AppState& state, const ThemeColors& colors);

  QHBoxLayout* m_header_row = nullptr;
  QWidget* m_status = nullptr;
  QWidget* m_threshold = nullptr;
  QLabel* m_threshold_label = nullptr;
  QComboBox* m_threshold_pick = nullptr;
  LabelButton* m_rescan = nullptr;
  LabelButton* m_clean = nullptr;
  CleanupCategoryList* m_categories = nullptr;
  QScrollArea* m_category_scroll = nullptr;
  QStackedWidget* m_middle = nullptr;
  QWidget* m_message = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_list_column = nullptr;
  QWidget* m_list_failures = nullptr;  // over the candidates while the last clean has failures
  std::array<QLabel*, 3> m_columns{};
  QWidget* m_header_right = nullptr;  // the header's right space, as wide as the rows' beside their bar
  CandidateRowsArea* m_rows = nullptr;
  PaneDivider* m_divider = nullptr;
  QWidget* m_pane_box = nullptr;
  CleanupDetailsPane* m_details = nullptr;
  LazyKey<Key> m_key;
};
