#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/view/history_layout.h"
#include "app/view/shown_path.h"
#include "app/update.h"
#include "snapshot/snapshot_binary.h"
#include "utils/atomic_file.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "test_window_support.h"
#include "ui/history/change_details_view.h"
#include "ui/history/change_rows.h"
#include "ui/history/history_tab.h"
#include "ui/history/history_view.h"
#include "ui/history/timeline_chart.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/qt_text.h"

namespace {

// The History tab drawn from a hand-made state, offscreen.
class HistoryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.main_view = MainTab::History;
    s.window_size = {1280, 800};
    tab = std::make_unique<HistoryTab>(rec.fn());
    tab->resize(1280, 700);
    tab->show();
  }

  void render(bool light = false) {
    tab->render(s, ThemeColors::for_theme(light));
    QCoreApplication::processEvents();
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return tab->findChild<W*>(QString::fromUtf8(name));
  }

  // Two snapshots, their trend, and a comparison with top-level and nested changes.
  void load_comparison() {
    s.snapshot_keys = {"_data"};
    s.timeline_key = "_data";
    s.snapshots = {{2000, "/x/_data_2000_1D00.snap"}, {1000, "/x/_data_1000_0D50.snap"}};
    s.trend_labels = {"new label", "old label"};
    s.trend_sizes = {1 << 30, 1 << 29};
    s.snapshot_pick_a = 0;
    s.snapshot_pick_b = 1;
    DailySnapshot a, b;
    a.timestamp = 2000;
    a.total_size = 1 << 30;
    b.timestamp = 1000;
    b.total_size = 1 << 29;
    s.snapshot_a = a;
    s.snapshot_b = b;
    SnapshotComparison c;
    auto dir = [](std::string path, int64_t delta) {
      DirChange d = change_row(path, last_path_component(path), delta);
      d.new_size = static_cast<uint64_t>(std::max<int64_t>(delta, 0));
      return d;
    };
    c.dir_changes = {dir("grow", 4096), dir("shrink", -8192), dir("grow\\inner", 1024), dir("flat", 0)};
    FileChange f;
    f.dir_path = kept_path("grow");
    f.name = "<b>bold</b>.txt";
    f.new_size = 3072;
    f.delta = 3072;
    c.file_changes = {f};
    c.total_delta = 1 << 29;
    c.total_delta_pct = 100.0;
    s.comparison = std::move(c);
  }

  TempTree t;
  AppState s = make_test_state(t, t.root().string());
  Recorder rec;
  std::unique_ptr<HistoryTab> tab;
};

}  // namespace

TEST_F(HistoryViewTest, CompareNeedsBothPicksAndExportAComparisonWithNoExportRunning) {
  s.snapshots = {{1000, "/x/k_1000.snap"}};
  s.snapshot_pick_a = 0;
  render();
  auto* compare = find<QPushButton>("history_compare");
  auto* exporter = find<QPushButton>("history_export");
  EXPECT_FALSE(compare->isEnabled()) << "one pick is not enough";
  EXPECT_FALSE(exporter->isEnabled()) << "nothing to export";
  EXPECT_EQ(find<QLabel>("history_summary_hint")->text(), QStringLiteral("Select two snapshots and click Compare"));
  EXPECT_EQ(static_cast<LabelButton*>(find("history_older_picker"))->joined_text(), QStringLiteral("— none —▼"));

  load_comparison();
  render();
  EXPECT_TRUE(compare->isEnabled());
  EXPECT_TRUE(exporter->isEnabled());
  EXPECT_EQ(exporter->text(), QStringLiteral("Export"));
  EXPECT_EQ(static_cast<LabelButton*>(find("history_newer_picker"))->joined_text(), QStringLiteral("new label▼"));

  auto [tx, rx] = make_channel<ExportResult>();
  s.export_rx = std::move(rx);
  render();
  EXPECT_FALSE(exporter->isEnabled()) << "an export runs";
  EXPECT_EQ(exporter->text(), QStringLiteral("Exporting…"));

  QTest::mouseClick(compare, Qt::LeftButton);
  EXPECT_EQ(rec.of<Message::CompareSnapshots>().size(), 1u);
}

