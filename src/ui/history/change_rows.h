// The painted change lists of the History tab: the ranking of top-level folders and the rows
// of the change details. A comparison can hold a million changed folders and a folder a hundred
// thousand changed files, so only the rows in view are built and painted.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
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
};

// Height of a row: 7 px above and below the tallest cell.
int change_row_height();
inline constexpr int CHANGE_HEADER_HEIGHT = 32;

// Paints the column titles of `kind` in `area` on the table-header colour.
void paint_change_header(QPainter& p, const ChangeRowsContext& context, const QRect& area);

// The column titles of the change details: they stay in place while the rows scroll.
class ChangeHeader : public QWidget {
 public:
  explicit ChangeHeader(QWidget* parent = nullptr);
  void set_context(std::shared_ptr<const ChangeRowsContext> context);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const ChangeRowsContext> m_context;
};

// The scrolled rows. The ranking scrolls its title row with the rows; the details do not.
// A row is a button: a press and a release on the same row report it through `on_click`
// (a double click reports its second press too).
class ChangeRowsArea : public QAbstractScrollArea {
 public:
  explicit ChangeRowsArea(QWidget* parent = nullptr);

  // Shows `context`; `to_top` scrolls back to the first row (a new list, not a new selection).
  void set_context(std::shared_ptr<const ChangeRowsContext> context, bool to_top);
  void set_on_click(std::function<void(const std::string& path)> on_click) { m_on_click = std::move(on_click); }

  const ChangeRowsContext* context() const { return m_context.get(); }
  // The rows [first, end) the last paint built; tests read it.
  std::pair<size_t, size_t> last_painted_rows() const { return m_painted; }
  // The row under a viewport point, if any; and the viewport y of a row's middle.
  std::optional<size_t> row_at(int viewport_y) const;
  int row_middle(size_t row) const;

 protected:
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
  void update_range();
  void set_hover(std::optional<size_t> row);

  std::shared_ptr<const ChangeRowsContext> m_context;
  std::function<void(const std::string&)> m_on_click;
  std::optional<size_t> m_hover;
  std::optional<size_t> m_pressed;
  std::pair<size_t, size_t> m_painted{0, 0};
};
