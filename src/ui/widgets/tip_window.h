// The window's tool tips, shown in one kept window.
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

class QScreen;

// The dynamic property of a widget whose tip is a status or error line with paths in it: the
// line's plain text, which the widget's own tip (its toolTip) shows whole. The kept window shows
// it fitted to the screen instead (TipWindow::show_text_keeping_paths).
inline constexpr char TIP_KEEPING_PATHS[] = "tip_keeping_paths";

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
  // Shows the plain text `line`, a status or error line with paths in it, literally as
  // show_text shows plain_tool_tip(line), fitted to the available area of the screen at
  // `global_pos`: whole when its tip fits there; otherwise with its paths cut in their middle,
  // their start and final name kept (fitted_line_keeping_paths), as little as lets the tip fit,
  // so that what the line says after them (why a step failed) is never below the screen's edge.
  static void show_text_keeping_paths(QPoint global_pos, const QString& line, QWidget* over);
  // The plain text such a tip shows for `line` in `room` pixels of a screen.
  static QString text_keeping_paths(const QString& line, QSize room);
  static void hide_text();
  // Shows the tips widgets hold (their toolTip, or their TIP_KEEPING_PATHS line) in this window
  // too.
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
  // Takes the window `over` is in as this tip's own (outside Windows).
  void adopt(QWidget* over);
  // Takes `text` and wraps it as the toolkit's tip would on a screen `screen_width` wide; the
  // size it then needs.
  QSize take_text(const QString& text, int screen_width);
  // Takes `text` wrapped with a break allowed between any two characters; the size it then
  // needs.
  QSize take_breaking_anywhere(const QString& text);
  void place(QPoint global_pos);
  void hide_now();

  QPointer<QWidget> m_over;
  // The text shown, as it was given: the label may hold it with places to break added.
  QString m_given;
  // The last line fitted to a screen, the room it was fitted to and what it became: a pointer
  // resting on the line asks for its tip again and again, and each fit lays the tip out many
  // times.
  struct FittedLine {
    QString tip;  // the line's tip whole, which names the faces it is drawn in too
    QSize room;
    QString shown;
  };
  FittedLine m_fitted;
  QBasicTimer m_hide;
  QBasicTimer m_expire;
};