// The trend of a root arrives after its list: until then the pickers name no snapshot of the
// root shown before, and a save pairs no snapshot with another's size.
TEST_F(HistoryViewTest, PickersShowNoneUntilTheTrendOfTheChosenRootArrives) {
  auto save = [&](const std::string& root, uint64_t timestamp, uint64_t size) {
    DailySnapshot snapshot;
    snapshot.drive = snapshot_key_for_path(root);
    snapshot.timestamp = timestamp;
    snapshot.total_size = size;
    std::filesystem::create_directories(s.snapshot_dir);
    ASSERT_TRUE(write_file_replacing(s.snapshot_dir / path_from_utf8(snapshot_file_name(snapshot)),
                                     write_snapshot_binary(snapshot)));
  };
  const std::string one = t.dir("one").string();
  const std::string two = t.dir("two").string();
  save(one, 1'700'000'000, 1ull << 30);
  save(one, 1'700'086'400, 2ull << 30);
  save(two, 1'600'000'000, 5ull << 30);
  save(two, 1'600'086'400, 6ull << 30);
  auto picker = [&](const char* name) { return static_cast<LabelButton*>(find(name))->joined_text(); };
  auto settle_trend = [&] {
    for (int i = 0; i < 2000 && s.trend_rx; ++i) {
      update(s, Message::Tick{});
      QTest::qWait(1);
    }
    ASSERT_FALSE(s.trend_rx);
    render();
  };

  update(s, Message::SelectSnapshotKey{snapshot_file_key(snapshot_key_for_path(one))});
  settle_trend();
  EXPECT_TRUE(picker("history_newer_picker").contains(QStringLiteral("2.00 GB"))) << picker("history_newer_picker").toStdString();

  update(s, Message::SelectSnapshotKey{snapshot_file_key(snapshot_key_for_path(two))});
  render();
  EXPECT_EQ(picker("history_newer_picker"), QStringLiteral("— none —▼"));
  EXPECT_EQ(picker("history_older_picker"), QStringLiteral("— none —▼"));
  EXPECT_TRUE(history_trend_points(s.snapshots, s.trend_sizes).empty());
  settle_trend();
  EXPECT_TRUE(picker("history_newer_picker").contains(QStringLiteral("6.00 GB")));
  EXPECT_TRUE(picker("history_older_picker").contains(QStringLiteral("5.00 GB")));

  // A save of the shown root: the new snapshot waits for its size, the others keep theirs.
  save(two, 1'600'172'800, 7ull << 30);
  s.refresh_snapshot_list();
  ASSERT_EQ(s.snapshots.size(), 3u);
  EXPECT_EQ(s.trend_sizes, (std::vector<uint64_t>{0, 6ull << 30, 5ull << 30}));
  render();
  EXPECT_EQ(picker("history_newer_picker"), QStringLiteral("— none —▼"));
  EXPECT_TRUE(picker("history_older_picker").contains(QStringLiteral("5.00 GB")));
}

TEST_F(HistoryViewTest, AFailedCompareShowsWhyInPlaceOfTheHint) {
  s.snapshots = {{2000, "/x/_data_2000_1D00.snap"}, {1000, "/x/_data_1000_0D50.snap"}};
  s.snapshot_pick_a = 0;
  s.snapshot_pick_b = 1;
  s.comparison_error = "Comparison failed: /x/_data_2000_1D00.snap: snapshot data ended early";
  render();
  auto* hint = find<QLabel>("history_summary_hint");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), QStringLiteral("Comparison failed: /x/_data_2000_1D00.snap: snapshot data ended early"));
  EXPECT_TRUE(hint->styleSheet().contains(ThemeColors::for_theme(false)[ThemeColors::DANGER].name(QColor::HexArgb)));

  // A new Compare runs: its progress replaces the old failure.
  auto [tx, rx] = make_channel<ComparisonReply>();
  s.comparison_rx = std::move(rx);
  s.comparison_error.reset();
  render();
  EXPECT_EQ(hint->text(), QStringLiteral("Computing…"));
}

TEST_F(HistoryViewTest, RootListKeepsTwoKeysThatShowTheSameText) {
  s.snapshot_keys = {"C", "c", "_srv"};
  s.timeline_key = "c";
  render();
  auto* list = find<QComboBox>("history_root_list");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), list->itemText(1));
  EXPECT_EQ(list->currentIndex(), 1) << "the chosen key, not the first one shown alike";
  for (int i : {0, 1, 2}) Q_EMIT list->activated(i);
  auto sent = rec.of<Message::SelectSnapshotKey>();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].key, "C");
  EXPECT_EQ(sent[1].key, "c");
  EXPECT_EQ(sent[2].key, "_srv");
  EXPECT_EQ(find<QLabel>("history_point_count")->text(), QStringLiteral("0 points"));

  // A chosen root with no snapshot file is shown without an item, as this system's path. A
  // Windows key that no known folder explains is shown as it is: it cannot be read back.
