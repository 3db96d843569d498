// Labels that shorten with "…" rather than cut, or wrap so that nothing is cut.
#include "ui/widgets/fitted_label.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/widgets/fitted_text.h"
#include "ui/widgets/layout_helpers.h"
#include "ui/widgets/path_line.h"
#include "ui/widgets/qt_text.h"

namespace {

// Room for any text: the measures below are of the text, not of a box.
const QRect UNBOUNDED(0, 0, INT_MAX / 4, INT_MAX / 4);

constexpr int WRAP_ANYWHERE = Qt::TextWordWrap | Qt::TextWrapAnywhere;

// `text` whole when it fits `width`, else shortened with "…"; `cut` is set when it was.
QString elided(const QString& text, const QFontMetrics& fm, int width, bool& cut,
               Qt::TextElideMode mode = Qt::ElideRight) {
  if (fm.boundingRect(UNBOUNDED, 0, text).width() <= width) return text;
  cut = true;
  return fm.elidedText(text, mode, std::max(width, 0));
}

// A single line is cut where `mode` puts the "…"; wrapped lines at their ends.
QStringList fit(const QString& text, const QFont& font, int width, bool wrap, bool& cut,
                Qt::TextElideMode mode = Qt::ElideRight) {
  QFontMetrics fm(font);
  if (!wrap) return {elided(text, fm, width, cut, mode)};
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    QString part = text.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
    // A word wider than the label stands on a line of its own and is shortened there.
    lines.push_back(elided(part, fm, width, cut));
  }
  layout.endLayout();
  if (lines.isEmpty()) lines.push_back(QString());
  return lines;
}

// How `text` wraps in `room` pixels: between words, and inside a word only when some piece
// between two break opportunities (a long name) is wider than a whole line. Qt's own "word
// boundary or anywhere" breaks inside any word that does not fit the rest of a line.
int wrap_flags(const QFontMetrics& fm, const QString& text, int room) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    qsizetype end = finder.position();
    if (fm.horizontalAdvance(text.mid(start, end - start).trimmed()) > room) return WRAP_ANYWHERE;
    start = end;
  }
  return Qt::TextWordWrap;
}

bool fits_lines(FittedLabel::Mode mode) {
  return mode == FittedLabel::Mode::Line || mode == FittedLabel::Mode::Wrap;
}

}  // namespace

FittedLabel::FittedLabel(Mode mode, QWidget* parent, Qt::TextElideMode elide)
    : QLabel(parent), m_mode(mode), m_elide(elide) {
  setTextFormat(Qt::PlainText);
  switch (mode) {
    case Mode::Line:
    case Mode::Wrap: {
      // The label takes the width its layout gives it; the text fits itself to that width.
      bool wrap = mode == Mode::Wrap;
      QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      policy.setHeightForWidth(wrap);
      setSizePolicy(policy);
      setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
      break;
    }
    case Mode::Shrink: setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); break;
    case Mode::Cell: break;
    case Mode::WrapAnywhere: setWordWrap(true); break;
  }
}

void FittedLabel::set_isolated(bool isolated) {
  m_isolated = isolated;
  refit();
}

void FittedLabel::set_paths_cut_first(bool paths_first) {
  m_paths_first = paths_first;
  refit();
}

void FittedLabel::set_full_text(const QString& text, const QString& whole) {
  const QString& new_whole = whole.isEmpty() ? text : whole;
  // The same text again changes nothing: a fit and a new geometry would make every layout the
  // label sits in measure all its widgets again (views set their texts at every render).
  if (text == m_full && new_whole == m_whole && !m_full.isNull()) return;
  if (text != m_full) {
    m_heights.clear();
    m_whole_widths.reset();
    m_anywhere_advance.reset();
  }
  m_full = text;
  m_whole = new_whole;
  // A cell's tooltip holds its whole text from the start; the owner may put another in its place.
  if (m_mode == Mode::Cell) setToolTip(text);
  refit();
  updateGeometry();
}

void FittedLabel::set_look(const QString& text, const QColor& color) {
  if (text != m_full) set_full_text(text);
  set_label_color(this, color);
}

QStringList FittedLabel::fitted_lines(const QString& text, const QFont& font, int width, bool wrap, bool* cut) {
  bool any = false;
  QStringList lines = fit(text, font, width, wrap, any);
  if (cut != nullptr) *cut = any;
  return lines;
}

int FittedLabel::text_height_of(const QStringList& lines) const {
  QFontMetrics fm(font());
  int text = fm.boundingRect(UNBOUNDED, 0, lines.join(QLatin1Char('\n'))).height();
  // An empty text still takes a line, as the label's own measure does.
  return std::max(text, fm.height());
}

