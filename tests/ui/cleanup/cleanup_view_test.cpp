// The C: Clean tab: what it shows for each state, the messages its controls send, and the
// whole clean in the real window on a fixture of the advisor's Windows layout.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "test_window_support.h"
#include "ui/cleanup/cleanup_candidates.h"
#include "ui/cleanup/cleanup_details.h"
#include "ui/cleanup/cleanup_view.h"
#include "ui/main_window.h"
#include "ui/widgets/label_button.h"

namespace {

namespace fs = std::filesystem;
// One mebibyte in bytes. The sizes below are built from it, so 703 * MIB is what the confirmation
// shows as "703.0 MB".
constexpr uint64_t MIB = 1'048'576;
using Cat = CleanupCategory;

// Takes the displayed name from the path's last part, so "/t/a" is listed as "a". The path is
// moved into the item only after the name has been read from it.
CleanupItem candidate(fs::path path, Cat category, uint64_t size, bool is_dir = false) {
  CleanupItem c;
  c.name = path.filename().string();
  c.path = std::move(path);
  c.category = category;
  c.size = size;
  c.is_dir = is_dir;
  return c;
}

// Builds a CleanupView whose controls report to the Recorder instead of a real update loop. The
// view is sized and shown so that its widgets get real geometry for clicks and width checks.
class CleanupViewTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (t, state, rec, view), so the TempTree already exists
  // when its root is given to make_test_state.
  CleanupViewTest() : state(make_test_state(t, t.root().string())) {
    view = std::make_unique<CleanupView>(rec.fn());
    view->resize(1400, 700);
    view->show();
  }

  // Draws the view from the fixture's state, in the theme that state.light_theme picks. Call it
  // after every edit to state.
  void render() {
    state.advisor_version += 1;  // every change the handlers make bumps it
    view->render(state, ThemeColors::for_theme(state.light_theme));
    // Replaced widgets go with deleteLater; the lookups below must not find them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Handles what the render queued, such as layout requests, so later width and visibility
    // checks see the new layout.
    QCoreApplication::processEvents();
  }

  // Searches all descendants of the view by object name. It returns nullptr when no widget has
  // that name or the widget is not a W.
  template <class W = QWidget>
  W* child(const char* name) const {
    return view->findChild<W*>(QString::fromUtf8(name));
  }
  // Returns an empty string for a missing label, so a missing widget fails the comparison instead
  // of crashing the test.
  QString label_text(const char* name) const {
    auto* l = child<QLabel>(name);
    return l != nullptr ? l->text() : QString();
  }
  // Returns the vertical middle of a list row in viewport coordinates. For row 2 that is y = 2.5 ×
  // CLEANUP_ROW_HEIGHT. In these tests x = 10 lands on the check box and x = 300 lands on the row
  // body.
  QPoint row_point(int row, int x) const { return QPoint(x, CLEANUP_ROW_HEIGHT * row + CLEANUP_ROW_HEIGHT / 2); }

  TempTree t;
  AppState state;
  Recorder rec;
  std::unique_ptr<CleanupView> view;
};

