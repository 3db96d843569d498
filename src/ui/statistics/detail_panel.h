// The right-hand side of both statistics views: the filter panel over the filtered, sorted,
// virtual list of a category's or an extension's files, and the matched count under it.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "stats/detail_list.h"
#include "stats/stats_layout.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/marked_items.h"
#include "ui/widgets/row_list_area.h"
#include "ui/widgets/row_text_cache.h"

class PlaceHeads;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QHBoxLayout;

// The cells of the header and the rows at a row width, as (x, width) pairs; a width of 0 is a
// column left out. The fixed columns (glyph, size, date) keep their widths and the name and
// folder columns share what they leave; where that is too little the date, then the folder,
// then the glyph is left out, so that the name and the size are always shown.
struct DetailColumns {
  std::pair<int, int> glyph, name, folder, size, date;
};
DetailColumns detail_columns(int width);

// The narrowest the panel is laid out for: the list's glyph, a short name and the size beside
// its scroll bar.
inline constexpr int DETAIL_PANEL_MIN_WIDTH = 2 * 10 + 26 + 100 + 78 + 10;

// The matched files and the statistics whose folders they point into, held so that they stay
// readable whatever happens to the cache. Built once per matched list.
struct DetailRowsData {
  std::shared_ptr<const CategoryStats> stats;
  DetailFiles files;
  // Where the heads of the rows' folders' paths end, kept for as long as the statistics are,
  // whose tree holds the places it points to. UI thread.
  std::shared_ptr<PlaceHeads> heads;
};

// What the rows are painted from, built when the list, the selection or the theme changed.
struct DetailRowsContext {
  std::shared_ptr<const DetailRowsData> data;
  MarkedItemsPtr selection;
  MarkedItemsPtr cut_paths;  // none unless the clipboard holds a cut
  ThemeColors colors = ThemeColors::for_theme(false);
  float window_height = 768;
  float reserved = CATEGORY_DETAIL_RESERVED_HEIGHT;

  size_t size() const { return data ? data->files->size() : 0; }
  FileRef file(size_t row) const {
    CategoryFileRef r = (*data->files)[row];
    return data->stats->folders[r.folder]->files[r.index];
  }
};

// The list: rows of STATS_ROW_HEIGHT, of which only those of detail_row_window that meet the
// viewport are painted. Scrolling posts the view's message with the absolute offset; a press
// posts RowClicked, a double click OpenItem, a right press ShowContextMenu.
class DetailRowsArea : public ItemRowsArea {
 public:
  enum class Kind { Category, Extension };
  DetailRowsArea(PostFn post, Kind kind, QWidget* parent = nullptr);

  void set_context(std::shared_ptr<const DetailRowsContext> context);
  const DetailRowsContext* context() const { return m_context.get(); }
  // Kept for the last row asked, while the rows stay: a click reads a deep row's path once, and
  // the row's mark after the click and a double click find it again without reading the tree.
  ItemPath path_at_row(size_t row) const override;

  // What a row shows of its file, made once per row and width: the file's name and its folder's
  // path cut to bounded heads and tails, and those fitted to their cells. A deep file's path
  // costs its depth to read from the tree, so no paint or hover reads it again, and they are
  // kept while only the selection, the clipboard or the theme changes.
  struct FittedCells {
    int width = -1;  // the row width the texts are fitted to
    QString name_cell, folder_cell, size_cell, date_cell;
  };
  struct RowTexts : FittedCells {
    std::string name;    // shown form, bounded, not yet fitted
    std::string folder;  // shown form, bounded, not yet fitted
    // The cells at the width before: a window is most often resized back and forth between two
    // sizes (maximised and restored).
    FittedCells before;
  };
  // Row `row`'s texts, fitted to a row `width` wide. Needs a context.
  const RowTexts& row_texts(size_t row, int width) const;
  // Whether row `row` is selected and whether it is cut, made once per row and context.
  struct RowMarks {
    bool selected = false;
    bool cut = false;
  };
  const RowMarks& row_marks(size_t row) const;

