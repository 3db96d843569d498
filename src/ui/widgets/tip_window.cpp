// The window's tool tips, shown in one kept window.
#include "ui/widgets/tip_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimer>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <optional>

#include "ui/theme/fonts.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/path_line.h"

namespace {

// How long a tip stays after the pointer left its widget: long enough for a tip of the widget
// beside it to take its place without the window going away in between.
constexpr int HIDE_AFTER_LEAVE_MS = 300;
#ifdef _WIN32
constexpr int WARM_UP_AFTER_MS = 1000;
#endif

QPointer<TipWindow> g_tip;

// Shows the tips widgets hold as a property in the kept window, in place of the toolkit's tip.
class WidgetTips : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->toolTip().isEmpty()) return false;
    const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
    if (QString line = widget->property(TIP_KEEPING_PATHS).toString(); !line.isEmpty()) {
      TipWindow::show_text_keeping_paths(at, line, widget);
    } else {
      TipWindow::show_text(at, widget->toolTip(), widget);
    }
    event->accept();
    return true;
  }
};

// `text` with a zero-width space, a place a line may break, between any two of the characters
// it shows; none inside a tag or a character reference of rich text, within a surrogate pair or
// before a combining mark. Nothing shows for the spaces.
QString breakable_anywhere(const QString& text, bool rich) {
  constexpr QChar BREAK(0x200B);
  QString out;
  out.reserve(text.size() * 2);
  bool in_tag = false;
  bool in_reference = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    out += c;
    if (rich) {
      if (in_tag) {
        in_tag = c != QLatin1Char('>');
        continue;
      }
      if (c == QLatin1Char('<')) {
        in_tag = true;
        continue;
      }
      if (c == QLatin1Char('&')) in_reference = true;
      if (in_reference) {
        in_reference = c != QLatin1Char(';');
        if (in_reference) continue;
      }
    }
    if (i + 1 >= text.size() || c.isHighSurrogate() || c.isSpace()) continue;
    const QChar next = text[i + 1];
    if (next.isMark() || next.isLowSurrogate() || next.isSpace() || (rich && next == QLatin1Char('<'))) continue;
    out += BREAK;
  }
  return out;
}

// The size of the lists' texts, whose glyphs are then already drawn once.
QFont tip_font() { return ui_font(13); }

// The screen a tip at `global_pos` shows on.
QScreen* screen_at(QPoint global_pos, QWidget* over) {
  QScreen* screen = QGuiApplication::screenAt(global_pos);
  if (screen == nullptr && over != nullptr) screen = over->screen();
  return screen;
}

}  // namespace

TipWindow::TipWindow() : QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget) {
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setPalette(QToolTip::palette());
  ensurePolished();
  setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
  setFrameStyle(QFrame::NoFrame);
  setAlignment(Qt::AlignLeft);
  setIndent(1);
  setMouseTracking(true);
  setFont(tip_font());
}

TipWindow* TipWindow::instance() {
  // Under Windows never deleted: the toolkit takes its native window down with the
  // application's. Elsewhere it goes with the window it was last shown for.
  if (g_tip == nullptr) g_tip = new TipWindow();
  return g_tip;
}

void TipWindow::show_text(QPoint global_pos, const QString& text, QWidget* over) {
  if (text.isEmpty()) {
    hide_text();
    return;
  }
  TipWindow* tip = instance();
  tip->adopt(over);
  QScreen* screen = screen_at(global_pos, over);
  const int screen_width = screen != nullptr ? screen->geometry().width() : INT_MAX;
  // The label keeps its size hint until its text, font or style changes.
  QSize size = tip->take_text(text, screen_width);
  // A word wider than the screen, such as a long name without spaces, would run past its edge
  // and hide its end, the part that tells it from a name beside it: that word breaks anywhere.
  if (size.width() > screen_width) size = tip->take_breaking_anywhere(text);
  tip->resize(size);
  tip->m_given = text;
  tip->m_over = over;
  tip->place(global_pos);
  tip->m_hide.stop();
  tip->m_expire.start(10000 + 40 * std::max<int>(0, static_cast<int>(text.size()) - 100), tip);
  if (!tip->isVisible()) {
    qApp->installEventFilter(tip);
    tip->show();
  }
  tip->raise();
}

void TipWindow::show_text_keeping_paths(QPoint global_pos, const QString& line, QWidget* over) {
  if (line.isEmpty()) {
    hide_text();
    return;
  }
  // Measured in the window the tip will show in, whose style gives it its border.
  instance()->adopt(over);
  QScreen* screen = screen_at(global_pos, over);
  const QString shown = screen != nullptr ? text_keeping_paths(line, screen->availableGeometry().size()) : line;
  show_text(global_pos, plain_tool_tip(shown), over);
}

