#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_window_support.h"
#include "ui/main_window.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/tip_window.h"
#include "utils/text.h"

namespace {

// A shown, active widget for a tip to describe, its window's activation already handled (it
// would hide the tip).
std::unique_ptr<QWidget> shown_widget() {
  auto w = std::make_unique<QWidget>();
  w->resize(200, 100);
  w->show();
  QApplication::setActiveWindow(w.get());
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::qWait(20);
  return w;
}

}  // namespace

TEST(TipWindow, OneKeptWindowShowsEveryTipBelowRightOfThePointer) {
  auto w = shown_widget();
  TipWindow::show_text({100, 100}, QStringLiteral("first"), w.get());
  TipWindow* tip = TipWindow::instance();
  ASSERT_TRUE(tip->isVisible());
  EXPECT_EQ(TipWindow::shown_text(), QStringLiteral("first"));
  EXPECT_EQ(tip->pos(), QPoint(102, 116));
#ifdef _WIN32
  EXPECT_EQ(tip->parentWidget(), nullptr);  // a parent would be raised with the tip
#else
  EXPECT_EQ(tip->parentWidget(), w.get());  // placed against the window it describes
#endif
  WId native = tip->winId();

  TipWindow::hide_text();
  EXPECT_FALSE(tip->isVisible());
  EXPECT_EQ(TipWindow::shown_text(), QString());

  // The next tip takes the same window, native window included, at its own place.
  TipWindow::show_text({150, 120}, QStringLiteral("<p>second</p>"), w.get());
  EXPECT_EQ(TipWindow::instance(), tip);
  EXPECT_EQ(tip->winId(), native);
  EXPECT_EQ(TipWindow::shown_text(), QStringLiteral("<p>second</p>"));
  EXPECT_EQ(tip->pos(), QPoint(152, 136));

  // An empty tip hides the shown one.
  TipWindow::show_text({150, 120}, QString(), w.get());
  EXPECT_FALSE(tip->isVisible());
}

TEST(TipWindow, ATipByTheScreensEdgeTurnsToStayOnIt) {
  auto w = shown_widget();
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  QPoint corner = screen.bottomRight() - QPoint(5, 5);
  TipWindow::show_text(corner, QStringLiteral("a tip by the corner of the screen"), w.get());
  QRect shown = TipWindow::instance()->geometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
  EXPECT_LT(shown.right(), corner.x());
  EXPECT_LT(shown.bottom(), corner.y());
  TipWindow::hide_text();
}

TEST(TipWindow, HidesOnTheEventsThatEndATip) {
  struct Case {
    std::string name;
    std::function<void(QWidget*)> act;
  };
  const QPointF at(10, 10);
  const std::vector<Case> at_once = {
      {"press", [&](QWidget* w) {
         QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(w, &e);
       }},
      {"wheel", [&](QWidget* w) {
         QWheelEvent e(at, w->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(w, &e);
       }},
      {"focus out", [](QWidget* w) {
         QFocusEvent e(QEvent::FocusOut);
         QCoreApplication::sendEvent(w, &e);
       }},
      {"window deactivated", [](QWidget* w) {
         QEvent e(QEvent::WindowDeactivate);
         QCoreApplication::sendEvent(w, &e);
       }},
      {"its widget hidden", [](QWidget* w) { w->hide(); }},
  };
  for (const Case& c : at_once) {
    SCOPED_TRACE(c.name);
    auto w = shown_widget();
    TipWindow::show_text({50, 50}, QStringLiteral("tip"), w.get());
    ASSERT_TRUE(TipWindow::instance()->isVisible());
    c.act(w.get());
    EXPECT_FALSE(TipWindow::instance()->isVisible());
  }

  // Leaving a widget hides the tip a moment later, unless a new tip takes its place.
  auto w = shown_widget();
  TipWindow::show_text({50, 50}, QStringLiteral("tip"), w.get());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w.get(), &leave);
  EXPECT_TRUE(TipWindow::instance()->isVisible());
  TipWindow::show_text({60, 50}, QStringLiteral("next"), w.get());
  QTest::qWait(500);
  EXPECT_EQ(TipWindow::shown_text(), QStringLiteral("next"));
  QCoreApplication::sendEvent(w.get(), &leave);
  EXPECT_TRUE(QTest::qWaitFor([] { return !TipWindow::instance()->isVisible(); }, 2000));

  // The widget it describes is deleted: the next event hides it.
  TipWindow::show_text({50, 50}, QStringLiteral("tip"), w.get());
  w.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(TipWindow::instance()->isVisible());
}

