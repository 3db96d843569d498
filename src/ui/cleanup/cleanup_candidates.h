// The candidate list of the C: Clean tab: a virtual list that paints only the rows in view.
// A press on a row's check box toggles that candidate only; a press elsewhere on the row shows
// the candidate in the details pane.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/widgets/panel.h"
#include "ui/widgets/row_list_area.h"

// Row layout, in pixels from the left: the check box, the kind glyph, a gap, then the name
// column filling the width, the modified and size columns and a right space.
inline constexpr int CANDIDATE_CHECK_WIDTH = 32;
inline constexpr int CANDIDATE_GLYPH_WIDTH = 24;
inline constexpr int CANDIDATE_GAP = 8;
inline constexpr int CANDIDATE_MODIFIED_WIDTH = 140;
inline constexpr int CANDIDATE_SIZE_WIDTH = 120;
inline constexpr int CANDIDATE_RIGHT_SPACE = 12;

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

 protected:
  size_t row_count() const override { return m_context ? m_context->visible.size() : 0; }
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void paint_row(QPainter& p, size_t position, int top, int width) const;

  PostFn m_post;
  std::shared_ptr<const CandidateRowsContext> m_context;
  std::optional<size_t> m_hover;
};