#ifdef _WIN32
  s.timeline_key = "d_gone";
  const QString gone = QStringLiteral("d_gone");
#else
  s.timeline_key = "_gone";
  const QString gone = QStringLiteral("/gone");
#endif
  render();
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(list->placeholderText(), qs_path(gone.toStdString())) << "each name of the path isolated";
}

TEST_F(HistoryViewTest, RankingSelectsAFolderAndTheDetailsListItsChanges) {
  load_comparison();
  render();
  ChangeRowsArea* ranking = tab->history()->ranking();
  ASSERT_NE(ranking->context(), nullptr);
  ASSERT_EQ(ranking->context()->count, 2u) << "only changed top-level folders";
  EXPECT_EQ(ranking->context()->row(0).rank, QStringLiteral("1. ↗"));
  EXPECT_EQ(ranking->context()->row(1).rank, QStringLiteral("2. ↘"));
  EXPECT_EQ(ranking->context()->row(1).change_text, QStringLiteral("-8 KB"));
  EXPECT_EQ(find<QLabel>("history_trend_title")->text(), QStringLiteral("Usage Trend (2 points)"));
  EXPECT_EQ(find("change_detail_hint")->isVisible(), true);

  QTest::mouseClick(ranking->viewport(), Qt::LeftButton, {}, QPoint(100, ranking->row_middle(0)));
  auto chosen = rec.of<Message::SelectChangeFolder>();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].path, "grow");

  s.change_folder = "grow";
  s.selected_change_row = ChangeRowKey{false, "grow\\<b>bold</b>.txt"};
  render();
  EXPECT_TRUE(ranking->context()->row(0).selected);
  ChangeRowsArea* rows = tab->details()->rows();
  ASSERT_NE(rows->context(), nullptr);
  ASSERT_EQ(rows->context()->count, 2u);
  EXPECT_EQ(rows->context()->path(0), "grow\\<b>bold</b>.txt") << "3 KB before 1 KB";
  EXPECT_TRUE(rows->context()->row(0).selected);
  EXPECT_EQ(rows->context()->row(0).old_text, QStringLiteral("New"));
  EXPECT_EQ(rows->context()->row(0).percent_text, QString());
  EXPECT_FALSE(find("change_details_up")->isEnabled()) << "a top-level folder";
  // The analysis header names the selected row, as plain text.
  EXPECT_EQ(static_cast<LabelButton*>(find("change_analyze_button"))->joined_text(),
            QStringLiteral("✦AI Analysis  ") + isolated(QStringLiteral("<b>bold</b>.txt")) + QStringLiteral(" (0 B -> 3 KB)"));

  // Every click on a row reports it: the state tells a double click from two clicks.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(100, rows->row_middle(1)));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(100, rows->row_middle(1)));
  auto clicks = rec.of<Message::ChangeRowClicked>();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].row, (ChangeRowKey{true, "grow\\inner"}));

  s.change_folder = "grow\\inner";
  render();
  EXPECT_TRUE(find("change_details_up")->isEnabled());
  EXPECT_EQ(rows->context()->count, 0u) << "no changed children: only the header";
}

