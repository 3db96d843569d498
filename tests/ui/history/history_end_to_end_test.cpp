#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "schedule/scheduler.h"
#include "test_window_support.h"
#include "ui/history/change_details_view.h"
#include "ui/history/change_rows.h"
#include "ui/history/history_tab.h"
#include "ui/history/history_view.h"
#include "ui/history/timeline_chart.h"
#include "ui/main_window.h"
#include "ui/widgets/label_button.h"

namespace {

namespace fs = std::filesystem;

uint64_t unix_now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The real window over a real scheduler thread: a schedule entry for a fixture folder, run
// twice with Scan Now from the Settings dialog, with files changed in between.
class HistoryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("watched/photos/a.jpg", 400ull << 20);  // sparse: no disk used
    t.file("watched/music/song.mp3", 300ull << 20);
    t.file("watched/cache/blob.bin", 500ull << 20);
    t.file("watched/docs/note.txt", 20ull << 20);
    folder = (t.root() / "watched").string();
    ScheduleConfig schedule;
    // Stamped now, so only Scan Now runs it.
    schedule.entries.push_back({7, folder, ScheduleInterval::Hours24, false, unix_now()});
    ASSERT_TRUE(save_schedule(t.dir(".appdata"), schedule).has_value());

    rt = make_runtime(t, t.root().string());
    AppState& s = rt->state_for_tests();
    auto [ctx, crx] = make_channel<ScheduleCommand>(SCHEDULE_CHANNEL_CAPACITY);
    auto [rtx, rrx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
    s.scheduler_tx = ctx;
    s.scheduler_rx = std::move(rrx);
    SchedulerOptions options;
    options.stop = s.scheduler_stop;
    std::thread([config = s.schedule, crx = std::move(crx), rtx = std::move(rtx),
                 options = std::move(options)]() mutable {
      scheduler_worker(std::move(config), std::move(crx), std::move(rtx), std::move(options));
    }).detach();

    rt->start(/*hidden=*/true);
    window()->showNormal();
    window()->resize(1280, 800);
    QApplication::setActiveWindow(window());
    rt->drain();
  }

  void TearDown() override { rt->state_for_tests().stop_background_work(); }

  MainWindow* window() const { return rt->window(); }
  const AppState& state() const { return rt->state(); }
  HistoryTab* tab() const { return static_cast<HistoryTab*>(find("history_tab")); }

  template <class W = QWidget>
  W* find(const char* name) const {
    return window()->findChild<W*>(QString::fromUtf8(name));
  }

  // The shown widget of that name: an overlay rebuilt a moment ago may leave its old one behind.
  QWidget* visible(const char* name) const {
    for (QWidget* w : window()->findChildren<QWidget*>(QString::fromUtf8(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  bool settle(const std::function<bool()>& done, int ms = 20000) {
    return process_until(
        [&] {
          rt->drain();
          return done();
        },
        ms);
  }

  size_t snapshot_count() const {
    return list_snapshots(state().default_snapshot_dir(), snapshot_key_for_path(folder)).size();
  }

  void scan_now_and_wait(size_t snapshots) {
    QPushButton* scan = nullptr;
    ASSERT_TRUE(settle([&] {
      for (auto* b : find("settings_rows")->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Scan Now") && b->isVisible()) scan = b;
      }
      return scan != nullptr;
    }));
    QTest::mouseClick(scan, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return snapshot_count() == snapshots && !state().snapshot_save_rx; }));
  }

  // Two scheduled scans of the watched folder with a change between them: photos grows by
  // 900 MB, cache shrinks by 488 MB; the snapshots are listed newest first.
  void scan_twice_with_a_change() {
    rt->post(Message::OpenSettings{});
    scan_now_and_wait(1);
    uint64_t first = list_snapshots(state().default_snapshot_dir(), snapshot_key_for_path(folder)).at(0).timestamp;
    t.file("watched/photos/b.jpg", 900ull << 20);
    t.file("watched/music/song2.mp3", 100ull << 20);
    fs::remove(t.root() / "watched/cache/blob.bin");
    t.file("watched/cache/small.bin", 12ull << 20);
    // The two snapshots must carry different seconds in their names.
    ASSERT_TRUE(process_until([&] { return unix_now() > first; }, 5000));
    scan_now_and_wait(2);
    QTest::mouseClick(find("settings_close"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !state().settings_open; }));
    QTest::mouseClick(find("toolbar_history"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return state().main_view == MainTab::History && state().snapshots.size() == 2 &&
                                    state().trend_labels.size() == 2; }));
  }

  // Chooses list entry `entry` in the picker of that name.
  void pick(const char* picker, const char* entry) {
    QTest::mouseClick(find(picker), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return visible(entry) != nullptr; }));
    QTest::mouseClick(visible(entry), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return state().picker_open == 0; }));
  }

  // Saves what the window shows when ZORVILANE_SCREENSHOT_DIR names a folder.
  void keep_picture(const char* name) {
    const char* dir = std::getenv("ZORVILANE_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    window()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  TempTree t;
  std::string folder;
  std::unique_ptr<Runtime> rt;
};

}  // namespace