// Walks one view through scanning, cleaning, a finished result, a selection and an empty list.
// Each step changes only the fields that step needs.
TEST_F(CleanupViewTest, StatusElementActionsAndMiddleAreaFollowTheState) {
  state.advisor_scanning = true;
  render();
  EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("Scanning…"));
  EXPECT_EQ(label_text("cleanup_middle_text"), QStringLiteral("Scanning, please wait…"));
  EXPECT_FALSE(child("cleanup_rescan")->isEnabled());
  EXPECT_FALSE(child("cleanup_clean_now")->isEnabled());
  EXPECT_FALSE(child<QComboBox>("cleanup_threshold")->isVisibleTo(view.get()));
  // With no candidates yet, every category total is zero. The scanning flag lets the categories
  // show a placeholder instead of the zeros.
  EXPECT_EQ(view->categories()->context().totals[0], CategoryTotal{});
  EXPECT_TRUE(view->categories()->context().scanning) << "empty categories show … while scanning";

  // A clean of four, after the first: 1/4, 25 %, a 75-px bar.
  state.advisor_scanning = false;
  state.advisor_items = {candidate("/t/a", Cat::SystemTemp, 10), candidate("/t/b", Cat::SystemTemp, 10)};
  state.cleaning = true;
  // One of four items done gives the "1/4 (25%)" in the status line.
  state.clean_progress = std::pair<uint64_t, uint64_t>{1, 4};
  render();
  EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("Cleaning… 1/4 (25%)"));
  EXPECT_EQ(label_text("cleanup_middle_text"), QStringLiteral("Cleaning 1/4…"));
  auto* bar = child("cleanup_progress_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->width(), 300);
  EXPECT_FALSE(child("cleanup_rescan")->isEnabled());

  // A result whose failures are the shown category's only candidates: the error lines show.
  state.cleaning = false;
  state.clean_progress.reset();
  // Two items cleaned, one failure and 3 MiB freed. The size goes to its own label as "3.0 MB",
  // apart from the status text.
  state.last_clean_result = CleanResult{2, 1, 3 * MIB, {"locked.tmp: Permission denied (os error 13)"}};
  state.advisor_category = 5;  // App Logs: none left
  render();
  EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("✓  Freed: "));
  EXPECT_EQ(label_text("cleanup_status_size"), QStringLiteral("3.0 MB"));
  EXPECT_EQ(label_text("cleanup_status_done"), QStringLiteral("Done 2 items cleaned"));
  EXPECT_EQ(label_text("cleanup_status_failed"),
            QStringLiteral("⚠  1 items could not be cleaned (files may be in use or lack permissions)"));
  ASSERT_NE(child("cleanup_errors"), nullptr);
  // The error lines sit in labels under cleanup_errors. The test scans them all, so it does not
  // depend on their order or layout.
  bool listed = false;
  for (auto* l : child("cleanup_errors")->findChildren<QLabel*>()) {
    listed |= l->text() == QStringLiteral("locked.tmp: Permission denied (os error 13)");
  }
  EXPECT_TRUE(listed);

  // No result, something selected: the selection summary; Clean Now is enabled.
  state.last_clean_result.reset();
  // Only item 0 (10 bytes) is selected, which gives "1 items" and "10 B". A non-empty selection
  // with no scan or clean running enables Clean Now.
  state.advisor_category = 8;
  state.advisor_selection = {0};
  render();
  EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("1 items selected · freeable: "));
  EXPECT_EQ(label_text("cleanup_status_size"), QStringLiteral("10 B"));
  EXPECT_TRUE(child("cleanup_clean_now")->isEnabled());
  EXPECT_TRUE(child("cleanup_rescan")->isEnabled());
  // The threshold combo reflects the large-file threshold in the state that make_test_state built.
  EXPECT_EQ(child<QComboBox>("cleanup_threshold")->currentText(), QStringLiteral("500 MB"));
  // An empty selection alone disables Clean Now again.
  state.advisor_selection.clear();
  render();
  EXPECT_FALSE(child("cleanup_clean_now")->isEnabled());

  // Nothing found at all.
  state.advisor_items.clear();
  // With no items, no scan and no result, the status and middle area fall back to the "nothing
  // found" texts.
  render();
  EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("Analysing cleanable content…"));
  EXPECT_EQ(label_text("cleanup_middle_text"), QStringLiteral("No cleanable items found"));
}