// A folder 100,000 levels below the compared root: the path line holds a bounded head and tail
// of its path, from the root to the folder's own name, and draws a part of it.
TEST_F(HistoryViewTest, TheDetailsPathLineOfADeepFolderHoldsABoundedHeadAndTail) {
  load_comparison();
  std::string folder = "grow";
  for (int i = 0; i < 100'000; ++i) folder += "\\cc";
  folder += "\\end";
  s.change_folder = folder;
  render();
  auto* link = find<QPushButton>("change_details_path");
  ASSERT_NE(link, nullptr);
  QString shown = link->text();
  EXPECT_LE(static_cast<size_t>(shown.size()), 2 * SHOWN_END_CHARS + 3);
  EXPECT_TRUE(shown.contains(qs(CUT_MARK)));
  EXPECT_TRUE(shown.endsWith(isolated(QStringLiteral("end"))));
  EXPECT_TRUE(shown.contains(isolated(QStringLiteral("grow"))));
  QImage image(link->size(), QImage::Format_ARGB32_Premultiplied);
  link->render(&image);
  EXPECT_FALSE(link->toolTip().isEmpty()) << "the line is cut to its width, and its tip holds the text";
}

namespace {

Instant fixed_now() { return Instant{} + std::chrono::hours(1); }

// Writes a snapshot of `root` with `tree`, as the save worker names and writes it.
void write_tree_snapshot(const std::filesystem::path& dir, const std::string& root, uint64_t timestamp,
                         std::vector<SnapDir> tree) {
  DailySnapshot snapshot;
  snapshot.drive = snapshot_key_for_path(root);
  snapshot.timestamp = timestamp;
  for (const SnapDir& d : tree) snapshot.total_size += d.size;
  snapshot.tree = std::move(tree);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_file_replacing(dir / path_from_utf8(snapshot_file_name(snapshot)),
                                   write_snapshot_binary(snapshot)).has_value());
}

}  // namespace

// A file row and a folder row of one path text: the file is selected alone, described by its
// own sizes, and a double click on it opens nothing.
TEST_F(HistoryViewTest, AFileRowIsNeverTakenForAFolderOfItsPath) {
  struct Case {
    std::string_view name;
    std::vector<SnapDir> older, newer;
    std::string file_name;
    uint64_t old_size, new_size;  // of the file
  };
  std::vector<Case> cases = {
      {"a folder replaced by a file of its name",
       {{"X", 3000, 1, {{"f", 3000, 1, {}, {{"inner.bin", 3000, 1}}}}, {}}},
       {{"X", 1200, 2, {}, {{"f", 1200, 2}}}},
       "f", 0, 1200},
  };
#ifndef _WIN32
  // A Linux name may hold "\": the file "a\b" lies beside the folder a, which holds b.
  cases.push_back({"a file named a\\b beside the folder a\\b",
                   {{"X", 5000, 1, {{"a", 5000, 1, {{"b", 5000, 1, {}, {}}}, {}}}, {}}},
                   {{"X", 7700, 2, {{"a", 7000, 2, {{"b", 7000, 2, {}, {}}}, {}}}, {{"a\\b", 700, 2}}}},
                   "a\\b", 0, 700});
#endif
  s.clock.now = &fixed_now;  // two clicks are always a double click
  const std::string data = t.dir("data").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_test_tree(s.snapshot_dir);
    write_tree_snapshot(s.snapshot_dir, data, 1'700'000'000, c.older);
    write_tree_snapshot(s.snapshot_dir, data, 1'700'000'100, c.newer);
    update(s, Message::ShowHistory{});
    update(s, Message::CompareSnapshots{});
    tick_until(s, [&] { return !s.comparison_rx; });
    ASSERT_TRUE(s.comparison);
    update(s, Message::SelectChangeFolder{"X"});
    render();

    ChangeRowsArea* rows = tab->details()->rows();
    ASSERT_NE(rows->context(), nullptr);
    std::optional<size_t> file_row;
    for (size_t i = 0; i < rows->context()->count; ++i) {
      if (!rows->context()->row(i).is_dir) file_row = i;
    }
    ASSERT_TRUE(file_row);
    ASSERT_GE(rows->context()->count, 2u) << "a folder row beside the file row";
    auto click_file = [&] {
      rec.messages.clear();
      QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(100, rows->row_middle(*file_row)));
      for (Message::ChangeRowClicked m : rec.of<Message::ChangeRowClicked>()) update(s, m);
      render();
    };
    auto expect_file_alone_selected = [&] {
      for (size_t i = 0; i < rows->context()->count; ++i) {
        EXPECT_EQ(rows->context()->row(i).selected, i == *file_row) << "row " << i;
      }
      EXPECT_EQ(static_cast<LabelButton*>(find("change_analyze_button"))->joined_text(),
                QStringLiteral("✦AI Analysis") +
                    QString::fromStdString(fmt::format("  {} ({} -> {})", isolate_name(c.file_name),
                                                       format_size(c.old_size), format_size(c.new_size))));
    };
    click_file();
    expect_file_alone_selected();
    click_file();  // the second click of a double click
    EXPECT_EQ(s.change_folder, "X") << "a file row opens nothing";
    EXPECT_EQ(s.comparison_path, "X");
    expect_file_alone_selected();
    update(s, Message::ChangeGoUp{});
  }
}

