// The real window's History and C: Clean tabs in their populated state at small, middle and large
// sizes, in English and Japanese and both themes: nothing reaches past the window, no label is
// narrower than its text, the controls a user needs are seen whole, and the scroll bars have
// the widths their lists ask for. The pictures are saved for a person to look at.
#include <QAbstractScrollArea>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/view/history_layout.h"
#include "stats/advisor_layout.h"
#include "test_window_support.h"
#include "ui/cleanup/cleanup_candidates.h"
#include "ui/cleanup/cleanup_view.h"
#include "ui/history/change_details_view.h"
#include "ui/history/change_rows.h"
#include "ui/history/history_tab.h"
#include "ui/history/history_view.h"
#include "ui/main_window.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/theme/fonts.h"
#include "window_fit_support.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t MIB = 1'048'576;

struct Look {
  const char* name;
  Language language;
  bool light;
};
const Look LOOKS[] = {{"en_dark", Language::English, false},
                      {"en_light", Language::English, true},
                      {"ja_dark", Language::Japanese, false},
                      {"ja_light", Language::Japanese, true}};
const QSize SIZES[] = {{800, 400}, {1280, 800}, {1600, 1000}};

std::string size_text(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// A rectangle of `w` (in its own coordinates) that must be seen whole: inside `w` and not cut
// by the window or any area around `w`.
void require_rect_whole(std::vector<std::string>& problems, const QWidget* window, const QWidget* w, QRect r,
                        const std::string& what) {
  if (w == nullptr || !w->isVisibleTo(window)) {
    problems.push_back(what + " is not shown");
    return;
  }
  QRect whole(w->mapTo(window, r.topLeft()), r.size());
  QRect seen = fit::visible_part(w, window) & whole;
  if (r.isEmpty() || seen != whole) {
    problems.push_back(what + " is cut: shows " + fit::text_of(seen) + " of " + fit::text_of(whole));
  }
}

// The width of a shown vertical scroll bar's handle, as the style draws it; 0 when the bar is
// hidden.
int handle_width(QAbstractScrollArea* area) {
  QScrollBar* bar = area->verticalScrollBar();
  if (!bar->isVisible()) return 0;
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = Qt::Vertical;
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.pageStep = bar->pageStep();
  opt.singleStep = bar->singleStep();
  opt.subControls = QStyle::SC_All;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).width();
}

void save_picture(QWidget* window, const std::string& name) {
  window->grab().save(QDir::current().filePath(QString::fromStdString(name + ".png")));
}

// The History tab over a hand-made comparison of three snapshots: top-level folders with long,
// Japanese and short names, and one of them opened in the change details with its own
// subfolders and files.
class HistoryFit : public ::testing::Test {
 protected:
  void show(const Look& look, QSize size, const std::function<void(AppState&)>& adjust = {}) {
    rt = make_runtime(t, t.root().string());
    AppState& s = rt->state_for_tests();
    s.language = look.language;
    s.light_theme = look.light;
    load(s);
    if (adjust) adjust(s);
    rt->start(/*hidden=*/true);
    window()->showNormal();
    window()->resize(size);
    rt->post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
    rt->drain();
    QCoreApplication::processEvents();
    rt->drain();
    QCoreApplication::processEvents();
  }

