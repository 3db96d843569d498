// The candidate list of the C: Clean tab: a virtual list that paints only the rows in view.
// A press on a row's check box toggles that candidate only; a press elsewhere on the row shows
// the candidate in the details pane.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/panel.h"
#include "ui/widgets/row_list_area.h"
#include "ui/widgets/row_text_cache.h"

// Row layout, in pixels from the left: the check box, the kind glyph, a gap, then the name
// column filling the width, the modified and size columns and a right space.
inline constexpr int CANDIDATE_CHECK_WIDTH = 32;
inline constexpr int CANDIDATE_GLYPH_WIDTH = 24;
inline constexpr int CANDIDATE_GAP = 8;
inline constexpr int CANDIDATE_MODIFIED_WIDTH = 140;
inline constexpr int CANDIDATE_SIZE_WIDTH = 120;
inline constexpr int CANDIDATE_RIGHT_SPACE = 12;
// The name keeps this much: a narrower list leaves the Modified column out.
inline constexpr int CANDIDATE_NAME_MIN_WIDTH = 160;

// Where the columns of a row `width` wide lie, from its left edge.
struct CandidateColumns {
  int name_x = 0;
  int name_width = 0;
  bool modified = true;  // whether the Modified column is shown
  int modified_x = 0;
  int size_x = 0;
  bool operator==(const CandidateColumns&) const = default;
};
CandidateColumns candidate_columns(int width);

// What the rows are painted from, copied out of the state when the advisor's version changes.
struct CandidateRowsContext {
  std::vector<CleanupItem> items;  // the whole list: rows keep their index into it
  std::vector<size_t> visible;     // indices of the shown category's candidates, in list order
  CleanupSelection selection;
  std::optional<size_t> shown;     // the candidate of the details pane
  uint64_t visible_total = 0;
  int64_t bias_minutes = 0;
  ThemeColors colors;
};

// Rows are the visible candidates, by their position in the shown category.
class CandidateRowsArea : public RowListArea {
 public:
  explicit CandidateRowsArea(PostFn post, QWidget* parent = nullptr);

  void set_context(std::shared_ptr<const CandidateRowsContext> context);
  const CandidateRowsContext* context() const { return m_context.get(); }
  // Told the columns whenever the list's width changes them (the header follows).
  void set_on_columns(std::function<void(const CandidateColumns&)> on_columns);

  // The columns as now drawn; where a row's name and location, and its size, are drawn, in
  // viewport coordinates.
  CandidateColumns columns() const { return candidate_columns(viewport()->width()); }
  QRect name_rect(size_t position) const;
  QRect size_rect(size_t position) const;
  // The candidate's path (a bounded head and tail of it) when the row under a viewport point
  // shows its name or location cut short, else empty.
  QString tool_tip_at(QPoint pos) const;

 protected:
  size_t row_count() const override { return m_context ? m_context->visible.size() : 0; }
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // What a row shows of its candidate, made once per row and name width: the name and the
  // location cut to bounded heads and tails, those fitted to the name column, and the path
  // for the tool tip. A deep path costs its length to show, so no paint or hover repeats it.
  struct RowTexts {
    std::string name, location;  // shown forms, bounded, not yet fitted
    QString path;                // the tool tip's
    int width = -1;              // the name column's width the fitted texts are for
    QString name_cell, location_cell;
    bool whole = true;           // neither fitted text is cut
  };
  const RowTexts& row_texts(size_t position, int name_width) const;
  void paint_row(QPainter& p, size_t position, int top, int width) const;

  PostFn m_post;
  std::shared_ptr<const CandidateRowsContext> m_context;
  mutable RowTextCache<RowTexts> m_row_texts;
  std::optional<size_t> m_hover;
  std::function<void(const CandidateColumns&)> m_on_columns;
  std::optional<CandidateColumns> m_told;
};