TEST_F(HistoryViewTest, PathLinkOpensOnlyAnExistingPlainFolder) {
  load_comparison();
  t.dir("root/sub");
  // The fixture's root ("/" or its drive) and its folder below it, in the comparison's
  // "\"-joined form.
  s.timeline_key = snapshot_key_for_path(t.root().root_path().string());
  std::string below;
  for (const auto& part : (t.root() / "root").relative_path()) below += part.string() + "\\";
  s.set_change_folder(below + "sub");
  render();
  auto* link = static_cast<PathLink*>(find("change_details_path"));
  std::string shown = (t.root() / "root" / "sub").string();
  // Each name of the path is isolated.
  EXPECT_EQ(QString(link->text()).remove(QChar(0x2068)).remove(QChar(0x2069)), QString::fromStdString(shown));
  const QString sep(QChar(std::filesystem::path::preferred_separator));
  EXPECT_TRUE(link->text().endsWith(sep + isolated(QStringLiteral("root")) + sep + isolated(QStringLiteral("sub"))));
  ASSERT_TRUE(link->isEnabled());
  QTest::mouseClick(link, Qt::LeftButton);
  auto opened = rec.of<Message::OpenFile>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path, shown);

  for (std::string folder : {below + "missing", below + "..\\root\\sub", below + "sub\\."}) {
    SCOPED_TRACE(folder);
    s.set_change_folder(folder);
    render();
    EXPECT_FALSE(link->isEnabled());
  }
}

// A Windows key loses case and turns "\\" and "_" alike: a scheduled folder with "_" in its
// name is listed and linked by its own path, and a key that no known folder explains is shown
// as it is, with no link.
TEST_F(HistoryViewTest, AScheduledRootIsShownAndOpenedByItsOwnPath) {
  t.dir("My_Stuff/sub");
  const std::string root = display_path(t.root() / "My_Stuff");
  const std::string key = snapshot_file_key(snapshot_key_for_path(root));  // as its files are named
  s.schedule.entries.push_back({1, root, ScheduleInterval::Hour1, false, std::nullopt});
  s.snapshot_keys = {key};
  s.timeline_key = key;
  s.comparison = SnapshotComparison{};
  s.set_change_folder("sub");
  render();
  auto* list = find<QComboBox>("history_root_list");
  auto* link = static_cast<PathLink*>(find("change_details_path"));
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), qs_path(root));
  const std::string sub = display_path(t.root() / "My_Stuff" / "sub");
  EXPECT_EQ(link->text(), qs_path(sub));
  ASSERT_TRUE(link->isEnabled());
  QTest::mouseClick(link, Qt::LeftButton);
  auto opened = rec.of<Message::OpenFile>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path, sub);

#ifdef _WIN32
  s.schedule.entries.clear();
  s.set_change_folder("sub");
  render();
  EXPECT_EQ(list->itemText(0), qs_path(key)) << "no path is guessed from a key";
  EXPECT_EQ(link->text(), qs_path(key + "\\sub"));
  EXPECT_FALSE(link->isEnabled());
#endif
}

TEST_F(HistoryViewTest, PathLinkFollowsTheAnswerAskedWhenTheFolderWasSet) {
  load_comparison();
  t.dir("root/sub");
  s.timeline_key = snapshot_key_for_path(t.root().root_path().string());
  std::string below;
  for (const auto& part : (t.root() / "root").relative_path()) below += part.string() + "\\";
  update(s, Message::OpenChangeFolder{below + "sub"});
  render();
  auto* link = static_cast<PathLink*>(find("change_details_path"));
  ASSERT_TRUE(link->isEnabled());

  // Drawing never asks the disk: the folder is gone, yet the line drawn again in both themes
  // keeps the answer; the click is checked again where it is handled.
  std::filesystem::remove(t.root() / "root" / "sub");
  render(true);
  render(false);
  EXPECT_TRUE(link->isEnabled());

  // Setting the folder again asks again.
  update(s, Message::ChangeGoUp{});
  update(s, Message::OpenChangeFolder{below + "sub"});
  render();
  EXPECT_FALSE(link->isEnabled());
}