  void load(AppState& s) {
    std::string root = (t.root() / "data").string();
    std::string key = snapshot_key_for_path(root);
    s.main_view = MainTab::History;
    s.snapshot_keys = {key};
    s.timeline_key = key;
    s.snapshots = {{1'717'000'000, "/x/a.snap"}, {1'716'900'000, "/x/b.snap"}, {1'716'800'000, "/x/c.snap"}};
    s.trend_labels = {"2024-05-29 16:26  –  174.2 MB", "2024-05-28 12:40  –  133.2 MB",
                      "2024-05-27 08:53  –  120.0 MB"};
    s.trend_sizes = {174'200 * 1024, 133'200 * 1024, 120'000 * 1024};
    s.snapshot_pick_a = 0;
    s.snapshot_pick_b = 1;
    DailySnapshot a, b;
    a.drive = key;
    a.timestamp = 1'717'000'000;
    a.total_size = 174'200ull * 1024;
    b.drive = key;
    b.timestamp = 1'716'900'000;
    b.total_size = 133'200ull * 1024;
    s.snapshot_a = a;
    s.snapshot_b = b;
    SnapshotComparison c;
    auto dir = [](std::string path, int64_t old_size, int64_t new_size) {
      DirChange d = change_row(path, last_path_component(path), new_size - old_size);
      d.old_size = static_cast<uint64_t>(old_size);
      d.new_size = static_cast<uint64_t>(new_size);
      d.delta_pct = old_size > 0 ? 100.0 * static_cast<double>(new_size - old_size) / static_cast<double>(old_size) : 0;
      return d;
    };
    const std::string long_name = "Photographs from the summer holiday at the seaside, unsorted and not yet backed up";
    const std::string ja_name = "プロジェクト資料とスキャンした書類の保管用フォルダー（二〇二四年度分）";
    c.dir_changes = {dir(long_name, 20 * MIB, 61 * MIB),
                     dir(ja_name, 10 * MIB, 25 * MIB),
                     dir("music", 40 * MIB, 38 * MIB),
                     dir("cache", 30 * MIB, 3 * MIB),
                     dir(long_name + "\\" + long_name, 1 * MIB, 30 * MIB),
                     dir(long_name + "\\raw", 19 * MIB, 31 * MIB)};
    for (int i = 0; i < 12; ++i) c.dir_changes.push_back(dir("folder " + std::to_string(i), MIB, MIB + (i + 1) * 4096));
    FileChange f;
    f.dir_path = kept_path(long_name);
    f.name = "IMG_20240528_183012_a_very_long_file_name_that_does_not_fit_anywhere.jpg";
    f.new_size = 3 * MIB;
    f.delta = 3 * MIB;
    c.file_changes = {f};
    c.total_delta = 41 * MIB;
    c.total_delta_pct = 30.8;
    s.comparison = std::move(c);
    s.change_folder = long_name;
    s.comparison_path = long_name;
    folder = long_name;
  }

  MainWindow* window() const { return rt->window(); }
  HistoryTab* tab() const { return window()->findChild<HistoryTab*>(QStringLiteral("history_tab")); }

  TempTree t;
  std::unique_ptr<Runtime> rt;
  std::string folder;
};

// The Change and % cells of the first row of a change list and their titles: in the list's
// header widget, or (none given) in the title row the list scrolls above its first row.
void require_value_cells(std::vector<std::string>& problems, const QWidget* window, ChangeRowsArea* list,
                         const QWidget* header, const std::string& what) {
  if (list == nullptr || list->context() == nullptr || list->context()->count == 0) {
    problems.push_back(what + " lists no rows");
    return;
  }
  // The first row scrolled into the middle of the list.
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(bar->value() + list->row_middle(0) - list->viewport()->height() / 2);
  QCoreApplication::processEvents();
  for (ChangeCell cell : {ChangeCell::Change, ChangeCell::Percent}) {
    std::string name = what + (cell == ChangeCell::Change ? " Change" : " %");
    QRect first = list->cell_rect(0, cell);
    require_rect_whole(problems, window, list->viewport(), first, name + " cell of row 1");
    if (header != nullptr) {
      QRect title(first.x(), 0, first.width(), header->height());
      require_rect_whole(problems, window, header, title, name + " title");
    } else {
      QRect title(first.x(), first.y() - CHANGE_HEADER_HEIGHT, first.width(), CHANGE_HEADER_HEIGHT);
      require_rect_whole(problems, window, list->viewport(), title, name + " title");
    }
  }
}

TEST_F(HistoryFit, PopulatedTabFitsAtEverySizeLanguageAndTheme) {
  for (const Look& look : LOOKS) {
    for (QSize size : SIZES) {
      std::string name = std::string("window_fit_history_") + look.name + "_" + size_text(size);
      SCOPED_TRACE(name);
      show(look, size);
      MainWindow* w = window();
      ASSERT_EQ(w->size(), size);
      ASSERT_NE(tab(), nullptr);
      save_picture(w, name);
      std::vector<std::string> problems = fit::fit_problems(w, tab());
      fit::require_whole(problems, w, w->findChild<QWidget*>(QStringLiteral("history_older_picker")), "Older picker");
      fit::require_whole(problems, w, w->findChild<QWidget*>(QStringLiteral("history_newer_picker")), "Newer picker");
      fit::require_whole(problems, w, w->findChild<QWidget*>(QStringLiteral("history_compare")), "Compare");
      require_value_cells(problems, w, tab()->history()->ranking(), nullptr, "ranking");
      require_value_cells(problems, w, tab()->details()->rows(), tab()->details()->header(), "change details");
      save_picture(w, name + "_scrolled");
      for (const std::string& p : problems) ADD_FAILURE() << p;
    }
  }
}

// A narrow change list shrinks the name first, then leaves out the bar, the old size and the new
// size in that order; the change and the percentage stay whole at every width either column
// can have.
TEST(ChangeColumns, ChangeAndPercentStayWholeAndTheNameGivesWayFirst) {
  using Cell = ChangeCell;
  struct Case {
    ChangeListKind kind;
    int width;
    bool bar, old_size, new_size;
    int name;
  };
  const Case cases[] = {
      {ChangeListKind::Ranking, 613, true, true, true, 102},    // the default column at 1280
      {ChangeListKind::Ranking, 500, false, false, true, 174},  // without the bar the name would have 94
      {ChangeListKind::Ranking, 373, false, false, false, 127},  // the column at 800
      {ChangeListKind::Details, 620, true, true, true, 121},
      {ChangeListKind::Details, 598, false, true, true, 214},  // the bar and its space go
      {ChangeListKind::Details, 386, false, false, false, 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ChangeColumns col = change_columns(c.kind, c.width, 36);
    EXPECT_EQ(col.shown(Cell::Bar), c.bar);
    EXPECT_EQ(col.shown(Cell::Old), c.old_size);
    EXPECT_EQ(col.shown(Cell::New), c.new_size);
    EXPECT_EQ(col[Cell::Name].width, c.name);
  }
  for (ChangeListKind kind : {ChangeListKind::Ranking, ChangeListKind::Details}) {
    for (int width = 300; width <= 1600; ++width) {
      SCOPED_TRACE(width);
      ChangeColumns col = change_columns(kind, width, 36);
      ASSERT_LE(col[Cell::Percent].x + col[Cell::Percent].width, width);
      ASSERT_EQ(col[Cell::Change].width, 82);
      ASSERT_EQ(col[Cell::Percent].width, 76);
      ASSERT_LT(col[Cell::Name].x + col[Cell::Name].width, col[Cell::Change].x);
      ASSERT_TRUE(!col.shown(Cell::Bar) || col.shown(Cell::Old)) << "the bar gives way before the old size";
      ASSERT_TRUE(!col.shown(Cell::Old) || col.shown(Cell::New)) << "the old size before the new";
      ASSERT_TRUE(!col.shown(Cell::New) || col[Cell::Name].width >= CHANGE_NAME_MIN_WIDTH);
    }
  }
}

// In the smallest window the texts that do not fit end in "…" and give their whole text as a
// tool tip: ranking and change-details names, the picker buttons, the cards, the path line.
TEST_F(HistoryFit, CutTextsEndInAnEllipsisAndShowWholeInATip) {
  show(LOOKS[0], {800, 400});
  ChangeRowsArea* ranking = tab()->history()->ranking();
  QScrollBar* bar = ranking->verticalScrollBar();
  bar->setValue(bar->value() + ranking->row_middle(0) - ranking->viewport()->height() / 2);
  QCoreApplication::processEvents();
  QString long_name = isolated(QString::fromStdString(folder));
  EXPECT_EQ(ranking->tool_tip_at(ranking->cell_rect(0, ChangeCell::Name).center()), long_name);
  EXPECT_EQ(ranking->tool_tip_at(ranking->cell_rect(2, ChangeCell::Name).center()), QString()) << "folder 11 fits";
  EXPECT_EQ(ranking->tool_tip_at(ranking->cell_rect(0, ChangeCell::Change).center()), QString());
  ChangeRowsArea* details = tab()->details()->rows();
  EXPECT_EQ(details->tool_tip_at(details->cell_rect(0, ChangeCell::Name).center()), long_name);

  auto tip_of = [&](const char* name) {
    QWidget* w = window()->findChild<QWidget*>(QString::fromUtf8(name));
    return w != nullptr ? w->toolTip() : QStringLiteral("(missing)");
  };
  EXPECT_TRUE(tip_of("history_newer_picker").contains(QStringLiteral("2024-05-29 16:26  –  174.2 MB")));
  EXPECT_TRUE(tip_of("change_details_path").contains(QStringLiteral("not yet backed up")));
  auto* date = tab()->history()->findChild<QWidget*>(QStringLiteral("history_card_newer"))
                   ->findChild<FittedLabel*>(QStringLiteral("history_card_sub"));
  ASSERT_NE(date, nullptr);
  // The card's date is cut only where the card is too narrow for it.
  if (QFontMetricsF(date->font()).horizontalAdvance(date->full_text()) <= date->contentsRect().width()) {
    EXPECT_EQ(date->text(), date->full_text());
  } else {
    EXPECT_TRUE(date->text().endsWith(QStringLiteral("…"))) << date->text().toStdString();
    EXPECT_TRUE(date->toolTip().contains(date->full_text()));
  }
}

// A snapshot card of the picker breaks a change too long for it ("+41.0 MB (30.8%)") between its
// size and its percentage and grows by that row; only a word wider than the card ends in "…",
// and the card then gives its lines whole in the tool tip.
TEST(HistoryPickerCards, ALongChangeWrapsAndOnlyAWordTooWideEndsInAnEllipsis) {
  ThemeColors colors = ThemeColors::for_theme(false);
  SnapshotEntryButton long_card(colors, false,
                                {{QStringLiteral("16:26"), Qt::black, 13},
                                 {QStringLiteral("170.1 MB"), Qt::black, 11.5},
                                 {QStringLiteral("+41.0 MB (30.8%)"), Qt::black, 11.5}},
                                FontFamily::Ui, nullptr);
  EXPECT_EQ(long_card.shown_line(0), QStringLiteral("16:26"));
  EXPECT_EQ(long_card.shown_line(2), QStringLiteral("+41.0 MB\n(30.8%)"));
  EXPECT_GT(long_card.height(), SnapshotEntryButton::HEIGHT);
  EXPECT_EQ(long_card.toolTip(), QString());
  SnapshotEntryButton wide_word(colors, false, {{QStringLiteral("+1234567890.00 MB"), Qt::black, 11.5}},
                                FontFamily::Ui, nullptr);
  QString first_row = wide_word.shown_line(0).section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(first_row.endsWith(QStringLiteral("…"))) << first_row.toStdString();
  EXPECT_LE(QFontMetricsF(ui_font(11.5, true)).horizontalAdvance(first_row), SnapshotEntryButton::LINE_WIDTH);
  EXPECT_TRUE(wide_word.toolTip().contains(QStringLiteral("+1234567890.00 MB")));
  SnapshotEntryButton short_card(colors, false, {{QStringLiteral("16:26"), Qt::black, 13}}, FontFamily::Ui, nullptr);
  EXPECT_EQ(short_card.toolTip(), QString());
  EXPECT_EQ(short_card.height(), SnapshotEntryButton::HEIGHT);
}

// The ranking and the change details draw 3-px scroll bars, not the window's 10 px.
TEST_F(HistoryFit, ListsDrawThinScrollBars) {
  show(LOOKS[0], {800, 400});
  for (QAbstractScrollArea* list : {static_cast<QAbstractScrollArea*>(tab()->history()->ranking()),
                                    static_cast<QAbstractScrollArea*>(tab()->details()->rows())}) {
    SCOPED_TRACE(list->objectName().toStdString());
    ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the list scrolls at 800 x 400";
    EXPECT_EQ(list->verticalScrollBar()->width(), 3);
    EXPECT_EQ(handle_width(list), 3);
  }
}


// Drive C of the Windows shape below a temporary folder: a candidate in every category, some
// with long names.
void make_cleanup_fixture(const TempTree& t) {
  std::string L = "C/Users/me/AppData/Local";
  t.file("C/Windows/Temp/setup-log-of-the-last-system-update-that-was-never-removed.tmp", 300 * 1024);
  t.file("C/Windows/Temp/old-install/part1.bin", 2 * MIB);
  t.file(L + "/Temp/download-of-a-very-large-installer-package-with-a-long-name.tmp", 1536 * 1024);
  t.file(L + "/Microsoft/Windows/INetCache/c1.dat", 200 * 1024);
  t.file(L + "/Microsoft/Windows/Explorer/thumbcache_256.db", 5 * MIB);
  t.file(L + "/Microsoft/Windows/WER/ReportQueue/report.wer", MIB);
  t.file(L + "/App1/service.log", 2 * MIB);
  t.file("C/$Recycle.Bin/S-1-5/deleted.doc", 3 * MIB);
  t.file("C/data/休暇の写真と動画をまとめたとても長い名前のアーカイブファイル.mkv", 700 * MIB);  // sparse
}

class CleanupFit : public ::testing::Test {
 protected:
  void SetUp() override {
    make_cleanup_fixture(t);
    rt = start_cleanup_runtime(t);
    rt->post(Message::WindowResized{1280, 800});
    rt->post(Message::ShowCleanup{});
    ASSERT_TRUE(process_until([&] {
      rt->drain();
      return !state().advisor_scanning && state().advisor_items.size() >= CLEANUP_CATEGORY_COUNT;
    }));
  }

  void show(const Look& look, QSize size, float pane_width) {
    AppState& s = rt->state_for_tests();
    s.language = look.language;
    s.light_theme = look.light;
    s.advisor_pane_width = pane_width;
    s.advisor_version += 1;
    window()->resize(size);
    rt->post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
    rt->drain();
    QCoreApplication::processEvents();
  }

  MainWindow* window() const { return rt->window(); }
  const AppState& state() const { return rt->state(); }
  CleanupView* view() const { return window()->findChild<CleanupView*>(QStringLiteral("cleanup_view")); }

  TempTree t;
  std::unique_ptr<Runtime> rt;
};

TEST_F(CleanupFit, PopulatedTabFitsAtEverySizeLanguageThemeAndPaneWidth) {
  for (const Look& look : LOOKS) {
    for (QSize size : SIZES) {
      for (float pane : {420.0f, 800.0f}) {
        std::string name = std::string("window_fit_cleanup_") + look.name + "_" + size_text(size) + "_pane" +
                           std::to_string(static_cast<int>(pane));
        SCOPED_TRACE(name);
        show(look, size, pane);
        MainWindow* w = window();
        ASSERT_EQ(w->size(), size);
        CleanupView* v = view();
        ASSERT_NE(v, nullptr);
        CandidateRowsArea* list = v->candidates();
        ASSERT_NE(list->context(), nullptr);
        save_picture(w, name);
        std::vector<std::string> problems = fit::fit_problems(w, v);
        // Every candidate row shows its name and its size whole.
        require_rect_whole(problems, w, list->viewport(), list->name_rect(0), "first candidate's name");
        require_rect_whole(problems, w, list->viewport(), list->size_rect(0), "first candidate's size");
        if (list->name_rect(0).width() < 120) problems.push_back("the name column is narrower than 120 px");
        // The last category can be scrolled into view and is then seen whole.
        CleanupCategoryList* cats = v->categories();
        QScrollBar* bar = v->category_scroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        require_rect_whole(problems, w, cats, cats->row_rect(CLEANUP_CATEGORY_COUNT - 1), "last category");
        save_picture(w, name + "_scrolled");
        for (const std::string& p : problems) ADD_FAILURE() << p;
      }
    }
  }
}

// The last clean's result line, with a failure line under it: whole at the default size in every
// language, and apart from the threshold label and the buttons.
TEST_F(CleanupFit, CleanResultIsWholeAndKeepsApartFromItsNeighbours) {
  const QSize sizes[] = {{1280, 800}, {800, 400}};
  for (Language language : ALL_LANGUAGES) {
    for (QSize size : sizes) {
      std::string name = "window_fit_cleanup_result_" + std::to_string(static_cast<int>(language)) + "_" +
                         size_text(size);
      SCOPED_TRACE(name);
      rt->state_for_tests().last_clean_result =
          CleanResult{.cleaned = 6, .failed = 2, .freed_bytes = 1'288'490'189, .errors = {}};
      show({"", language, false}, size, 420);
      // The band settles its height for the wrapped lines over a few rounds of posted events.
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      MainWindow* w = window();
      save_picture(w, name);
      // The status shown; the one it replaced may wait for its deletion.
      QWidget* status = nullptr;
      for (QWidget* each : w->findChildren<QWidget*>(QStringLiteral("cleanup_status"))) {
        if (each->isVisible()) status = each;
      }
      ASSERT_NE(status, nullptr);
      std::vector<std::string> problems = fit::fit_problems(w, w->findChild<QWidget*>(QStringLiteral("cleanup_header")));
      // Whole at the default size; in the smallest window its long lines may end in "…" (the
      // whole line in the tip), but nothing runs under its neighbours.
      if (size == QSize(1280, 800)) fit::require_texts_whole(problems, w, status, "the clean result");
      for (const char* text : {"cleanup_status_text", "cleanup_status_size", "cleanup_status_done",
                               "cleanup_status_failed"}) {
        auto* label = status->findChild<QWidget*>(QString::fromUtf8(text));
        for (const char* neighbour : {"cleanup_threshold_label", "cleanup_threshold", "cleanup_rescan",
                                      "cleanup_clean_now"}) {
          fit::require_apart(problems, w, label, w->findChild<QWidget*>(QString::fromUtf8(neighbour)));
        }
      }
      for (const std::string& p : problems) ADD_FAILURE() << p;
    }
  }
}

// A candidate whose name or location is cut gives its whole path as a tool tip.
TEST_F(CleanupFit, ACutCandidateGivesItsWholePathAsATip) {
  show(LOOKS[0], {800, 400}, 420);
  CandidateRowsArea* list = view()->candidates();
  const CleanupItem& first = state().advisor_items[list->context()->visible[0]];
  QString tip = list->tool_tip_at(list->name_rect(0).center());
  EXPECT_EQ(tip.remove(QChar(0x2068)).remove(QChar(0x2069)), QString::fromStdString(first.path.string()));
  EXPECT_EQ(list->tool_tip_at(list->size_rect(0).center()), QString()) << "the size is whole";
}

// The candidate list draws a 4-px scroll bar.
TEST_F(CleanupFit, CandidateListDrawsAThinScrollBar) {
  show(LOOKS[0], {800, 400}, 420);
  CandidateRowsArea* list = view()->candidates();
  ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the list scrolls at 800 x 400";
  EXPECT_EQ(list->verticalScrollBar()->width(), 4);
  EXPECT_EQ(handle_width(list), 4);
}

}  // namespace