// A worker gone without its answer: the next Tick's redraw shows the tab idle, Rescan enabled.
TEST_F(CleanupViewTest, AWorkerGoneWithoutAnAnswerLeavesTheTabIdle) {
  // Unlike render, this leaves advisor_version alone, because the Tick handled by update is
  // expected to bump it itself. It also always draws the dark theme.
  auto redraw = [&] {
    view->render(state, ThemeColors::for_theme(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  {
    // The sender tx is dropped at the closing brace without ever sending. The receiver kept in
    // state is then left with no sender, like a worker that ended without an answer.
    auto [tx, rx] = make_channel<std::vector<CleanupItem>>();
    state.advisor_scanning = true;
    state.advisor_scan_rx = std::move(rx);
    render();
    EXPECT_EQ(label_text("cleanup_status_text"), QStringLiteral("Scanning…"));
  }
  // The Tick must notice the dead channel and take the tab out of its scanning state.
  update(state, Message::Tick{});
  redraw();
  EXPECT_NE(label_text("cleanup_status_text"), QStringLiteral("Scanning…"));
  EXPECT_NE(label_text("cleanup_middle_text"), QStringLiteral("Scanning, please wait…"));
  EXPECT_TRUE(child("cleanup_rescan")->isEnabled());

  state.advisor_items = {candidate("/tmp/a", Cat::UserTemp, 10)};
  state.advisor_selection = {0};
  {
    // The same for a clean: the result sender goes away before any CleanResult is sent.
    auto [rtx, rrx] = make_channel<CleanResult>();
    state.cleaning = true;
    state.clean_progress = std::pair<uint64_t, uint64_t>{0, 1};
    state.clean_result_rx = std::move(rrx);
    render();
    EXPECT_FALSE(child("cleanup_rescan")->isEnabled());
  }
  update(state, Message::Tick{});
  redraw();
  // The status no longer reports progress, and the tab is usable again.
  EXPECT_FALSE(label_text("cleanup_status_text").startsWith(QStringLiteral("Cleaning…")));
  EXPECT_TRUE(child("cleanup_rescan")->isEnabled());
  EXPECT_TRUE(child("cleanup_clean_now")->isEnabled()) << "the selection is still there to clean";
}

TEST_F(CleanupViewTest, ControlsSendTheirMessagesAndACheckBoxOnlyItsOwn) {
  state.advisor_items = {candidate("/t/a", Cat::SystemTemp, 100), candidate("/t/b", Cat::SystemTemp, 50),
                         candidate("/big/f", Cat::LargeFiles, 700 * MIB)};
  state.advisor_selection = {0};
  render();

  // Each control is pressed once. Afterwards each of the three messages must have been recorded
  // exactly once.
  QTest::mouseClick(child("cleanup_rescan"), Qt::LeftButton);
  QTest::mouseClick(child("cleanup_clean_now"), Qt::LeftButton);
  auto* pick = child<QComboBox>("cleanup_threshold");
  // setCurrentIndex does not emit activated, because Qt emits that only for user interaction. So
  // the signal is raised by hand with the same index. Index 4 maps to 3072 MB.
  pick->setCurrentIndex(4);
  Q_EMIT pick->activated(4);
  ASSERT_EQ(rec.of<Message::StartAdvisorScan>().size(), 1u);
  ASSERT_EQ(rec.of<Message::CleanSelected>().size(), 1u);
  ASSERT_EQ(rec.of<Message::SetLargeFileThreshold>().size(), 1u);
  EXPECT_EQ(rec.of<Message::SetLargeFileThreshold>()[0].mb, 3072u);

  // Row clicks go to the viewport, since row_point gives coordinates inside it.
  QWidget* rows = view->candidates()->viewport();
  rec.messages.clear();
  // A press on row 2's check box toggles item 2. It must not also select the row for analysis.
  QTest::mouseClick(rows, Qt::LeftButton, {}, row_point(2, 10));
  ASSERT_EQ(rec.messages.size(), 1u) << "a check box press sends only the check box message";
  EXPECT_EQ(rec.of<Message::ToggleCleanupItem>()[0].index, 2u);
  rec.messages.clear();
  // A press on the body of row 1 selects item 1 for the details pane and toggles nothing.
  QTest::mouseClick(rows, Qt::LeftButton, {}, row_point(1, 300));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.of<Message::SelectCleanupItemForAnalysis>()[0].index, 1u);

  CleanupCategoryList* cats = view->categories();
  rec.messages.clear();
  // The centre of check_rect(7) toggles category 7. A point 150 px to its right lands on the
  // category's row and focuses it instead.
  QTest::mouseClick(cats, Qt::LeftButton, {}, cats->check_rect(7).center());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.of<Message::ToggleCleanupCategory>()[0].category, 7);
  rec.messages.clear();
  QTest::mouseClick(cats, Qt::LeftButton, {}, cats->check_rect(7).center() + QPoint(150, 0));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.of<Message::SetAdvisorCategory>()[0].category, 7);

  // A focused category lists only its candidates: the rows keep their list indices.
  state.advisor_category = 7;
  render();
  ASSERT_EQ(view->candidates()->context()->visible, std::vector<size_t>{2});
  rec.messages.clear();
  QTest::mouseClick(rows, Qt::LeftButton, {}, row_point(0, 10));
  // Row 0 on screen must report the item's index in advisor_items (2), not its row number.
  EXPECT_EQ(rec.of<Message::ToggleCleanupItem>()[0].index, 2u);
  // The focused list's total is the sum of its visible rows: one 700 MiB file.
  EXPECT_EQ(view->candidates()->context()->visible_total, 700 * MIB);
}

