#include <QLabel>
#ifndef _WIN32
#include <QLocalSocket>
#endif
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/main_window.h"
#include "ui/single_instance.h"
#include "ui/status_bar_view.h"
#include "test_window_support.h"

TEST(Runtime, MessagesUpdateThenOneRenderShowsTheResult) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual", /*test_mode=*/true);
  rt->start(true);
  EXPECT_EQ(rt->window()->windowTitle(), QStringLiteral("Zorvilane v1.0.8"));
  rt->post(Message::Refresh{});
  rt->drain();
  ASSERT_TRUE(rt->state().scan_tree);
  auto* status = rt->window()->findChild<QWidget*>(QStringLiteral("status_bar"));
  ASSERT_NE(status, nullptr);
  // The generated tree: 55,626,956,800 bytes in 50,550 files.
  bool found = false;
  for (auto* label : status->findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("Total:  51.81 GB  |  50,550 files")) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(StatusBar, MainTextVariants) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  EXPECT_EQ(status_main_text(s).text, "Select a directory and click Scan");

  auto tree = std::make_shared<DirNode>("/h");
  tree->total_size = 1'610'612'736;
  tree->file_count = 1234;
  s.scan_tree = tree;
  s.last_scan_secs = 2.346;
  EXPECT_EQ(status_main_text(s).text, "Total:  1.50 GB  |  1,234 files  |  elapsed 2.35s");
  s.last_scan_secs.reset();
  EXPECT_EQ(status_main_text(s).text, "Total:  1.50 GB  |  1,234 files");
  s.showing_cached = true;
  EXPECT_EQ(status_main_text(s).text,
            "Total:  1.50 GB  |  1,234 files  Cached result (click Scan to refresh)");
  s.progress_text = "Scanning...";
  EXPECT_EQ(status_main_text(s).text, "Scanning...");
}

// On Windows the instance is the platform layer's mutex and event (platform_windows_test).
#ifndef _WIN32
TEST(SingleInstance, SecondStartHandsOverAndOnlyShowIsUnderstood) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  ASSERT_TRUE(first.acquire());
  int shows = 0;
  first.on_show([&] { ++shows; });

  SingleInstance second(dir.path());
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(second.hand_over());
  EXPECT_TRUE(process_until([&] { return shows == 1; }));

  QLocalSocket other;
  other.connectToServer(dir.path() + QStringLiteral("/zorvilane.sock"));
  ASSERT_TRUE(other.waitForConnected(2000));
  other.write("quit");
  other.waitForBytesWritten(2000);
  process_until([] { return false; }, 200);
  EXPECT_EQ(shows, 1);
}
#endif
