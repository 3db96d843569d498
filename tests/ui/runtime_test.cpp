/*
 * Exercises the runtime end to end and two of its UI parts: a posted Refresh, once drained, fills
 * the status bar with the scan total; status_main_text picks its text from the progress, cached
 * and elapsed fields of AppState; and, off Windows, SingleInstance coordinates through a lock file
 * and a local socket in a given folder. A second instance finds the first Running, and hand_over
 * reaches the first's on_show callback. A lock path that cannot serve as a lock gives Unprotected.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#ifndef _WIN32
#include <QLocalSocket>
#endif
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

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
  // Refresh has no effect until drain runs the queue, so the scan tree and status text are only
  // checked after it.
  rt->drain();
  ASSERT_TRUE(rt->state().scan_tree);
  auto* status = rt->window()->findChild<QWidget*>(QStringLiteral("status_bar"));
  ASSERT_NE(status, nullptr);
  // The generated tree: 55,626,956,800 bytes in 50,550 files.
  bool found = false;
  for (auto* label : status->findChildren<QLabel*>()) {
    // The total uses 1024-based units: 55,626,956,800 / 1,073,741,824 is about 51.807, shown as
    // 51.81 GB.
    if (label->text() == QStringLiteral("Total:  51.81 GB  |  50,550 files")) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(StatusBar, MainTextVariants) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  EXPECT_EQ(status_main_text(s).text, "Select a directory and click Scan");

  auto tree = std::make_shared<DirNode>("/h");
  // 1,610,612,736 is 1.5 × 2^30, hence "1.50 GB"; 2.346 seconds rounds to "2.35s".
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
  // Progress text replaces the whole line, cached note and totals included.
  s.progress_text = "Scanning...";
  EXPECT_EQ(status_main_text(s).text, "Scanning...");
}

// On Windows the instance is the platform layer's mutex and event (platform_windows_test).
#ifndef _WIN32
TEST(SingleInstance, SecondStartHandsOverAndOnlyShowIsUnderstood) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  ASSERT_EQ(first.acquire(), SingleInstance::Start::Acquired);
  int shows = 0;
  first.on_show([&] { ++shows; });

  SingleInstance second(dir.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Start::Running);
  EXPECT_TRUE(second.hand_over());
  EXPECT_TRUE(process_until([&] { return shows == 1; }));

  QLocalSocket other;
  other.connectToServer(dir.path() + QStringLiteral("/zorvilane.sock"));
  ASSERT_TRUE(other.waitForConnected(2000));
  // An unknown request must not count as a show; the 200 ms wait with a never-true condition gives
  // it time to arrive.
  other.write("quit");
  other.waitForBytesWritten(2000);
  process_until([] { return false; }, 200);
  EXPECT_EQ(shows, 1);
}

// Only a live instance's lock hands over: a lock that cannot be made is no other instance.
TEST(SingleInstance, ALockThatCannotBeMadeIsNoOtherInstance) {
  struct Case {
    const char* name;
    std::function<void(const QString& lock)> make;
  };
  const Case cases[] = {
      {"a folder at the lock path", [](const QString& lock) { ASSERT_TRUE(QDir().mkpath(lock + "/inside")); }},
      {"a lock file naming no process", [](const QString& lock) {
         QFile f(lock);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("not a lock\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    c.make(dir.path() + QStringLiteral("/zorvilane.lock"));
    SingleInstance instance(dir.path());
    EXPECT_EQ(instance.acquire(), SingleInstance::Start::Unprotected);
    EXPECT_TRUE(instance.unavailable_reason().contains(QStringLiteral("zorvilane.lock")));
  }
}
#endif