QString TipWindow::text_keeping_paths(const QString& line, QSize room) {
  TipWindow* tip = instance();
  if (room.isEmpty()) return line;
  const QString whole = plain_tool_tip(line);
  if (tip->m_fitted.tip == whole && tip->m_fitted.room == room) return tip->m_fitted.shown;
  auto height_of = [&](const QString& plain) {
    QSize size = tip->take_text(plain_tool_tip(plain), room.width());
    // A tip wider than the screen fits in no height.
    return size.width() <= room.width() ? size.height() : INT_MAX;
  };
  QFont font = tip->font();
  font.setFamilies(QApplication::font().families());
  const double line_width = QFontMetricsF(font).horizontalAdvance(line);
  const double line_spacing = QFontMetricsF(font).lineSpacing();
  // A tip that fits is no wider than the screen, so it takes at least the line's width over the
  // screen's of lines: a line far too long for that is not laid out whole only to find out (a
  // long text is dear to lay out); a tenth more allows for the spaces a break leaves out.
  std::optional<int> whole_height;
  if (line_width / room.width() * line_spacing <= 1.1 * room.height()) {
    whole_height = height_of(line);
    if (*whole_height <= room.height()) {
      tip->m_fitted = {whole, room, line};
      return line;
    }
  }
  // The line is cut as it would be on one line of some width: the widest whose tip still fits,
  // to within a line of the tip. At the least it is cut as a status line as wide as the screen,
  // which keeps its words whole on any screen a window fits on. A tip's height grows about as
  // the width of its line, so each next width is read off the nearest two so far.
  double low = room.width();
  double high = line_width;
  QString shown = fitted_line_keeping_paths(line, font, low);
  int low_height = height_of(shown);
  std::optional<int> high_height = whole_height;
  const double target = room.height() - line_spacing / 2;
  for (int tries = 0; tries < 12 && low_height <= room.height() - line_spacing && high - low > 1; ++tries) {
    double slope = high_height && *high_height != INT_MAX ? (*high_height - low_height) / (high - low)
                                                          : low_height / low;
    double guess = slope > 0 ? low + (target - low_height) / slope : (low + high) / 2;
    double middle = std::clamp(guess, low + (high - low) / 16, high - (high - low) / 16);
    QString candidate = fitted_line_keeping_paths(line, font, middle);
    int height = height_of(candidate);
    if (height <= room.height()) {
      shown = candidate;
      low = middle;
      low_height = height;
    } else {
      high = middle;
      high_height = height;
    }
  }
  tip->m_fitted = {whole, room, shown};
  return shown;
}

void TipWindow::adopt([[maybe_unused]] QWidget* over) {
#ifndef _WIN32
  // Outside Windows a tip belongs to the window it describes (Wayland places a tip only against
  // its window); it is moved to another window only when a tip is shown for one. Windows would
  // raise that window with the tip, so there the tip has none.
  QWidget* owner = over != nullptr ? over->window() : nullptr;
  if (parentWidget() != owner) {
    setParent(owner, windowFlags());
    // The move gives the label its new window's font; the tip keeps its own.
    setFont(tip_font());
  }
#endif
}

QSize TipWindow::take_text(const QString& text, int screen_width) {
  if (this->text() != text) {
    setText(text);
    // As the toolkit's tip: rich text wraps; a plain text only where it is wider than the screen.
    setWordWrap(Qt::mightBeRichText(text));
    if (!wordWrap() && sizeHint().width() > screen_width) setWordWrap(true);
  }
  return sizeHint() + QSize(1, 0);
}

QSize TipWindow::take_breaking_anywhere(const QString& text) {
  setText(breakable_anywhere(text, Qt::mightBeRichText(text)));
  setWordWrap(true);
  return sizeHint() + QSize(1, 0);
}

void TipWindow::serve_widget_tips() {
  static WidgetTips* tips = nullptr;
  if (tips != nullptr) return;
  tips = new WidgetTips(qApp);
  qApp->installEventFilter(tips);
#ifdef _WIN32
  // The tip's native window is made a moment after start, while the window is idle, rather than
  // at the first tip (about 25 ms under Wine).
  QTimer::singleShot(WARM_UP_AFTER_MS, qApp, [] { (void)instance()->winId(); });
#endif
}

void TipWindow::hide_text() {
  if (g_tip != nullptr) g_tip->hide_now();
}

QString TipWindow::shown_text() { return g_tip != nullptr && g_tip->isVisible() ? g_tip->m_given : QString(); }

void TipWindow::place(QPoint global_pos) {
  // Below and right of the pointer, turned to the other side of it where the screen ends there.
  QPoint p = global_pos + QPoint(2, 16);
  QScreen* screen = screen_at(global_pos, m_over);
  if (screen != nullptr) {
    QRect r = screen->geometry();
    if (p.x() + width() > r.right() + 1) p.rx() -= 4 + width();
    if (p.y() + height() > r.bottom() + 1) p.ry() -= 24 + height();
    p.setX(std::clamp(p.x(), r.left(), std::max(r.left(), r.right() + 1 - width())));
    p.setY(std::clamp(p.y(), r.top(), std::max(r.top(), r.bottom() + 1 - height())));
  }
  move(p);
}

void TipWindow::hide_now() {
  m_hide.stop();
  m_expire.stop();
  qApp->removeEventFilter(this);
  hide();
}

bool TipWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!m_over) {
    // The widget the tip describes is gone.
    hide_now();
    return false;
  }
  switch (event->type()) {
    case QEvent::Leave:
      if (!m_hide.isActive()) m_hide.start(HIDE_AFTER_LEAVE_MS, this);
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      hide_now();
      break;
    case QEvent::Hide:
      // The widget the tip describes hid, itself or with a widget that holds it.
      if (watched == m_over) hide_now();
      break;
    default:
      break;
  }
  return false;
}

void TipWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_hide.timerId() || event->timerId() == m_expire.timerId()) {
    hide_now();
    return;
  }
  QLabel::timerEvent(event);
}

void TipWindow::paintEvent(QPaintEvent* event) {
  {
    QStylePainter p(this);
    QStyleOptionFrame opt;
    opt.initFrom(this);
    p.drawPrimitive(QStyle::PE_PanelTipLabel, opt);
  }
  QLabel::paintEvent(event);
}
