// Measures whether a window's widgets fit it: widgets past its edges, scroll bars cut off by an
// area around them, labels whose text needs more room than they have. Shared by the window-fit
// tests of every tab and dialog.
#pragma once

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/widgets/fitted_label.h"

namespace fit {

// Inside a scrollable's viewport a widget may be larger than the window: it scrolls.
inline bool inside_scrolled_content(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget())) {
      if (area->viewport() == p) return true;
    }
  }
  return false;
}

inline std::string describe(const QWidget* w) {
  std::string out;
  for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    std::string name = p->objectName().toStdString();
    out = std::string(p->metaObject()->className()) + (name.empty() ? "" : "#" + name) + (out.empty() ? "" : "/" + out);
  }
  return out;
}

// The part of `w` that its ancestors up to `top` leave visible, in `top`'s coordinates.
inline QRect visible_part(const QWidget* w, const QWidget* top) {
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  }
  return r & top->rect();
}

inline std::string text_of(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Problems of the widgets under `root` (all of them shown in `window`).
inline std::vector<std::string> fit_problems(QWidget* window, QWidget* root) {
  std::vector<std::string> problems;
  QRect bounds = window->rect();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0) continue;
    if (!inside_scrolled_content(w, window)) {
      QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
      if (!bounds.contains(r)) {
        problems.push_back(describe(w) + " reaches past the window: " + std::to_string(r.right()) + "," +
                           std::to_string(r.bottom()));
      }
    }
    // A scroll bar must be whole where the user sees it, not inside content that scrolls away.
    if (qobject_cast<QScrollBar*>(w) != nullptr) {
      QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
      if (QRect seen = visible_part(w, window); seen != whole) {
        problems.push_back(describe(w) + " is cut: shows " + text_of(seen) + " of " + text_of(whole));
      }
    }
    auto* label = qobject_cast<QLabel*>(w);
    if (label == nullptr || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    QFontMetrics fm(label->font());
    // The text's width against the room inside the label's margins; its lines' height against
    // the whole label, as a line may reach into a thin margin without being cut.
    QRect room = label->contentsRect();
    if (label->wordWrap()) {
      int needed = fm.boundingRect(room, Qt::TextWordWrap, label->text()).height();
      if (needed > label->height()) {
        problems.push_back(describe(w) + " \"" + label->text().toStdString() + "\" needs " + std::to_string(needed) +
                           " px of height, has " + std::to_string(room.height()));
      }
    } else if (QSize needed = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text()).size();
               needed.width() > room.width() || needed.height() > label->height()) {
      problems.push_back(describe(w) + " \"" + label->text().toStdString() + "\" needs " +
                         std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                         std::to_string(room.width()) + "x" + std::to_string(room.height()));
    }
  }
  return problems;
}

// Problems of a widget that must be seen whole (a column, a button): outside `window`, or cut by
// an area around it.
inline void require_whole(std::vector<std::string>& problems, const QWidget* window, const QWidget* w,
                          const std::string& what) {
  if (w == nullptr || !w->isVisibleTo(window)) {
    problems.push_back(what + " is not shown");
    return;
  }
  QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
  if (QRect seen = visible_part(w, window); seen != whole || w->width() <= 0) {
    problems.push_back(what + " is cut: shows " + text_of(seen) + " of " + text_of(whole));
  }
}

// Problems of the fitted labels under `root` that leave out part of their text: a "…" where the
// user needs to read it all.
inline void require_texts_whole(std::vector<std::string>& problems, const QWidget* window, const QWidget* root,
                                const std::string& what) {
  if (root == nullptr || !root->isVisibleTo(window)) {
    problems.push_back(what + " is not shown");
    return;
  }
  for (const FittedLabel* label : root->findChildren<FittedLabel*>()) {
    if (label->isVisibleTo(window) && label->cut()) {
      problems.push_back(what + ": \"" + label->full_text().toStdString() + "\" shows as \"" +
                         label->text().toStdString() + "\"");
    }
  }
}

// A problem when `a` and `b`, both shown, share any pixel of the window.
inline void require_apart(std::vector<std::string>& problems, const QWidget* window, const QWidget* a,
                          const QWidget* b) {
  if (a == nullptr || b == nullptr || !a->isVisibleTo(window) || !b->isVisibleTo(window)) {
    problems.push_back("a widget to keep apart is not shown");
    return;
  }
  QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
  QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
  if (ra.intersects(rb)) {
    problems.push_back(describe(a) + " at " + text_of(ra) + " overlaps " + describe(b) + " at " + text_of(rb));
  }
}

}  // namespace fit