TEST_F(HistoryEndToEnd, TwoScheduledScansCompareRankAndShowDetails) {
  // Between the scans: photos grows most, music grows, cache shrinks, docs is unchanged.
  ASSERT_NO_FATAL_FAILURE(scan_twice_with_a_change());
  EXPECT_EQ(state().timeline_key, snapshot_key_for_path(folder));

  // Choose the older and the newer snapshot through the pickers, then Compare.
  QTest::mouseClick(find("history_older_picker"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return visible("snapshot_entry_1") != nullptr; }));
  QTest::mouseClick(visible("snapshot_entry_1"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().picker_open == 0 && state().snapshot_pick_b == 1u; }));
  QTest::mouseClick(find("history_newer_picker"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return visible("snapshot_entry_0") != nullptr; }));
  QTest::mouseClick(visible("snapshot_entry_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().picker_open == 0 && state().snapshot_pick_a == 0u; }));
  auto* compare = find<QPushButton>("history_compare");
  ASSERT_TRUE(compare->isEnabled());
  QTest::mouseClick(compare, Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().comparison.has_value(); }));
  rt->drain();
  EXPECT_TRUE(find<QPushButton>("history_export")->isEnabled());

  // The ranking: the changed top-level folders, largest growth first, the shrink last.
  ChangeRowsArea* ranking = tab()->history()->ranking();
  ASSERT_NE(ranking->context(), nullptr);
  std::vector<std::string> order;
  for (size_t i = 0; i < ranking->context()->count; ++i) order.push_back(ranking->context()->path(i));
  EXPECT_EQ(order, (std::vector<std::string>{"photos", "music", "cache"}));
  EXPECT_EQ(ranking->context()->row(0).change_text, QStringLiteral("+900.0 MB"));
  EXPECT_EQ(ranking->context()->row(2).change_text, QStringLiteral("-488.0 MB"));
  QTest::qWait(0);
  ranking->viewport()->repaint();
  EXPECT_EQ(ranking->last_painted_rows(), (std::pair<size_t, size_t>{0, 3}));

  // Selecting photos lists its file changes on the right.
  QTest::mouseClick(ranking->viewport(), Qt::LeftButton, {}, QPoint(200, ranking->row_middle(0)));
  ASSERT_TRUE(settle([&] { return state().change_folder == "photos"; }));
  rt->drain();
  ChangeRowsArea* details = tab()->details()->rows();
  ASSERT_NE(details->context(), nullptr);
  ASSERT_EQ(details->context()->count, 1u);
  EXPECT_EQ(details->context()->path(0), "photos\\b.jpg");
  EXPECT_EQ(details->context()->row(0).old_text, QStringLiteral("New"));

  // The chart shows the trend of both snapshots; a hover survives the next render.
  TimelineChart* chart = tab()->history()->chart();
  ASSERT_TRUE(chart->isVisible());
  EXPECT_EQ(chart->points().size(), 2u);
  QTest::mouseMove(chart, QPoint(60, 60));
  ASSERT_TRUE(settle([&] { return chart->hovered().has_value(); }));
  rt->post(Message::Tick{});
  rt->drain();
  EXPECT_TRUE(chart->hovered().has_value());
  keep_picture("history_end_to_end");
}

// The later snapshot chosen as the older and the earlier as the newer: Compare swaps them, the
// pickers show the swap, and the shrink of cache reads as a shrink everywhere.
TEST_F(HistoryEndToEnd, PicksMadeBackwardsAreComparedTheRightWayRound) {
  ASSERT_NO_FATAL_FAILURE(scan_twice_with_a_change());
  ASSERT_NO_FATAL_FAILURE(pick("history_older_picker", "snapshot_entry_0"));
  ASSERT_NO_FATAL_FAILURE(pick("history_newer_picker", "snapshot_entry_1"));
  ASSERT_EQ(state().snapshot_pick_b, 0u);
  ASSERT_EQ(state().snapshot_pick_a, 1u);

  QTest::mouseClick(find<QPushButton>("history_compare"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().comparison.has_value(); }));
  rt->drain();
  EXPECT_EQ(state().snapshot_pick_a, 0u);
  EXPECT_EQ(state().snapshot_pick_b, 1u);
  auto label = [&](const char* name) { return static_cast<LabelButton*>(find(name))->joined_text(); };
  EXPECT_EQ(label("history_newer_picker"), QString::fromStdString(state().trend_labels[0]) + QStringLiteral("▼"));
  EXPECT_EQ(label("history_older_picker"), QString::fromStdString(state().trend_labels[1]) + QStringLiteral("▼"));
  EXPECT_GT(state().comparison->total_delta, 0);

  ChangeRowsArea* ranking = tab()->history()->ranking();
  ASSERT_NE(ranking->context(), nullptr);
  ASSERT_EQ(ranking->context()->count, 3u);
  EXPECT_EQ(ranking->context()->path(0), "photos");
  EXPECT_EQ(ranking->context()->row(0).change_text, QStringLiteral("+900.0 MB"));
  EXPECT_EQ(ranking->context()->path(2), "cache");
  EXPECT_EQ(ranking->context()->row(2).change_text, QStringLiteral("-488.0 MB"));
}