// Twenty thousand rows are far more than fit on screen. Painting must cover only the visible band.
TEST_F(CleanupViewTest, OnlyTheRowsInViewArePainted) {
  for (int i = 0; i < 20'000; ++i) {
    state.advisor_items.push_back(candidate("/big/f" + std::to_string(i), Cat::LargeFiles, 600 * MIB));
  }
  render();
  QWidget* rows = view->candidates()->viewport();
  // repaint paints at once rather than queueing an update, so last_painted_rows describes this
  // paint when it is read.
  rows->repaint();
  auto [first, end] = view->candidates()->last_painted_rows();
  EXPECT_EQ(first, 0u);
  // The painted span is bounded by the rows that fit in the viewport plus two, for the partly
  // visible rows at the top and the bottom.
  EXPECT_LE(end - first, static_cast<size_t>(rows->height() / CLEANUP_ROW_HEIGHT + 2));
  // The scroll bar works in pixels. Scrolling by 15,000 row heights must make row 15,000 the first
  // one painted.
  view->candidates()->verticalScrollBar()->setValue(CLEANUP_ROW_HEIGHT * 15'000);
  rows->repaint();
  EXPECT_EQ(view->candidates()->last_painted_rows().first, 15'000u);
}

// The pane shows a placeholder until an item is chosen, and then the item's fields as labels.
TEST_F(CleanupViewTest, DetailsPaneShowsTheChosenCandidateAsPlainText) {
  CleanupDetailsPane* pane = view->details();
  render();
  EXPECT_EQ(label_text("cleanup_details_placeholder"), QStringLiteral("Click an item to view details"));

  CleanupItem bin = candidate("/trash", Cat::RecycleBin, 3 * MIB, true);
  // Markup and non-Latin text in a name must come through literally: the label is plain text and
  // shows the tags as typed.
  bin.name = "<b>回收站 / Recycle Bin</b>";
  state.advisor_items = {candidate("/t/a", Cat::SystemTemp, 1), bin};
  // Picks index 1, the recycle bin folder, as the item whose details are shown.
  state.analyzing_item = 1;
  render();
  EXPECT_EQ(child("cleanup_details_placeholder"), nullptr);
  auto* name = pane->findChild<QLabel*>(QStringLiteral("details_name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), isolated(QStringLiteral("<b>回收站 / Recycle Bin</b>")));
  std::set<QString> texts;
  // Every label in the pane must be plain text, not just the name. A rich-text label would render
  // the markup.
  for (auto* l : pane->findChildren<QLabel*>()) {
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    texts.insert(l->text());
  }
  EXPECT_TRUE(texts.contains(QStringLiteral("Directory")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Recycle Bin")));
  // The candidate helper sets no last-write time, which must show as "-".
  EXPECT_TRUE(texts.contains(QStringLiteral("-"))) << "no last-write time";
  EXPECT_TRUE(texts.contains(QStringLiteral("3.0 MB")));

  rec.messages.clear();
  // Clicking the path link asks to reveal the item's own path, "/trash".
  QTest::mouseClick(pane->findChild<QLabel*>(QStringLiteral("cleanup_path_link")), Qt::LeftButton);
  ASSERT_EQ(rec.of<Message::RevealInExplorer>().size(), 1u);
  EXPECT_EQ(rec.of<Message::RevealInExplorer>()[0].path, "/trash");
  QTest::mouseClick(pane->findChild<QWidget*>(QStringLiteral("analyze_button")), Qt::LeftButton);
  EXPECT_EQ(rec.of<Message::AnalyzeCleanupItem>().size(), 1u);

  // Loading disables the heading; a cached answer shows with its copy button.
  state.item_analysis = AnalysisState{AnalysisState::Loading{}};
  render();
  EXPECT_FALSE(pane->findChild<QWidget*>(QStringLiteral("analyze_button"))->isEnabled());
  EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("analysis_thinking")), nullptr);
  state.item_analysis = AnalysisState{AnalysisState::Done{}};
  // The cache is keyed by the item's path string. With the analysis Done and an entry for
  // "/trash", the pane shows that answer and a copy button for it.
  state.item_analysis_cache["/trash"] = ServerResponse{"Safe to empty.", "m"};
  render();
  EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("analysis_answer")), nullptr);
  rec.messages.clear();
  // Copy sends the cached answer's text, not the model field.
  QTest::mouseClick(pane->findChild<QWidget*>(QStringLiteral("copy_analysis_button")), Qt::LeftButton);
  ASSERT_EQ(rec.of<Message::CopyFolderAnalysis>().size(), 1u);
  EXPECT_EQ(rec.of<Message::CopyFolderAnalysis>()[0].text, "Safe to empty.");
}


// Drive C of the Windows shape below a temporary folder, with a folder beside it that no
// candidate names.
void make_fixture(const TempTree& t) {
  // The layout gives known sizes. old-install holds 2 MiB + 1 MiB, and film.mkv is 700 MiB, which
  // is over the 500 MB threshold. Removing both frees 703 MiB.
  std::string L = "C/Users/me/AppData/Local";
  t.file("C/Windows/Temp/setup.tmp", 300 * 1024);
  t.file("C/Windows/Temp/old-install/part1.bin", 2 * MIB);
  t.file("C/Windows/Temp/old-install/part2.bin", MIB);
  t.file(L + "/Temp/download.tmp", 1536 * 1024);
  t.file(L + "/Microsoft/Windows/INetCache/c1.dat", 200 * 1024);
  t.file(L + "/Microsoft/Windows/Explorer/thumbcache_256.db", 5 * MIB);
  t.file(L + "/Microsoft/Windows/WER/ReportQueue/report.wer", MIB);
  t.file(L + "/App1/service.log", 2 * MIB);
  t.file("C/$Recycle.Bin/S-1-5/deleted.doc", 3 * MIB);
  t.file("C/data/film.mkv", 700 * MIB);  // sparse
  t.file("C/data/notes.txt", 100);
  // A file outside C, to show that a clean touches nothing beyond the candidates.
  t.file("keep/untouched.txt", 10);
}

// Lists files and folders alike, so a removed folder shows up as a gone entry of its own. Paths
// containing ".appdata" are left out of the listing.
std::set<fs::path> files_below(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().string().find(".appdata") == std::string::npos) out.insert(e.path());
  }
  return out;
}