TEST_F(HistoryViewTest, ChartHoverSurvivesARenderWithTheSamePoints) {
  load_comparison();
  render();
  TimelineChart* chart = tab->history()->chart();
  ASSERT_TRUE(chart->isVisible());
  ASSERT_EQ(chart->points().size(), 2u);
  QTest::mouseMove(chart, QPoint(chart->width() - 30, 60));
  ASSERT_TRUE(chart->hovered().has_value());
  EXPECT_EQ(chart->hovered()->timestamp, 2000u);
  EXPECT_EQ(chart->cursor().shape(), Qt::PointingHandCursor);
  render(true);  // a re-render, in the other theme
  EXPECT_TRUE(chart->hovered().has_value());
  s.trend_sizes = {1 << 30, 1 << 28};
  render();
  EXPECT_FALSE(chart->hovered().has_value()) << "new points drop the hover";

  // Fewer than two known sizes leave the trend out.
  s.trend_sizes = {1 << 30, 0};
  render();
  EXPECT_FALSE(find("history_trend_title")->isVisible());
}

// The answer takes the place of "Analyzing…" whole, as the window shows it (its backing store,
// which keeps whatever no widget paints over): around the answer's text the panel holds its own
// colour only, with nothing of the old text and no other background, in both themes.
TEST_F(HistoryViewTest, AnAnswerLeavesNothingOfAnalyzingOnScreen) {
  load_comparison();
  s.change_folder = "grow";
  s.comparison_path = "grow";
  auto shown = [&](const char* name) -> QWidget* {
    for (QWidget* w : tab->findChildren<QWidget*>(QString::fromUtf8(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  };
  for (bool light : {true, false}) {
    SCOPED_TRACE(light ? "light" : "dark");
    s.comparison_analysis_cache.clear();
    s.comparison_analysis = AnalysisState{AnalysisState::Loading{}};
    render(light);
    tab->repaint();
    ASSERT_NE(shown("change_analyzing"), nullptr);

    s.comparison_analysis_cache["grow"] = ServerResponse{"OK\nSafe.", "m"};
    s.comparison_analysis = AnalysisState{AnalysisState::Done{}};
    render(light);
    tab->repaint();
    QWidget* panel = shown("change_analysis_panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(shown("change_analyzing"), nullptr);

    QImage screen = tab->screen()->grabWindow(tab->winId()).toImage();
    ASSERT_EQ(screen.size(), tab->size()) << "one pixel per point";
    // The answer's scrolled area; the panel's top padding shows its colour over the window.
    QWidget* area = static_cast<QAbstractScrollArea*>(shown("change_analysis_scroll"))->viewport();
    QRect inner(area->mapTo(tab.get(), QPoint(0, 0)), area->size());
    QRgb tint = screen.pixel(inner.center().x(), panel->mapTo(tab.get(), QPoint(0, 3)).y());
    std::vector<QRect> text;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      int width = label->fontMetrics().horizontalAdvance(label->text()) + 4;
      text.emplace_back(label->mapTo(tab.get(), QPoint(-2, 0)), QSize(width, label->height()));
    }
    ASSERT_EQ(text.size(), 2u) << "one label a line";
    int foreign = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
      for (int x = inner.left(); x <= inner.right(); ++x) {
        bool in_text = std::ranges::any_of(text, [&](const QRect& r) { return r.contains(x, y); });
        if (!in_text && screen.pixel(x, y) != tint) ++foreign;
      }
    }
    EXPECT_EQ(foreign, 0) << "pixels of neither the panel nor the answer in " << inner.width() << "×"
                          << inner.height();
  }
}

TEST_F(HistoryViewTest, PicturesInBothThemesAndJapanese) {
  const char* dir = std::getenv("ZORVILANE_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "set ZORVILANE_SCREENSHOT_DIR to keep the pictures";
  load_comparison();
  s.change_folder = "grow";
  for (auto [light, language, name] : {std::tuple{false, Language::English, "dark_en"},
                                       std::tuple{true, Language::English, "light_en"},
                                       std::tuple{false, Language::Japanese, "dark_ja"}}) {
    s.language = language;
    render(light);
    tab->grab().save(QString::fromUtf8(dir) + "/history_" + name + ".png");
  }
}
