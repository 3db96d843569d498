// A plain label that wraps between words and remembers the heights it gave.
#include "ui/widgets/wrap_label.h"

WrapLabel::WrapLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

int WrapLabel::heightForWidth(int width) const {
  // A change of text, font, margins, margin or indent makes every kept height wrong, so the list
  // is emptied and the new values kept before any lookup.
  if (text() != m_text || font() != m_font || contentsMargins() != m_margins || margin() != m_margin ||
      indent() != m_indent) {
    m_known.clear();
    m_text = text();
    m_font = font();
    m_margins = contentsMargins();
    m_margin = margin();
    m_indent = indent();
  }
  for (const Known& k : m_known) {
    if (k.width == width) return k.height;
  }
  int height = QLabel::heightForWidth(width);
  constexpr size_t KEPT = 4;
  // At most four widths are kept; a fifth drops the oldest.
  if (m_known.size() == KEPT) m_known.erase(m_known.begin());
  m_known.push_back({width, height});
  return height;
}
