// The window's tool tips, shown in one kept window.
#include "ui/widgets/tip_window.h"

#include <QApplication>
#include <QEvent>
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

#include "ui/theme/fonts.h"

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
    TipWindow::show_text(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget);
    event->accept();
    return true;
  }
};

// The size of the lists' texts, whose glyphs are then already drawn once.
QFont tip_font() { return ui_font(13); }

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
#ifndef _WIN32
  // Outside Windows a tip belongs to the window it describes (Wayland places a tip only against
  // its window); it is moved to another window only when a tip is shown for one. Windows would
  // raise that window with the tip, so there the tip has none.
  QWidget* owner = over != nullptr ? over->window() : nullptr;
  if (tip->parentWidget() != owner) {
    tip->setParent(owner, tip->windowFlags());
    // The move gives the label its new window's font; the tip keeps its own.
    tip->setFont(tip_font());
  }
#endif
  if (tip->text() != text) {
    tip->setText(text);
    // As the toolkit's tip: rich text wraps; a plain text only where it is wider than the screen.
    tip->setWordWrap(Qt::mightBeRichText(text));
    QScreen* screen = QGuiApplication::screenAt(global_pos);
    if (!tip->wordWrap() && screen != nullptr && tip->sizeHint().width() > screen->geometry().width()) {
      tip->setWordWrap(true);
    }
  }
  // The label keeps its size hint until its text, font or style changes.
  tip->resize(tip->sizeHint() + QSize(1, 0));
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

QString TipWindow::shown_text() { return g_tip != nullptr && g_tip->isVisible() ? g_tip->text() : QString(); }

void TipWindow::place(QPoint global_pos) {
  // Below and right of the pointer, turned to the other side of it where the screen ends there.
  QPoint p = global_pos + QPoint(2, 16);
  QScreen* screen = QGuiApplication::screenAt(global_pos);
  if (screen == nullptr && m_over) screen = m_over->screen();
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