TEST(TipWindow, AWidgetsOwnTipShowsInTheKeptWindow) {
  TipWindow::serve_widget_tips();
  QWidget box;
  auto* with_tip = new QLabel(QStringLiteral("cut…"), &box);
  with_tip->setToolTip(QStringLiteral("the whole text"));
  auto* without = new QLabel(QStringLiteral("whole"), &box);
  without->move(0, 40);
  box.show();
  auto ask = [](QWidget* w) {
    QHelpEvent help(QEvent::ToolTip, {5, 5}, w->mapToGlobal(QPoint(5, 5)));
    help.setAccepted(false);
    QCoreApplication::sendEvent(w, &help);
    return help.isAccepted();
  };
  EXPECT_TRUE(ask(with_tip));
  EXPECT_EQ(TipWindow::shown_text(), QStringLiteral("the whole text"));
  TipWindow::hide_text();
  EXPECT_FALSE(ask(without));
  EXPECT_EQ(TipWindow::shown_text(), QString());
}

// The tip keeps the lists' text size and faces over the styled window, whose font is larger.
TEST(TipWindow, ATipOverTheWindowKeepsItsOwnFont) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  rt->start(/*hidden=*/true);
  MainWindow* w = rt->window();
  w->showNormal();
  rt->drain();
  TipWindow::show_text(w->mapToGlobal(QPoint(50, 50)), QStringLiteral("tip"), w);
  const QFont font = TipWindow::instance()->font();
  EXPECT_EQ(font.pointSizeF(), ui_font(13).pointSizeF());
  EXPECT_TRUE(font.families() == ui_font(13).families());
  TipWindow::hide_text();
}

