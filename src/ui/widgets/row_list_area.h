// A vertical list of rows of one height that its subclass paints: only the rows meeting the
// repainted strip are drawn, so a list of millions costs what the viewport shows.
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>

#include "ui/widgets/panel.h"

class RowListArea : public QAbstractScrollArea {
 public:
  explicit RowListArea(int row_height, QWidget* parent = nullptr);

  // Moves the list to `y` without the move counting as the user's scrolling.
  void scroll_silently(float y);
  // The row under a viewport point, if there is one.
  std::optional<size_t> row_at(int viewport_y) const;
  // The rows [first, end) the last paint drew; tests and benchmarks read it.
  std::pair<size_t, size_t> last_painted_rows() const { return m_painted; }

 protected:
  virtual size_t row_count() const = 0;
  // Sets the scroll range to the rows' height; call it when the count changes.
  void update_range();
  // The rows [first, end) that meet `area` of the viewport, and the top of a row in it.
  std::pair<size_t, size_t> rows_meeting(const QRect& area) const;
  int row_top(size_t row) const;
  void set_painted(std::pair<size_t, size_t> rows) { m_painted = rows; }
  // True while the offset moves for layout or for the state, not for the user.
  bool silent() const { return m_silent; }
  int row_height() const { return m_row_height; }

  void resizeEvent(QResizeEvent* event) override;

 private:
  int m_row_height;
  bool m_silent = false;
  std::pair<size_t, size_t> m_painted{0, 0};
};

// A list whose rows are files or folders: a press on a row posts RowClicked, a right press
// ShowContextMenu and a double click OpenItem, each with the row's path; elsewhere nothing.
class ItemRowsArea : public RowListArea {
 public:
  ItemRowsArea(int row_height, PostFn post, QWidget* parent = nullptr);
  // The row's item by its text: a click makes no path object of a deep row.
  virtual ItemPath path_at_row(size_t row) const = 0;

 protected:
  void post(Message message) const { m_post(std::move(message)); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PostFn m_post;
};