int FittedLabel::with_margins(int text_height) const {
  QMargins m = contentsMargins();
  return text_height + m.top() + m.bottom() + 2 * margin();
}

int FittedLabel::height_of(const QStringList& lines) const { return with_margins(text_height_of(lines)); }

int FittedLabel::wrap_anywhere_height(int width) const {
  QMargins m = contentsMargins();
  int room = std::max(1, width - m.left() - m.right());
  const QFontMetrics fm = fontMetrics();
  QRect bounds(0, 0, room, INT_MAX / 2);
  int needed = fm.boundingRect(bounds, wrap_flags(fm, text(), room), text()).height();
  // Breaking inside words can leave a line of shorter glyphs than breaking between them: the
  // label is as high as the taller of the two.
  needed = std::max(needed, fm.boundingRect(bounds, Qt::TextWordWrap, text()).height());
  return needed + m.top() + m.bottom();
}

bool FittedLabel::hasHeightForWidth() const {
  switch (m_mode) {
    case Mode::Line: return false;
    case Mode::Wrap:
    case Mode::WrapAnywhere: return true;
    default: return QLabel::hasHeightForWidth();
  }
}

int FittedLabel::heightForWidth(int width) const {
  QMargins m = contentsMargins();
  switch (m_mode) {
    case Mode::Line:
    case Mode::Wrap:
    case Mode::WrapAnywhere: {
      // Layouts ask again and again while they settle; a long text (a deep path in a dialog)
      // is laid out once per width.
      if (m_heights_font != font()) {
        m_heights.clear();
        m_heights_font = font();
      }
      for (const KnownHeight& k : m_heights) {
        if (k.width == width && k.margins == m && k.margin == margin()) return k.height;
      }
      int room = width - m.left() - m.right() - 2 * margin();
      int height = m_mode == Mode::WrapAnywhere ? wrap_anywhere_height(width)
                                                : height_of(fitted_lines(m_full, font(), room, m_mode == Mode::Wrap));
      constexpr size_t KEPT = 4;
      if (m_heights.size() == KEPT) m_heights.erase(m_heights.begin());
      m_heights.push_back({width, m, margin(), height});
      return height;
    }
    default: return QLabel::heightForWidth(width);
  }
}

QSize FittedLabel::sizeHint() const {
  QMargins m = contentsMargins();
  switch (m_mode) {
    case Mode::Line:
    case Mode::Wrap: {
      // As wide as the fitting measures it, so that a label given its hint is never cut (the
      // two measures part by a pixel or more on full-width characters).
      return {whole_widths().hint + m.left() + m.right() + 2 * margin(), with_margins(whole_widths().height)};
    }
    case Mode::Shrink: {
      int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full)));
      return {width + m.left() + m.right(), QLabel::sizeHint().height()};
    }
    case Mode::Cell: return QLabel::sizeHint();
    case Mode::WrapAnywhere: {
      if (!m_anywhere_advance || m_anywhere_advance->first != font()) {
        m_anywhere_advance = {font(), fontMetrics().horizontalAdvance(text())};
      }
      int width = m_anywhere_advance->second + m.left() + m.right() + 1;
      return {width, heightForWidth(width)};
    }
  }
  return QLabel::sizeHint();
}

QSize FittedLabel::minimumSizeHint() const {
  QMargins m = contentsMargins();
  const QString ellipsis = QStringLiteral("…");
  switch (m_mode) {
    case Mode::Line:
    case Mode::Wrap: {
      int width = QFontMetrics(font()).horizontalAdvance(ellipsis) + m.left() + m.right() + 2 * margin();
      return {width, m_mode == Mode::Wrap ? heightForWidth(width) : with_margins(whole_widths().height)};
    }
    case Mode::Shrink: {
      int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(ellipsis)));
      return {std::min(sizeHint().width(), width + m.left() + m.right()), QLabel::minimumSizeHint().height()};
    }
    case Mode::Cell:
      // As narrow as "…": the layout decides how much of the text is seen.
      return {fontMetrics().horizontalAdvance(ellipsis) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
    case Mode::WrapAnywhere:
      // Any width serves: the text wraps inside words. The layout takes the height at the width
      // it gives from heightForWidth; at the least one line.
      return {fontMetrics().averageCharWidth() * 4 + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
  }
  return QLabel::minimumSizeHint();
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refit();
}

void FittedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (fits_lines(m_mode) && event->type() == QEvent::FontChange) {
    refit();
    updateGeometry();
  }
}

void FittedLabel::paintEvent(QPaintEvent* event) {
  if (m_mode != Mode::WrapAnywhere) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  QRect room = contentsRect();
  p.drawText(room, static_cast<int>(alignment()) | wrap_flags(fontMetrics(), text(), room.width()), text());
}

