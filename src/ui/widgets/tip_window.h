// The window's tool tips, shown in one kept window.
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>

// The toolkit's own tip makes a new window for each tip it shows and styles it afresh: under
// Wine that alone stalled the window's thread 30–50 ms per tip. This tip window is made once and
// kept (outside Windows, once for each window it shows tips for); each later tip only changes its
// text, size and place. It hides on the same events as the
// toolkit's tip: at once for a click, a wheel turn, a change of focus or of the active window; a
// moment after the pointer leaves a widget; when the widget it describes hides or goes; after
// some seconds.
class TipWindow : public QLabel {
  Q_OBJECT

 public:
  // Shows `text`, rich text as plain_tool_tip makes it, by the pointer at `global_pos` for the
  // widget `over`; an empty text hides the tip.
  static void show_text(QPoint global_pos, const QString& text, QWidget* over);
  static void hide_text();
  // Shows the tips widgets hold (their toolTip) in this window too.
  static void serve_widget_tips();
  // The text of the tip on screen; empty while none shows.
  static QString shown_text();
  // The one tip window, made at its first use.
  static TipWindow* instance();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  TipWindow();
  void place(QPoint global_pos);
  void hide_now();

  QPointer<QWidget> m_over;
  QBasicTimer m_hide;
  QBasicTimer m_expire;
};