// Runs the real main window and message loop over the fixture tree, and drives it with mouse
// clicks.
class CleanupWindow : public ::testing::Test {
 protected:
  // The fixture is written before the runtime starts, so the first scan sees it. The window is
  // made active so that clicks reach it. Its size is set to the 1280×800 that the screenshots
  // check.
  void SetUp() override {
    make_fixture(t);
    rt = start_cleanup_runtime(t);
    QApplication::setActiveWindow(window());
    rt->post(Message::WindowResized{1280, 800});
    rt->drain();
  }

  MainWindow* window() const { return rt->window(); }
  const AppState& state() const { return rt->state(); }
  template <class W = QWidget>
  W* find(const char* name) const {
    return window()->findChild<W*>(QString::fromUtf8(name));
  }
  // Repeatedly drains the runtime's messages and checks done. It gives back what process_until
  // returns, which the callers assert.
  bool settle(const std::function<bool()>& done) {
    return process_until([&] {
      rt->drain();
      return done();
    });
  }
  // Opens the tab, which starts the advisor scan, and waits for its list.
  void open_tab() {
    QTest::mouseClick(find("toolbar_cleanup"), Qt::LeftButton);
    // Waits for both the tab switch and the first scan's results, because the click starts the
    // scan.
    ASSERT_TRUE(settle([&] { return state().main_view == MainTab::Cleanup && !state().advisor_items.empty(); }));
  }
  // Finds the first candidate with that name. It gives nullopt once a clean has removed the
  // candidate.
  std::optional<size_t> index_of(const std::string& name) const {
    for (size_t i = 0; i < state().advisor_items.size(); ++i) {
      if (state().advisor_items[i].name == name) return i;
    }
    return std::nullopt;
  }
  // Presses a candidate's check box in the list of its focused category.
  void tick_candidate(const std::string& name) {
    auto index = index_of(name);
    ASSERT_TRUE(index);
    auto* cats = find<CleanupCategoryList>("cleanup_categories");
    // The category's enum value is also its check box index in the category list.
    uint8_t category = static_cast<uint8_t>(state().advisor_items[*index].category);
    QTest::mouseClick(cats, Qt::LeftButton, {}, cats->check_rect(category).center() + QPoint(150, 0));
    ASSERT_TRUE(settle([&] { return state().advisor_category == category; }));
    auto* list = find<CandidateRowsArea>("cleanup_candidate_list");
    const auto& visible = list->context()->visible;
    // Turns the item's list index into its row in the focused list. Clicks have to use the row,
    // not the index.
    auto row = std::find(visible.begin(), visible.end(), *index) - visible.begin();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, static_cast<int>(row) * CLEANUP_ROW_HEIGHT + CLEANUP_ROW_HEIGHT / 2));
    ASSERT_TRUE(settle([&] { return state().advisor_selection.contains(*index); }));
  }

  TempTree t;
  std::unique_ptr<Runtime> rt;
};