 protected:
  size_t row_count() const override { return m_context ? m_context->size() : 0; }
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void paint_row(QPainter& p, size_t row, int top, int width) const;
  // The rows `context` builds around its window at the present scroll and viewport, and of
  // those the ones in view, which a paint of the whole viewport draws.
  RowWindow built_rows(const DetailRowsContext& context) const;
  RowWindow shown_rows(const DetailRowsContext& context) const;

  Kind m_kind;
  std::shared_ptr<const DetailRowsContext> m_context;
  mutable RowTextCache<RowTexts> m_row_texts;
  mutable RowTextCache<RowMarks> m_row_marks;
  mutable std::optional<std::pair<size_t, ItemPath>> m_row_path;  // the last row asked, and its path
};

// The column titles of the list on the table-header band.
class DetailHeaderRow : public QWidget {
 public:
  explicit DetailHeaderRow(QWidget* parent = nullptr);
  void set_content(std::array<QString, 4> labels, const ThemeColors& colors);
  // The width of the rows below, whose columns the titles follow.
  void set_row_width(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<QString, 4> m_labels;
  int m_row_width = -1;  // the header's own width until the rows are laid out
  ThemeColors m_colors = ThemeColors::for_theme(false);
};

// Everything the panel shows besides the state's shared fields.
struct DetailPanelInput {
  QString heading_name;
  uint64_t heading_files = 0;
  uint64_t heading_size = 0;
  DetailSource source;
  DetailFilter filter;
  std::optional<ChipStrip> chips;  // the category view's extension chips; none in the other view
  float scroll_y = 0;
};

class FittedLabel;

class DetailPanel : public QWidget {
 public:
  DetailPanel(PostFn post, DetailRowsArea::Kind kind, QWidget* parent = nullptr);

  // Shows `input` over the statistics with the matched list the state holds for the view; while
  // a newer list is computed, the last one stays and the footer says so. UI thread.
  void render(const AppState& state, const CategoryStats& stats, const DetailPanelInput& input,
              const ThemeColors& colors);

  // Lets go of the matched list and the tree it belongs to, while the panel is not shown.
  void forget();

  // Hides the heading line where the frame names the category or extension itself.
  void set_heading_visible(bool visible);

  DetailRowsArea* rows() const { return m_rows; }
  QLineEdit* search() const { return m_search; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render_chip_strip(const AppState& state, const ChipStrip& strip);
  // Gives the filters their height, less when the panel is low so that the list keeps rows.
  void fit_filter_height();

  PostFn m_post;
  DetailRowsArea::Kind m_kind;
  QScrollArea* m_filter_scroll = nullptr;
  QWidget* m_filters = nullptr;
  FittedLabel* m_heading = nullptr;
  QScrollArea* m_chip_scroll = nullptr;
  QWidget* m_chip_row = nullptr;
  QHBoxLayout* m_chip_layout = nullptr;
  std::vector<QPushButton*> m_extension_chips;
  std::optional<std::pair<ChipStrip, Language>> m_shown_strip;
  QWidget* m_choice_row = nullptr;
  std::array<QPushButton*, MIN_SIZE_CHOICES_MB.size()> m_min_size{};
  std::array<QPushButton*, 3> m_sort{};
  QLineEdit* m_search = nullptr;
  DetailHeaderRow* m_header = nullptr;
  DetailRowsArea* m_rows = nullptr;
  QLabel* m_footer = nullptr;

  std::shared_ptr<const DetailRowsData> m_data;
  uint64_t m_data_changes = 0;
  struct RowsKey {
    uint64_t data_changes = 0;
    uint64_t list_version = 0;
    float window_height = 0;
    bool operator==(const RowsKey&) const = default;
  };
  LazyKey<RowsKey> m_rows_key;
};