void FittedLabel::show_text(const QString& shown) {
  if (text() != shown) setText(shown);
}

void FittedLabel::show_tip(const QString& tip) {
  if (toolTip() != tip) setToolTip(tip);
}

void FittedLabel::refit() {
  switch (m_mode) {
    case Mode::Line:
    case Mode::Wrap: refit_lines(); return;
    case Mode::Shrink: {
      QString shown = fitted_text(m_full, font(), contentsRect().width());
      m_cut = shown != m_full;
      show_text(shown);
      show_tip(m_cut ? plain_tool_tip(m_full) : QString());
      return;
    }
    case Mode::Cell: refit_cell(); return;
    case Mode::WrapAnywhere: show_text(m_full); return;
  }
}

void FittedLabel::refit_lines() {
  bool cut = false;
  // Until a layout gives the label its width, it holds its whole text.
  int room = testAttribute(Qt::WA_Resized) ? contentsRect().width() - 2 * margin() : INT_MAX / 4;
  if (m_paths_first && m_mode == Mode::Line) {
    QString shown = whole_widths().fit <= room ? m_full : fitted_line_keeping_paths(m_full, font(), room);
    m_cut = shown != m_full;
    show_text(shown);
    const QString tip = m_cut || m_whole != m_full ? m_whole : QString();
    // The kept tip window fits the line to the screen it shows on, its paths cut first too.
    if (property(TIP_KEEPING_PATHS).toString() != tip) setProperty(TIP_KEEPING_PATHS, tip);
    show_tip(tip.isEmpty() ? QString() : plain_tool_tip(tip));
    return;
  }
  // One line that fits whole is not measured again.
  QStringList lines = m_mode == Mode::Line && whole_widths().fit <= room
                          ? QStringList{m_full}
                          : fit(m_full, font(), room, m_mode == Mode::Wrap, cut, m_elide);
  if (m_isolated) {
    for (QString& line : lines) line = qs_name(line);
  }
  m_cut = cut;
  show_text(lines.join(QLatin1Char('\n')));
  QString tip;
  if (cut || m_whole != m_full) tip = m_isolated ? qs_name(m_whole) : m_whole;
  show_tip(tip);
}

const FittedLabel::WholeWidths& FittedLabel::whole_widths() const {
  if (m_whole_widths_font != font()) {
    m_whole_widths.reset();
    m_whole_widths_font = font();
  }
  if (!m_whole_widths) {
    int fit = QFontMetrics(font()).boundingRect(UNBOUNDED, 0, m_full).width();
    int hint = std::max(static_cast<int>(std::ceil(QFontMetricsF(font()).boundingRect(m_full).width())), fit);
    m_whole_widths = WholeWidths{fit, hint, text_height_of({m_full})};
  }
  return *m_whole_widths;
}

void FittedLabel::refit_cell() {
  const QFontMetrics fm = fontMetrics();
  int room = contentsRect().width();
  // The text's width rounded up to whole pixels: a fraction of a pixel more shows as a cut.
  auto fits = [&](const QString& text) {
    return fm.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), 0, text).width() <= room;
  };
  QString shown = m_full;
  // A text already shortened at its start ("…" and a tail) is shortened further, not given a
  // second "…".
  QString source = m_full;
  if (m_elide == Qt::ElideLeft && source.startsWith(QChar(0x2026))) source.remove(0, 1);
  for (int width = room; !fits(shown) && width > 0; --width) shown = fm.elidedText(source, m_elide, width);
  m_cut = shown != m_full;
  show_text(shown);
}

FittedLabel* fitted_label(const QString& text, const QFont& font, const QColor& color, bool wrap, QWidget* parent) {
  auto* label = new FittedLabel(wrap ? FittedLabel::Mode::Wrap : FittedLabel::Mode::Line, parent);
  label->setFont(font);
  // The window's style sheet colours every label; a data colour needs a rule of its own.
  set_label_color(label, color);
  label->set_full_text(text);
  return label;
}

FittedLabel* fitted_name_label(const QString& name, const QFont& font, const QColor& color, QWidget* parent,
                               const QString& whole) {
  // Cut in the middle: a name's end (its extension, a mark that sets two long names apart)
  // stays in sight.
  auto* label = new FittedLabel(FittedLabel::Mode::Line, parent, Qt::ElideMiddle);
  label->setFont(font);
  set_label_color(label, color);
  label->set_isolated(true);
  label->set_full_text(qs_visible(name), whole.isEmpty() ? QString() : qs_visible(whole));
  return label;
}
