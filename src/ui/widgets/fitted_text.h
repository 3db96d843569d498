// Texts cut to the room they are drawn in, with "…" at the end, and tool tips that give the
// whole text back, shown as it is.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string_view>

#include "app/view/shown_path.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/tip_window.h"

// Whether `text` in `font` fits `width` pixels, measured in fractional pixels: a text of
// 54.09 px does not fit 54.
inline bool text_fits(const QString& text, const QFont& font, double width) {
  return QFontMetricsF(font).horizontalAdvance(text) <= width;
}

// `text` as it fits `width` pixels of `font`: whole, or cut with "…" at its end (or where
// `mode` puts it). A name isolated by qs_name (U+2068 … U+2069) stays isolated when cut.
inline QString fitted_text(const QString& text, const QFont& font, double width,
                           Qt::TextElideMode mode = Qt::ElideRight) {
  // The toolkit's eliding gives back a text that fits whole: measuring it first shaped every
  // text twice.
  QFontMetricsF m(font);
  const QChar first(0x2068), last(0x2069);
  if (text.size() >= 2 && text.front() == first && text.back() == last) {
    return first + m.elidedText(text.mid(1, text.size() - 2), mode, width) + last;
  }
  return m.elidedText(text, mode, width);
}

// The characters a text keeps from each of its ends before it is fitted to `width` pixels: no
// font the window draws with shows more than this in half that width (a character takes at
// least two pixels), so the cut never shows where the whole text would not have been cut, and no
// more than the room can show is ever measured or shaped.
inline size_t kept_chars_for(double width) { return std::max<size_t>(16, static_cast<size_t>(std::max(width, 0.0) / 2) + 1); }

// `shown` (UTF-8 in the form it is drawn: a path or a name, made visible and isolated) as it
// fits `width` pixels of `font`: cut in the middle to what that width can show, then fitted as
// `fitted_text` fits. Cut in the middle, each end shows in half the width at most, so each keeps
// what half the width can show: a deep path's cell shapes half as much at every new width.
inline QString fitted_shown_text(std::string_view shown, const QFont& font, double width,
                                 Qt::TextElideMode mode = Qt::ElideRight) {
  size_t keep = kept_chars_for(mode == Qt::ElideMiddle ? width / 2 : width);
  return fitted_text(qs(cut_middle(shown, keep)), font, width, mode);
}

// The tip text that shows `text` literally, its spaces kept: a name such as "<b>x</b>" is not
// taken for markup. Empty for an empty text, which shows no tip. It is drawn in the window's
// faces, as the rows it describes: the platform's tip face (Tahoma under Wine) lacks the isolate
// marks around names, and looking for them through the system's other faces crashed the
// toolkit's Windows font engine under Wine.
inline QString plain_tool_tip(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList faces;
  for (const QString& family : QApplication::font().families()) {
    // A face whose name holds a quote or a backslash would end the style early; no face the
    // window names has one.
    if (family.contains(QLatin1Char('\'')) || family.contains(QLatin1Char('"')) || family.contains(QLatin1Char('\\'))) continue;
    faces << QLatin1Char('\'') + family.toHtmlEscaped() + QLatin1Char('\'');
  }
  return QStringLiteral("<p style=\"white-space:pre-wrap; font-family:%1\">").arg(faces.join(QLatin1Char(','))) +
         text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Answers a tool-tip event over `over` with the tip `tip_at` gives for the pointer's place,
// shown literally; an empty tip hides any shown one. False when `event` is not a tool-tip
// event.
template <class TipAt>
bool answer_tool_tip(QEvent* event, QWidget* over, TipAt tip_at) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  QString tip = tip_at(help->pos());
  if (tip.isEmpty()) TipWindow::hide_text();
  else TipWindow::show_text(help->globalPos(), plain_tool_tip(tip), over);
  event->setAccepted(!tip.isEmpty());
  return true;
}
