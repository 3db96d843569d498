/*
 * Tests the tray icon and the application icon. A `TrayRecorder` builds a `TrayIcon` whose post
 * and exit callbacks are recorded rather than routed to a runtime. This lets menu texts, clicks
 * and Exit be checked without a window. Other tests wire the tray's posts into a real `Runtime`
 * instead, and `drain()` must run before the window's state reflects them. The remaining tests
 * check that tray setup fails on a platform with no notification area, the icon's pixels at
 * several sizes, and that `exit_now` raises the scheduler's stop flag.
 */
#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "test_window_support.h"
#include "ui/theme/app_icon.h"
#include "ui/main_window.h"
#include "ui/theme/theme_colors.h"
#include "ui/tray_icon.h"

namespace {

// Stands in for both of a tray's callbacks: each posted message is appended to `posted`, and each
// Exit increments `exits`.
struct TrayRecorder {
  std::vector<Message> posted;
  int exits = 0;
  std::unique_ptr<TrayIcon> make(Language lang) {
    return std::make_unique<TrayIcon>(
        lang, make_app_icon(Qt::blue), [this](Message m) { posted.push_back(std::move(m)); },
        [this] { ++exits; });
  }
  // Counts only `ShowWindow` messages; comparing `posted.size()` alongside it catches any other
  // kind of message posted.
  size_t show_requests() const {
    size_t n = 0;
    for (const auto& m : posted) n += std::holds_alternative<Message::ShowWindow>(m.value) ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST(Tray, MenuTextsFollowTheStartUpLanguage) {
  struct Case {
    Language lang;
    const char* show;
    const char* exit;
  };
  const Case cases[] = {
      {Language::English, "Show Zorvilane", "Exit"},
      {Language::SimplifiedChinese, "显示 Zorvilane", "退出"},
      {Language::TraditionalChinese, "顯示 Zorvilane", "結束"},
      {Language::Japanese, "Zorvilane を表示", "終了"},
      {Language::Korean, "Zorvilane 표시", "종료"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.show);
    TrayRecorder r;
    auto tray = r.make(c.lang);
    auto actions = tray->menu()->actions();
    // The menu holds exactly Show then Exit, and the indexes below rely on that order.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8(c.show));
    EXPECT_EQ(actions[1]->text(), QString::fromUtf8(c.exit));
    EXPECT_TRUE(actions[0]->isEnabled() && actions[1]->isEnabled());
    EXPECT_EQ(tray->icon()->toolTip(), QStringLiteral("Zorvilane"));
    EXPECT_EQ(tray->icon()->contextMenu(), tray->menu());
  }
  // Codes of other lengths, or near misses, fall back to English.
  for (const char* code : {"", "zh-TW", "zh_hant", "ZH", "jp", "zh-Hans"}) {
    // Every code listed, the empty one included, gets the English texts.
    EXPECT_EQ(tray_menu_texts(code).show, "Show Zorvilane") << code;
  }
}

TEST(Tray, ShowAndLeftClickRequestTheWindowOtherClicksDoNothing) {
  TrayRecorder r;
  auto tray = r.make(Language::English);
  tray->show_action()->trigger();
  EXPECT_EQ(r.show_requests(), 1u);
  // Emitting `activated` directly stands in for a click on the icon; only `Trigger` (a left click)
  // posts a `ShowWindow`.
  Q_EMIT tray->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(r.show_requests(), 2u);
  Q_EMIT tray->icon()->activated(QSystemTrayIcon::Context);
  Q_EMIT tray->icon()->activated(QSystemTrayIcon::MiddleClick);
  // `Context` and `MiddleClick` posted nothing, so the count stays at the two show requests.
  EXPECT_EQ(r.posted.size(), 2u);
  EXPECT_EQ(r.exits, 0);
  tray->exit_action()->trigger();
  EXPECT_EQ(r.exits, 1);
  EXPECT_EQ(r.posted.size(), 2u);  // Exit does not go through the messages
}

TEST(Tray, ShowRequestBringsAHiddenWindowBack) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home");
  rt->window()->set_tray_available(true);
  rt->start(/*hidden=*/true);
  TrayIcon tray(Language::English, make_app_icon(Qt::blue), [&rt](Message m) { rt->post(std::move(m)); },
                [] {});
  EXPECT_FALSE(rt->window()->isVisible());
  // The posted `ShowWindow` reaches the window only once `drain()` handles it.
  Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
  rt->drain();
  EXPECT_TRUE(rt->window()->isVisible());
}

TEST(Tray, WithoutANotificationAreaSetUpFailsAndAClosedWindowMinimises) {
  // The test relies on the offscreen platform, which the test main selects unless
  // `QT_QPA_PLATFORM` is already set.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home");
  testing::internal::CaptureStderr();
  auto tray = set_up_tray(Language::English, make_app_icon(Qt::blue),
                          [&rt](Message m) { rt->post(std::move(m)); }, [] {});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tray, nullptr);
  // The failure is reported as exactly one line on stderr, which is compared in full.
  EXPECT_EQ(err, "[tray] 初始化失败: no system tray is available\n");

  MainWindow* w = rt->window();
  // With no tray the window cannot hide on close, so closing it minimises it and it stays visible.
  w->set_tray_available(tray != nullptr);
  rt->start(/*hidden=*/false);
  ASSERT_TRUE(w->isVisible());
  w->close();
  rt->drain();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMinimized());
}

TEST(AppIcon, EverySizeIsDrawnInThePrimaryColour) {
  QColor primary = ThemeColors::for_theme(false)[ThemeColors::PRIMARY];
  QIcon icon = make_app_icon(primary);
  ASSERT_FALSE(icon.isNull());
  for (int px : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(px);
    QImage image = icon.pixmap(px, px).toImage();
    ASSERT_EQ(image.size(), QSize(px, px));
    // Corners stay transparent; the used part of the ring (left of centre) is the primary colour.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // At mid-height, a sixth of the width from the left lies on the ring; at 48 px that is (8,
    // 24), while the centre (24, 24) is the transparent hub.
    QColor ring = image.pixelColor(px / 6, px / 2);
    EXPECT_EQ(ring.rgb(), primary.rgb()) << ring.name().toStdString();
    EXPECT_EQ(image.pixelColor(px / 2, px / 2).alpha(), 0);  // the hub
    // Writes the 256-px image into the current working folder.
    if (px == 256) image.save(QDir::current().filePath(QStringLiteral("app_icon_256.png")));
  }
}

TEST(Tray, ExitTellsTheSchedulerToStopBeforeTheLoopEnds) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home");
  ASSERT_FALSE(rt->state().scheduler_stop->load());
  // `exit_now` sets `scheduler_stop` before anything else, so the flag can be checked even without
  // a running event loop.
  rt->exit_now();  // no event loop runs here, so only the stop is seen
  EXPECT_TRUE(rt->state().scheduler_stop->load());
}