// The refusal of a step on the deepest file of a chain of 40 folders of 50-character names, one
// of which a link took the place of: a line with two paths of about 2,300 characters, whose tip,
// broken at the separators, is far taller than a screen. Each tip keeps the reason and both
// names in view on the screen it shows on, its paths cut in their middle only as far as it takes.
TEST(TipWindow, AStatusLinesTipFitsTheScreenWithTheReasonAndBothNamesInView) {
  std::string folder = "/home/somebody/Documents/a folder for the deep chain test";
  for (int i = 0; i < 40; ++i) folder += "/level" + std::to_string(10 + i) + "_abcdefghijklmnopqrstuvwxyz0123456789abcdefghi";
  const std::string file = folder + "/final report.txt";
  ASSERT_GE(folder.size(), 2100u);
  const QString reason =
      QStringLiteral(" is no longer the folder that was shown (a link stands there now); nothing was done to the item");
  const QString line =
      QStringLiteral("⚠ ") + qs(isolate_path_names(file)) + QStringLiteral(": ") + qs(isolate_path_names(folder)) + reason;
  const QString file_name = qs(isolate_name("final report.txt"));
  const QString folder_name = qs(isolate_name("level49_abcdefghijklmnopqrstuvwxyz0123456789abcdefghi"));
  const QString start = QStringLiteral("⚠ ") + qs(isolate_path_names("/home/"));
  auto w = shown_widget();
  auto check = [&](const QString& shown, QSize room) {
    EXPECT_TRUE(shown.startsWith(start)) << shown.left(80).toStdString();
    EXPECT_TRUE(shown.endsWith(reason)) << shown.right(200).toStdString();
    EXPECT_TRUE(shown.contains(file_name + QStringLiteral(": "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(folder_name + reason)) << shown.toStdString();
    TipWindow::show_text({20, 20}, plain_tool_tip(shown), w.get());
    const QSize size = TipWindow::instance()->size();
    EXPECT_LE(size.height(), room.height());
    EXPECT_LE(size.width(), room.width());
    // Cut only as far as it takes: the tip fills its screen's height to within a few lines.
    EXPECT_GT(size.height(), room.height() - 3 * QFontMetrics(TipWindow::instance()->font()).lineSpacing());
  };
  for (QSize room : {QSize(800, 400), QSize(1280, 800)}) {
    SCOPED_TRACE(testing::Message() << room.width() << "x" << room.height());
    const QString shown = TipWindow::text_keeping_paths(line, room);
    EXPECT_LT(shown.size(), line.size());
    check(shown, room);
  }
  EXPECT_LT(TipWindow::text_keeping_paths(line, {800, 400}).size(), TipWindow::text_keeping_paths(line, {1280, 800}).size());

  // A line whose tip fits stays whole.
  const QString short_line = QStringLiteral("⚠ ") + qs(isolate_path_names("/home/somebody/report.txt")) + QStringLiteral(": refused");
  EXPECT_EQ(TipWindow::text_keeping_paths(short_line, {800, 400}), short_line);

  // The status line's own tip, over a line cut to its room, fits the screen it shows on.
  TipWindow::serve_widget_tips();
  auto* label = new FittedLabel(FittedLabel::Mode::Line, w.get());
  label->set_paths_cut_first(true);
  label->setGeometry(0, 0, 200, 24);
  label->set_full_text(line);
  label->show();
  ASSERT_TRUE(label->cut());
  EXPECT_TRUE(label->toolTip().contains(line.toHtmlEscaped()));
  QHelpEvent help(QEvent::ToolTip, {5, 5}, label->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(label, &help);
  QScreen* screen = label->screen();
  const QRect room = screen->availableGeometry();
  TipWindow* tip = TipWindow::instance();
  ASSERT_TRUE(tip->isVisible());
  EXPECT_TRUE(room.contains(tip->geometry())) << tip->width() << "x" << tip->height();
  const QString shown = TipWindow::text_keeping_paths(line, room.size());
  EXPECT_EQ(TipWindow::shown_text(), plain_tool_tip(shown));
  check(shown, room.size());
  TipWindow::hide_text();
}

// A name too long for the screen without a space in it (255 bytes is a file name's limit) shows
// whole in a tip no wider than the screen, so that its end, which may be all that tells it from
// a name beside it, is in view; the tip still reports the text it was given.
TEST(TipWindow, ANameWiderThanTheScreenWrapsWithinIt) {
  auto w = shown_widget();
  const int screen_width = QGuiApplication::primaryScreen()->geometry().width();
  struct Case {
    const char* name;
    QString text;
  };
  const QString long_name = QString(251, QLatin1Char('L')) + QStringLiteral(".txt");
  const QString cjk_name = QString(120, QChar(0x5B57)) + QStringLiteral("\U0001F4C1") + QStringLiteral("e\u0301.txt");
  const Case cases[] = {
      {"plain", long_name},
      {"rich, as a row's tip", plain_tool_tip(long_name)},
      {"wide glyphs, a surrogate pair and a combining mark", plain_tool_tip(cjk_name + cjk_name)},
      {"a character reference", plain_tool_tip(long_name + QStringLiteral("&<>\"") + long_name)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TipWindow::show_text({20, 20}, c.text, w.get());
    TipWindow* tip = TipWindow::instance();
    ASSERT_TRUE(tip->isVisible());
    EXPECT_LE(tip->width(), screen_width);
    EXPECT_GT(tip->height(), 2 * QFontMetrics(tip->font()).lineSpacing());
    EXPECT_EQ(TipWindow::shown_text(), c.text);
    // Only places to break were added: the label shows the same characters.
    QString shown = tip->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, c.text);
  }
  // A tip that fits keeps its text as it was given.
  TipWindow::show_text({20, 20}, plain_tool_tip(QStringLiteral("short.txt")), w.get());
  EXPECT_FALSE(TipWindow::instance()->text().contains(QChar(0x200B)));
  TipWindow::hide_text();
}
