// A plain label that wraps between words and remembers the heights it gave.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <vector>

// The toolkit's wrapping label lays its whole text out again each time it is asked for its
// height, and a window's layouts ask many times over at every resize (a stacked page even while
// it is hidden). This one keeps the heights for its present text, font and margins at the last
// few widths.
class WrapLabel : public QLabel {
 public:
  explicit WrapLabel(QWidget* parent = nullptr);
  int heightForWidth(int width) const override;

 private:
  struct Known {
    int width;
    int height;
  };
  mutable std::vector<Known> m_known;
  mutable QString m_text;
  mutable QFont m_font;
  mutable QMargins m_margins;
  mutable int m_margin = 0;
  mutable int m_indent = 0;
};
