// The History tab's right column: the changed subfolders and files of the folder opened from
// the ranking, the up button and the folder's path, and the comparison analysis.
#pragma once

#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/view/history_layout.h"
#include "ui/widgets/panel.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class LabelButton;
class ChangeHeader;
class ChangeRowsArea;

// The path line's link: the path in the muted colour, the accent while hovered, the disabled
// colour when there is nothing to open. Plain text, shortened in the middle when too long, and
// then in the tool tip as the text given, itself cut to a bounded head and tail of the path.
class PathLink : public QPushButton {
 public:
  explicit PathLink(QWidget* parent = nullptr);
  void set_look(const QString& text, const ThemeColors& colors);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh_tip();
  // The text as it fits the link's width, measured once per text and width.
  const QString& fitted();

  QColor m_muted, m_accent, m_disabled;
  QString m_fitted;
  int m_fitted_width = -1;
};

class ChangeDetailsView : public Panel {
 public:
  explicit ChangeDetailsView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  ChangeRowsArea* rows() const { return m_rows; }
  ChangeHeader* header() const { return m_header; }

 private:
  // The comparison by the identity of its rows, and the listed folder.
  struct ItemsKey {
    const void* dirs = nullptr;
    size_t dir_count = 0;
    const void* files = nullptr;
    size_t file_count = 0;
    int64_t total_delta = 0;
    std::string folder;
    bool operator==(const ItemsKey&) const = default;
  };
  struct RowsKey {
    ItemsKey items;
    std::optional<ChangeRowKey> selected;
    int language = 0;
    bool light = false;
    bool operator==(const RowsKey&) const = default;
  };
  struct AnalysisKey {
    ItemsKey items;
    std::optional<ChangeRowKey> selected;
    std::optional<std::string> comparison_path;
    AnalysisState analysis;
    const void* answer = nullptr;
    std::string answer_text;
    int language = 0;
    bool light = false;
    bool operator==(const AnalysisKey&) const = default;
  };

  QWidget* build_content();
  void render_list(const AppState& state, const ThemeColors& colors, const ItemsKey& items);
  void render_analysis(const AppState& state, const ThemeColors& colors, const ItemsKey& items);

  QStackedWidget* m_stack = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_title = nullptr;
  QWidget* m_path_line = nullptr;
  LabelButton* m_up = nullptr;
  PathLink* m_link = nullptr;
  std::string m_link_path;  // the whole path the line opens; empty when it opens nothing
  QString m_link_text;      // the line's text: a bounded head and tail of the path
  // What the two were built from.
  std::string m_link_root, m_link_folder;
  std::optional<std::string> m_link_openable;
  ChangeHeader* m_header = nullptr;
  ChangeRowsArea* m_rows = nullptr;
  QWidget* m_rule = nullptr;
  LabelButton* m_analyze = nullptr;
  LabelButton* m_copy = nullptr;
  std::string m_copy_text;
  QVBoxLayout* m_state_holder = nullptr;
  QWidget* m_state_block = nullptr;
  std::optional<RowsKey> m_rows_key;
  std::optional<AnalysisKey> m_analysis_key;
  std::shared_ptr<const ChangeDetailItems> m_items;
  std::optional<ItemsKey> m_items_key;
};
