// Labels that shorten with "…" rather than cut.
#include "ui/widgets/fitted_label.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/widgets/qt_text.h"

namespace {

// Room for any text: the measures below are of the text, not of a box.
const QRect UNBOUNDED(0, 0, INT_MAX / 4, INT_MAX / 4);

// `text` whole when it fits `width`, else shortened with "…"; `cut` is set when it was.
QString elided(const QString& text, const QFontMetrics& fm, int width, bool& cut) {
  if (fm.boundingRect(UNBOUNDED, 0, text).width() <= width) return text;
  cut = true;
  return fm.elidedText(text, Qt::ElideRight, std::max(width, 0));
}

QStringList fit(const QString& text, const QFont& font, int width, bool wrap, bool& cut) {
  QFontMetrics fm(font);
  if (!wrap) return {elided(text, fm, width, cut)};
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

}  // namespace

FittedLabel::FittedLabel(bool wrap, QWidget* parent) : QLabel(parent), m_wrap(wrap) {
  setTextFormat(Qt::PlainText);
  // The label takes the width its layout gives it; the text fits itself to that width.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(wrap);
  setSizePolicy(policy);
  setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
}

void FittedLabel::set_isolated(bool isolated) {
  m_isolated = isolated;
  refit();
}

void FittedLabel::set_full_text(const QString& text, const QString& whole) {
  m_full = text;
  m_whole = whole.isEmpty() ? text : whole;
  refit();
  updateGeometry();
}

QStringList FittedLabel::fitted_lines(const QString& text, const QFont& font, int width, bool wrap, bool* cut) {
  bool any = false;
  QStringList lines = fit(text, font, width, wrap, any);
  if (cut != nullptr) *cut = any;
  return lines;
}

int FittedLabel::height_of(const QStringList& lines) const {
  QFontMetrics fm(font());
  int text = fm.boundingRect(UNBOUNDED, 0, lines.join(QLatin1Char('\n'))).height();
  // An empty text still takes a line, as the label's own measure does.
  text = std::max(text, fm.height());
  QMargins m = contentsMargins();
  return text + m.top() + m.bottom() + 2 * margin();
}

int FittedLabel::heightForWidth(int width) const {
  QMargins m = contentsMargins();
  int room = width - m.left() - m.right() - 2 * margin();
  return height_of(fitted_lines(m_full, font(), room, m_wrap));
}

QSize FittedLabel::sizeHint() const {
  QMargins m = contentsMargins();
  // As wide as the fitting measures it, so that a label given its hint is never cut (the two
  // measures part by a pixel or more on full-width characters).
  int text_width = std::max(static_cast<int>(std::ceil(QFontMetricsF(font()).boundingRect(m_full).width())),
                            QFontMetrics(font()).boundingRect(UNBOUNDED, 0, m_full).width());
  return {text_width + m.left() + m.right() + 2 * margin(), height_of({m_full})};
}

QSize FittedLabel::minimumSizeHint() const {
  QMargins m = contentsMargins();
  int ellipsis = QFontMetrics(font()).horizontalAdvance(QStringLiteral("…"));
  int width = ellipsis + m.left() + m.right() + 2 * margin();
  return {width, m_wrap ? heightForWidth(width) : height_of({m_full})};
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refit();
}

void FittedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    refit();
    updateGeometry();
  }
}

void FittedLabel::refit() {
  bool cut = false;
  // Until a layout gives the label its width, it holds its whole text.
  int room = testAttribute(Qt::WA_Resized) ? contentsRect().width() - 2 * margin() : INT_MAX / 4;
  QStringList lines = fit(m_full, font(), room, m_wrap, cut);
  if (m_isolated) {
    for (QString& line : lines) line = qs_name(line);
  }
  m_cut = cut;
  QString shown = lines.join(QLatin1Char('\n'));
  if (text() != shown) setText(shown);
  QString tip;
  if (cut || m_whole != m_full) tip = m_isolated ? qs_name(m_whole) : m_whole;
  if (toolTip() != tip) setToolTip(tip);
}

FittedLabel* fitted_label(const QString& text, const QFont& font, const QColor& color, bool wrap, QWidget* parent) {
  auto* label = new FittedLabel(wrap, parent);
  label->setFont(font);
  // The window's style sheet colours every label; a data colour needs a rule of its own.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  label->set_full_text(text);
  return label;
}

FittedLabel* fitted_name_label(const QString& name, const QFont& font, const QColor& color, QWidget* parent,
                               const QString& whole) {
  FittedLabel* label = fitted_label(QString(), font, color, false, parent);
  label->set_isolated(true);
  label->set_full_text(qs_visible(name), whole.isEmpty() ? QString() : qs_visible(whole));
  return label;
}