TEST_F(CleanupWindow, RescanSelectTwoCleanConfirmRemovesExactlyThose) {
  open_tab();
  struct Seen {
    std::string name;
    Cat category;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& i : state().advisor_items) seen.push_back({i.name, i.category});
  // The expected list in scan order, with each candidate's category. Folders such as ReportQueue
  // and old-install are listed as one candidate each.
  const std::vector<Seen> expected = {{"service.log", Cat::AppLogs},       {"ReportQueue", Cat::ErrorReports},
                                      {"c1.dat", Cat::InternetCache},      {"回收站 / Recycle Bin", Cat::RecycleBin},
                                      {"old-install", Cat::SystemTemp},    {"setup.tmp", Cat::SystemTemp},
                                      {"thumbcache_256.db", Cat::ThumbnailCache},
                                      {"download.tmp", Cat::UserTemp},     {"film.mkv", Cat::LargeFiles}};
  EXPECT_EQ(seen, expected);

  // Rescan lists the same candidates again.
  QTest::mouseClick(find("cleanup_rescan"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !state().advisor_scanning && state().advisor_items.size() == expected.size(); }));
  auto* cats = find<CleanupCategoryList>("cleanup_categories");
  // SystemTemp totals: 307,200 + 3,145,728 = 3,452,928 bytes across setup.tmp and old-install, two
  // candidates, both preselected.
  EXPECT_EQ(cats->context().totals[0], (CategoryTotal{300 * 1024 + 3 * MIB, 2, 2}));

  // Clear the preselection through the category check boxes, then tick two candidates.
  for (uint8_t c = 0; c < CLEANUP_CATEGORY_COUNT; ++c) {
    if (category_fully_selected(cats->context().totals[c])) {
      QTest::mouseClick(cats, Qt::LeftButton, {}, cats->check_rect(c).center());
      ASSERT_TRUE(settle([&] { return cats->context().totals[c].selected == 0; }));
    }
  }
  ASSERT_TRUE(state().advisor_selection.empty());
  tick_candidate("old-install");
  tick_candidate("film.mkv");
  ASSERT_EQ(state().advisor_selection.size(), 2u);

  std::set<fs::path> before = files_below(t.root());
  QTest::mouseClick(find("cleanup_clean_now"), Qt::LeftButton);
  // Clean Now opens a confirmation first. Nothing is deleted until its confirm button is pressed.
  ASSERT_TRUE(settle([&] { return find("dialog_confirm") != nullptr && find("dialog_confirm")->isVisible(); }));
  bool named = false;
  for (auto* l : find("confirm_dialog")->findChildren<QLabel*>()) {
    // 703.0 MB is old-install's 3 MiB plus film.mkv's 700 MiB.
    named |= l->text() == QStringLiteral(
                              "Are you sure you want to clean the 2 selected items? This will free approximately "
                              "703.0 MB. They will be deleted permanently; they do not go to the Recycle Bin.");
  }
  EXPECT_TRUE(named) << "the confirmation names the number and the size of what the run takes";
  QTest::mouseClick(find("dialog_confirm"), Qt::LeftButton);
  // Waits for the clean to finish and its result to arrive.
  ASSERT_TRUE(settle([&] { return !state().cleaning && state().last_clean_result.has_value(); }));

  EXPECT_EQ(state().last_clean_result->cleaned, 2u);
  EXPECT_EQ(state().last_clean_result->freed_bytes, 703 * MIB);
  EXPECT_FALSE(fs::exists(t.root() / "C/Windows/Temp/old-install"));
  EXPECT_FALSE(fs::exists(t.root() / "C/data/film.mkv"));
  std::set<fs::path> after = files_below(t.root());
  std::set<fs::path> gone;
  // Both sets are sorted, so set_difference yields exactly the paths that disappeared: the folder,
  // its two files and the film.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(gone, gone.end()));
  EXPECT_EQ(gone, (std::set<fs::path>{t.root() / "C/Windows/Temp/old-install",
                                      t.root() / "C/Windows/Temp/old-install/part1.bin",
                                      t.root() / "C/Windows/Temp/old-install/part2.bin",
                                      t.root() / "C/data/film.mkv"}));
  // Equal counts also rule out files that appeared during the clean.
  EXPECT_EQ(after.size(), before.size() - gone.size()) << "nothing else appeared or went";
  EXPECT_FALSE(index_of("old-install"));
  EXPECT_FALSE(index_of("film.mkv"));
  // The two cleaned candidates leave the list, and the other seven remain.
  EXPECT_EQ(state().advisor_items.size(), expected.size() - 2);
  // Lets the view redraw from the new state before its label is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(find<QLabel>("cleanup_status_done")->text(), QStringLiteral("Done 2 items cleaned"));
}

