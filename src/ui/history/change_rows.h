// The painted change lists of the History tab: the ranking of top-level folders and the rows
// of the change details. A comparison can hold a million changed folders and a folder a hundred
// thousand changed files, so only the rows in view are built and painted.
#pragma once

#include <QAbstractScrollArea>
#include <QMargins>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/theme/theme_colors.h"

enum class ChangeListKind { Ranking, Details };

// What one row shows.
struct ChangeRowData {
  QString rank;  // ranking only: "1. ↗"
  bool is_dir = true;
  QString name;
  QString old_text;
  QString new_text;
  int64_t delta = 0;
  QString change_text;
  QString percent_text;
  bool selected = false;
};

// What the rows are painted from; `row` builds one row on demand.
struct ChangeRowsContext {
  ChangeListKind kind = ChangeListKind::Ranking;
  size_t count = 0;
  uint64_t max_magnitude = 0;
  std::function<ChangeRowData(size_t)> row;
  std::function<std::string(size_t)> path;
  std::array<QString, 5> titles;  // name, old, new, change, percent
  ThemeColors colors = ThemeColors::for_theme(false);
  int rank_width = 36;  // the ranking's rank cell: wide enough for the highest rank
};

// Height of a row: 7 px above and below the tallest cell.
int change_row_height();
inline constexpr int CHANGE_HEADER_HEIGHT = 32;

// The rank cell of a ranking of `count` rows: 36 px, or the width of its widest rank text.
int change_rank_width(size_t count);

// The cells of a row, left to right; the ranking alone has the rank.
enum class ChangeCell : uint8_t { Rank, Glyph, Name, Old, New, Bar, Change, Percent };
inline constexpr size_t CHANGE_CELL_COUNT = 8;

// The name keeps this much before the other cells give way.
inline constexpr int CHANGE_NAME_MIN_WIDTH = 100;

// Where the cells of a row `width` wide lie, from its left edge. The name takes what the other
// cells leave; in a narrow list it shrinks first, down to CHANGE_NAME_MIN_WIDTH, then the delta
// bar, the old size and the new size are left out in that order, so that the change and the
// percentage stay whole. A cell left out has the width 0.
struct ChangeColumns {
  struct Span {
    int x = 0;
    int width = 0;
  };
  std::array<Span, CHANGE_CELL_COUNT> cells{};
  Span operator[](ChangeCell cell) const { return cells[static_cast<size_t>(cell)]; }
  bool shown(ChangeCell cell) const { return (*this)[cell].width > 0; }
};
ChangeColumns change_columns(ChangeListKind kind, int width, int rank_width);

class ChangeRowsArea;

// The column titles of the change details: they stay in place while the rows scroll, in the
// columns of `rows`. A title cut short shows its whole text as a tool tip.
class ChangeHeader : public QWidget {
 public:
  explicit ChangeHeader(ChangeRowsArea* rows, QWidget* parent = nullptr);
  // The whole title under `pos` when it is drawn cut short, else empty.
  QString tool_tip_at(QPoint pos) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ChangeRowsArea* m_rows;
};

// The scrolled rows. The ranking scrolls its title row with the rows, and the history column's
// upper block above them (`set_leading`), so that the whole column is one scrollable; the
// details do not. A row is a button: a press and a release on the same row report its path and
// whether it is a folder through `on_click` (a double click reports its second press too). A text cut short shows its whole
// text as a tool tip.
class ChangeRowsArea : public QAbstractScrollArea {
 public:
  explicit ChangeRowsArea(QWidget* parent = nullptr);

  // Shows `context`; `to_top` scrolls back to the first row (a new list, not a new selection).
  void set_context(std::shared_ptr<const ChangeRowsContext> context, bool to_top);
  void set_on_click(std::function<void(const std::string& path, bool is_dir)> on_click) {
    m_on_click = std::move(on_click);
  }
  // A widget shown above the title row and the rows, across the whole width, that scrolls with
  // them; its height follows its layout.
  void set_leading(QWidget* leading);
  // Room left of and right of the title row and the rows, and below the last row.
  void set_margins(int side, int bottom);
  // A header outside the area that draws this area's columns: repainted when they change.
  void set_header(ChangeHeader* header) { m_header = header; }

  const ChangeRowsContext* context() const { return m_context.get(); }
  // The columns of the rows as now drawn.
  ChangeColumns columns() const;
  // The rows [first, end) the last paint built; tests read it.
  std::pair<size_t, size_t> last_painted_rows() const { return m_painted; }
  // The row under a viewport point, if any; and the viewport y of a row's middle.
  std::optional<size_t> row_at(int viewport_y) const;
  int row_middle(size_t row) const;
  // Where a cell of a row is drawn, in viewport coordinates; empty for a cell left out.
  QRect cell_rect(size_t row, ChangeCell cell) const;
  // The whole text under a viewport point when it is drawn cut short, else empty.
  QString tool_tip_at(QPoint pos) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int header_height() const;
  int lead_height() const;
  int rows_top() const;  // in the content, above the scroll offset
  int row_width() const;
  void place_leading();
  void update_range();
  void set_hover(std::optional<size_t> row);

  std::shared_ptr<const ChangeRowsContext> m_context;
  std::function<void(const std::string&, bool)> m_on_click;
  QWidget* m_leading = nullptr;
  int m_lead_height = 0;
  int m_side = 0;
  int m_bottom = 0;
  ChangeHeader* m_header = nullptr;
  std::optional<size_t> m_hover;
  std::optional<size_t> m_pressed;
  std::pair<size_t, size_t> m_painted{0, 0};
};
