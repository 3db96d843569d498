// The Explorer table of the Files tab: sortable column titles over a virtual list of the shown
// folder's subfolders and files that paints only the rows in view.
#pragma once


#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <QPushButton>

#include "app/view/pane_layout.h"
#include "app/view/sort_order.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/marked_items.h"
#include "ui/widgets/row_list_area.h"

class QPushButton;
class QScrollArea;
class QHBoxLayout;

inline constexpr int LIST_ROW_HEIGHT = 52;
inline constexpr int LIST_HEADER_HEIGHT = 32;

// The width of the Files tab's middle, where the list is, as the window shows it.
float list_middle_width(const AppState& state);
// A row's name as painted in a name column `width` pixels wide: whole when it fits, else cut
// with "…". Not isolated.
QString row_name_text(std::string_view name, int width);

// 999 → "999", 1500 → "1.5K", 1,500,000 → "1.5M".
std::string format_count_short(uint64_t n);
// The ThemeColors entry of a size text: huge from 1 GiB, large from 100 MiB, else text.
int size_color_entry(uint64_t size);
// The ThemeColors entry of a usage bar's fill for an unclamped share.
int usage_bar_color_entry(float ratio);
// The filled part of a 90-pixel usage bar.
float usage_fill_width(float ratio);
// An item's share of the shown folder's total; 0 for an empty folder.
float usage_share(uint64_t size, uint64_t total);
// The column title with " ▲" or " ▼" when it is the sorted column.
std::string header_title(std::string_view title, bool sorted, bool ascending);

// What the rows are painted from, copied out of the state when the rows' version changes.
struct FileRowsContext {
  IndexList dirs;
  IndexList files;
  DirNodePtr node;
  MarkedItemsPtr selection;
  MarkedItemsPtr cut_paths;  // none unless the clipboard holds a cut
  ThemeColors colors;
  float name_width = 200;

  size_t total() const { return node ? dirs->size() + files->size() : 0; }
};

// One row's facts as painted.
struct FileRowData {
  bool is_dir = false;
  std::string_view raw_name;  // the last name as the file system has it
  std::string name;
  uint64_t size = 0;
  std::optional<int64_t> modified;
  uint64_t file_count = 0;
  uint64_t dir_count = 0;
};

// The row at display position `position` (subfolders first, then files).
FileRowData file_row_at(const FileRowsContext& context, size_t position);
// The item of that row, by its path's text: what a click on it posts.
ItemPath file_row_item(const FileRowsContext& context, size_t position);

// The list "browse_resource_list_scroll_y": rows of LIST_ROW_HEIGHT painted from the context,
// only those that meet the viewport. It scrolls both ways, its vertical scroll bar always at
// the visible right edge; its vertical scrolling posts FileListScrolled. A name cut at the
// column's edge shows whole in the row's tooltip.
class FileRowsArea : public ItemRowsArea {
 public:
  explicit FileRowsArea(PostFn post, QWidget* parent = nullptr);

  void set_context(std::shared_ptr<const FileRowsContext> context);
  // The table's width: the rows scroll sideways when the viewport is narrower.
  void set_table_width(int width);

  const FileRowsContext* context() const { return m_context.get(); }
  ItemPath path_at_row(size_t row) const override { return file_row_item(*m_context, row); }
  // The tooltip of a viewport point: the row's whole name when the row shows it cut, else empty.
  QString tooltip_at(QPoint viewport_point) const;

 protected:
  size_t row_count() const override { return m_context ? m_context->total() : 0; }
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void paint_row(QPainter& p, size_t position, const FileRowData& row, int top, int width) const;
  void update_horizontal_range();

  std::shared_ptr<const FileRowsContext> m_context;
  int m_table_width = LIST_MIN_WIDTH;
};

// A column title: left-aligned in its button, cut at its end with "…" when the column is too
// narrow, and the sort mark after it always in full.
class SortHeaderButton : public QPushButton {
 public:
  explicit SortHeaderButton(QWidget* parent);
  // Repaints only when the title or the mark (" ▲", " ▼" or empty) changed.
  void set_title(const QString& title, const QString& mark);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // What the button shows at its present width.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int PAD_X = 4;
  static constexpr int PAD_Y = 2;
  QString m_title;
  QString m_mark;
};

// The table: the header row, a 1-pixel line and the rows. The header sits in the strip
// "browse_resource_list_scroll_x", which follows the rows' sideways offset.
class FileListView : public Panel {
 public:
  explicit FileListView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  FileRowsArea* rows() const { return m_rows; }

 private:
  struct RowsKey {
    uint64_t list_version = 0;
    const DirNode* node = nullptr;
    const void* dirs = nullptr;
    const void* files = nullptr;
    float name_width = 0;
    bool operator==(const RowsKey&) const = default;
  };

  QScrollArea* m_header_strip = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_name_cell = nullptr;
  std::array<QPushButton*, 5> m_headers{};
  FileRowsArea* m_rows = nullptr;
  LazyKey<RowsKey> m_rows_key;
  const DirNode* m_shown_node = nullptr;
  bool m_shown_has_rows = false;
};