// The tab for a person to look at: both themes and Simplified Chinese, with a candidate in the
// details pane and its answer.
TEST_F(CleanupWindow, ScreensInBothThemesAndChinese) {
  open_tab();
  struct Shot {
    const char* file;
    bool light;
    Language language;
  };
  for (const Shot& shot : {Shot{"cleanup_dark.png", false, Language::English},
                           Shot{"cleanup_light.png", true, Language::English},
                           Shot{"cleanup_zh.png", false, Language::SimplifiedChinese}}) {
    SCOPED_TRACE(shot.file);
    // The state is changed directly, without messages. The SelectCleanupItemForAnalysis posted
    // below leads to the redraw that shows the changes.
    AppState& s = rt->state_for_tests();
    s.light_theme = shot.light;
    s.language = shot.language;
    auto film = index_of("film.mkv");
    ASSERT_TRUE(film);
    // A cached answer under the film's path gives the details pane an answer to show.
    s.item_analysis_cache[s.advisor_items[*film].path.string()] =
        ServerResponse{"Summary\nA large video file outside system folders.\n\nAdvice\nMove it to another disk.", "m"};
    rt->post(Message::SelectCleanupItemForAnalysis{*film});
    rt->drain();
    QCoreApplication::processEvents();
    QImage image = window()->grab().toImage();
    EXPECT_EQ(image.size(), QSize(1280, 800));
    // Images are written to the process's current working directory under the shot's file name.
    image.save(QDir::current().filePath(QString::fromUtf8(shot.file)));
  }
}

}  // namespace
