// The Categories and Extensions subviews: on a scanned fixture tree in the whole program, and
// the detail list's painting and its matched list on a large folder held in memory.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/update.h"
#include "app/view/shown_path.h"
#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "test_window_support.h"
#include "ui/files/content_view.h"
#include "ui/files/file_list_view.h"
#include "ui/main_window.h"
#include "ui/statistics/category_stats_view.h"
#include "ui/statistics/extension_stats_view.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/qt_text.h"

namespace {

namespace fs = std::filesystem;

// The names on the cards of a list, in order, and the selected one.
std::vector<std::string> card_names(const StatsCardArea* area) {
  std::vector<std::string> out;
  for (const auto& c : area->context()->cards) out.push_back(c.name.toStdString());
  return out;
}

std::optional<std::string> selected_card(const StatsCardArea* area) {
  for (const auto& c : area->context()->cards) {
    if (c.selected) return c.name.toStdString();
  }
  return std::nullopt;
}

std::vector<std::string> row_names(const DetailRowsArea* rows) {
  std::vector<std::string> out;
  const DetailRowsContext* ctx = rows->context();
  for (size_t i = 0; ctx != nullptr && i < ctx->size(); ++i) out.push_back(std::string(ctx->file(i).name));
  return out;
}

class StatisticsViews : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("data/movie.mp4", 3000);
    t.file("data/clip.mp4", 1000);
    t.file("data/pics/a.png", 500);
    t.file("data/pics/b.JPG", 700);
    t.file("data/docs/readme", 50);
    t.file("data/docs/notes.txt", 80);
    t.file("data/docs/Notes-old.txt", 60);
    rt = make_runtime(t, (t.root() / "data").string());
    ops = std::make_shared<FakeFileSystemOps>(t.dir(".local-share"));
    rt->state_for_tests().file_system = ops;
    rt->start(/*hidden=*/true);
    window()->showNormal();
    window()->resize(1280, 800);
    QApplication::setActiveWindow(window());
    rt->drain();
    // Scan the fixture through the Scan button, as a user would.
    QTest::mouseClick(find("content_scan_button"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return state().scan_tree && !state().scan_rx; }));
  }

  MainWindow* window() const { return rt->window(); }
  const AppState& state() const { return rt->state(); }
  ContentView* content() const { return find<ContentView>("content_view"); }

  template <class W = QWidget>
  W* find(const char* name) const {
    return window()->findChild<W*>(QString::fromUtf8(name));
  }

  bool settle(const std::function<bool()>& done) {
    return process_until([&] {
      rt->drain();
      return done();
    });
  }

  bool stats_ready() const {
    return std::holds_alternative<CategoryStatsState::Ready>(state().stats_state.value);
  }

  // The centre of detail row `i` in its viewport, and of card `i` in its list.
  static QPoint row_point(int i) { return QPoint(60, STATS_ROW_HEIGHT * i + STATS_ROW_HEIGHT / 2); }
  static QPoint card_point(int i) { return QPoint(60, STATS_CARD_HEIGHT * i + STATS_CARD_HEIGHT / 2); }

  TempTree t;
  std::shared_ptr<FakeFileSystemOps> ops;
  std::unique_ptr<Runtime> rt;
};

TEST_F(StatisticsViews, SwitchingSubviewsShowsTheRightCardsAndRows) {
  fs::path data = t.root() / "data";
  QTest::mouseClick(find("files_subview_1"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return stats_ready(); }));
  rt->drain();
  CategoryStatsView* categories = content()->categories();
  ASSERT_TRUE(categories->isVisible());
  auto* cards = categories->list()->cards();
  EXPECT_EQ(card_names(cards), (std::vector<std::string>{"Video", "Images", "Documents", "Other", "Archives", "Audio",
                                                         "Executables", "Code"}));
  EXPECT_EQ(selected_card(cards), "Video");
  auto* rows = categories->detail()->rows();
  EXPECT_EQ(row_names(rows), (std::vector<std::string>{"movie.mp4", "clip.mp4"}));
  EXPECT_EQ(categories->findChild<QLabel*>(QStringLiteral("stats_detail_heading"))->text(), QStringLiteral("Video  Files 2  Size 4 KB"));

  // A card opens its category; the search narrows the list, ASCII case ignored.
  QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, card_point(2));
  ASSERT_TRUE(settle([&] { return state().stats_category == static_cast<uint8_t>(FileCategory::Documents); }));
  EXPECT_EQ(row_names(rows), (std::vector<std::string>{"notes.txt", "Notes-old.txt"}));
  QTest::keyClicks(categories->detail()->search(), QStringLiteral(" NOTES-"));
  ASSERT_TRUE(settle([&] { return state().stats_search == " NOTES-"; }));
  EXPECT_EQ(row_names(rows), std::vector<std::string>{"Notes-old.txt"});
  EXPECT_EQ(categories->findChild<QLabel*>(QStringLiteral("stats_detail_footer"))->text(), QStringLiteral("Matched 1"));

  // The Extensions subview: one card per extension, the bucket without one named.
  QTest::mouseClick(find("files_subview_2"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().stats_tab == FilesSubview::Extensions; }));
  ExtensionStatsView* extensions = content()->extensions();
  ASSERT_TRUE(extensions->isVisible());
  EXPECT_FALSE(categories->isVisible());
  auto* ext_cards = extensions->list()->cards();
  EXPECT_EQ(card_names(ext_cards), (std::vector<std::string>{isolated("mp4"), isolated("jpg"), isolated("png"),
                                                             isolated("txt"), "No extension"}));
  EXPECT_EQ(selected_card(ext_cards), isolated("mp4"));
  // The search text is shared: nothing of mp4 matches it.
  EXPECT_TRUE(row_names(extensions->detail()->rows()).empty());
  extensions->detail()->search()->selectAll();
  QTest::keyClick(extensions->detail()->search(), Qt::Key_Backspace);  // an edit posts the empty text
  ASSERT_TRUE(settle([&] { return state().stats_search.empty(); }));
  QTest::mouseClick(ext_cards->viewport(), Qt::LeftButton, {}, card_point(4));
  ASSERT_TRUE(settle([&] { return state().stats_extension == std::string(); }));
  EXPECT_EQ(selected_card(ext_cards), "No extension");
  EXPECT_EQ(row_names(extensions->detail()->rows()), std::vector<std::string>{"readme"});

  // Back to the file list: the Explorer table again.
  QTest::mouseClick(find("files_subview_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().stats_tab == FilesSubview::Explorer; }));
  EXPECT_TRUE(content()->file_list()->isVisible());
  EXPECT_FALSE(extensions->isVisible());
  EXPECT_EQ(state().current_path, data.string());
}

TEST_F(StatisticsViews, AViewShownAgainKeepsItsCardsAndRows) {
  QTest::mouseClick(find("files_subview_1"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return stats_ready(); }));
  rt->drain();
  CategoryStatsView* categories = content()->categories();
  const DetailRowsContext* rows = categories->detail()->rows()->context();
  const StatsCardsContext* cards = categories->list()->cards()->context();
  ASSERT_NE(rows, nullptr);
  ASSERT_NE(cards, nullptr);
  uint64_t computed = state().stats_details[0].computations;

  // Extensions, the file list, then Categories again: what it showed is shown again as it was,
  // neither computed nor built anew.
  for (const char* tab : {"files_subview_2", "files_subview_0", "files_subview_1"}) {
    QTest::mouseClick(find(tab), Qt::LeftButton);
    rt->drain();
  }
  ASSERT_TRUE(categories->isVisible());
  EXPECT_EQ(categories->detail()->rows()->context(), rows);
  EXPECT_EQ(categories->list()->cards()->context(), cards);
  EXPECT_EQ(state().stats_details[0].computations, computed);
  EXPECT_EQ(row_names(categories->detail()->rows()), (std::vector<std::string>{"movie.mp4", "clip.mp4"}));
}

TEST_F(StatisticsViews, RowsSelectOpenThroughTheOpenerAndShowTheContextMenu) {
  fs::path data = t.root() / "data";
  QTest::mouseClick(find("files_subview_2"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return stats_ready(); }));
  rt->drain();
  auto* rows = content()->extensions()->detail()->rows();
  ASSERT_EQ(row_names(rows), (std::vector<std::string>{"movie.mp4", "clip.mp4"}));

  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row_point(1));
  ASSERT_TRUE(settle([&] { return state().selection.contains(data / "clip.mp4"); }));
  EXPECT_EQ(state().selection.size(), 1u);
  rt->drain();
  EXPECT_TRUE(rows->context()->selection->contains(data / "clip.mp4")) << "the row draws as selected";

  // A double click opens the file with the desktop's opener (the fake records it).
  QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, row_point(0));
  rt->drain();
  ASSERT_TRUE(ops->wait_for_calls(1));
  EXPECT_EQ(ops->opened(), std::vector<std::string>{display_path(data / "movie.mp4")});

  // A right press opens the context menu for the row's file.
  QTest::mousePress(rows->viewport(), Qt::RightButton, {}, row_point(1));
  ASSERT_TRUE(settle([&] { return state().context_menu.has_value(); }));
  EXPECT_EQ(state().context_menu, data / "clip.mp4");
  ASSERT_TRUE(settle([&] { return find("context_menu") != nullptr && find("context_menu")->isVisible(); }));

  // A press below the last row posts nothing.
  size_t before = state().selection.size();
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row_point(5));
  rt->drain();
  EXPECT_EQ(state().selection.size(), before);
}

// The fixture with a third video below a subfolder and an archive among the videos of the
// folder itself: the Explorer list orders movie.mp4, onegig.zip, clip.mp4, the Video detail
// list movie.mp4, trailer.mp4, clip.mp4.
class StatisticsRanges : public StatisticsViews {
 protected:
  void SetUp() override {
    t.file("data/videos/trailer.mp4", 2000);
    t.file("data/onegig.zip", 2500);
    StatisticsViews::SetUp();
  }
};

TEST_F(StatisticsRanges, AShiftClickRangeIsTakenOverTheClickedListAndDeletesExactlyIt) {
  fs::path data = t.root() / "data";
  QTest::mouseClick(find("files_subview_1"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return stats_ready(); }));
  rt->drain();
  auto* rows = content()->categories()->detail()->rows();
  ASSERT_EQ(row_names(rows), (std::vector<std::string>{"movie.mp4", "trailer.mp4", "clip.mp4"}));

  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row_point(0));
  QTest::keyPress(window(), Qt::Key_Shift);
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::ShiftModifier, row_point(2));
  QTest::keyRelease(window(), Qt::Key_Shift, Qt::ShiftModifier);
  std::set<fs::path> three = {data / "movie.mp4", data / "videos" / "trailer.mp4", data / "clip.mp4"};
  ASSERT_TRUE(settle([&] { return state().selection.size() >= 3; }));
  EXPECT_EQ(state().selection, std::set<ItemPath>(three.begin(), three.end()));

  rt->post(Message::DeleteSelection{});
  ASSERT_TRUE(settle([&] { return state().dialog.has_value(); }));
  std::vector<fs::path> offered = std::visit(
      [](const auto& kind) {
        if constexpr (requires { kind.items; }) return kind.items.paths();
        return std::vector<fs::path>{};
      },
      state().dialog->kind);
  EXPECT_EQ(offered.size(), 3u);
  EXPECT_EQ(std::set<fs::path>(offered.begin(), offered.end()), three);
  rt->post(Message::CloseDialog{});

  // The Explorer list shows two of the three: the selection keeps those alone.
  QTest::mouseClick(find("files_subview_0"), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return state().stats_tab == FilesSubview::Explorer; }));
  EXPECT_EQ(state().selection, (std::set<ItemPath>{data / "movie.mp4", data / "clip.mp4"}));
  rt->post(Message::CopySelection{});
  rt->drain();
  EXPECT_EQ(state().info_text, "Copied 2 items");
}

// A folder of `n` documents held in memory, with its statistics in the cache of `s`.
const CategoryStats& show_large_folder(AppState& s, size_t n) {
  auto root = std::make_shared<DirNode>("/big");
  for (size_t i = 0; i < n; ++i) root->add_file("doc_" + std::to_string(i) + ".txt", 1000 + i, 1'600'000'000);
  s.current_path = "/big";
  s.scan_tree = root;
  s.stats_tab = FilesSubview::Categories;
  s.stats_cache.insert_or_assign("/big", std::make_shared<const CategoryStats>(compute_category_stats(root)));
  s.stats_state = CategoryStatsState{CategoryStatsState::Ready{"/big"}};
  s.sync_stats_details();
  return *s.stats_cache.at("/big");
}

TEST(StatisticsDetail, PaintsOnlyVisibleRowsAndFiltersOncePerChange) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  const CategoryStats& stats = show_large_folder(s, 20'000);
  Recorder rec;
  CategoryStatsView view(rec.fn());
  view.resize(1000, 700);
  auto colors = ThemeColors::for_theme(false);
  view.render(s, stats, colors);
  view.show();
  QApplication::processEvents();
  DetailPanel* detail = view.detail();
  DetailRowsArea* rows = detail->rows();
  ASSERT_EQ(rows->context()->size(), 20'000u);
  EXPECT_EQ(row_names(rows).front(), "doc_19999.txt");

  // Repainting after a scroll draws only the rows in view.
  rows->verticalScrollBar()->setValue(STATS_ROW_HEIGHT * 5000 + 10);
  QImage image(rows->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  rows->viewport()->render(&image);
  auto [first, end] = rows->last_painted_rows();
  EXPECT_EQ(first, 5000u);
  EXPECT_LE(end - first, static_cast<size_t>(rows->viewport()->height() / STATS_ROW_HEIGHT + 2));
  auto scrolled = rec.of<Message::CategoryListScrolled>();
  ASSERT_FALSE(scrolled.empty());
  EXPECT_EQ(scrolled.back().y, static_cast<float>(STATS_ROW_HEIGHT * 5000 + 10));

  // Renders with the same inputs (a Tick, a click elsewhere) reuse the matched list.
  uint64_t computed = s.stats_details[0].computations;
  const DetailRowsData* data = rows->context()->data.get();
  for (int i = 0; i < 5; ++i) {
    s.list_version += 1;
    s.sync_stats_details();
    view.render(s, stats, colors);
  }
  EXPECT_EQ(s.stats_details[0].computations, computed);
  EXPECT_EQ(rows->context()->data.get(), data);
  s.stats_search = "doc_1999";
  s.sync_stats_details();
  view.render(s, stats, colors);
  EXPECT_EQ(s.stats_details[0].computations, computed + 1);
  EXPECT_EQ(rows->context()->size(), 11u);  // doc_1999 and doc_19990 … doc_19999
  EXPECT_EQ(rows->verticalScrollBar()->value(), 0) << "a new list starts at the state's offset";
}

// A file 100,000 folders deep beside one at the top: the deep row's folder text is a bounded
// head and tail of the path, read from the root and ending with the folder's own names, and its
// cell is that text fitted; whether it is selected is told as for any row.
TEST(StatisticsDetail, ADeepRowShowsABoundedHeadAndTailOfItsFolder) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>("/deep")};
  for (int i = 0; i < 100'000; ++i) chain.push_back(std::make_shared<DirNode>(*chain.back(), "cc"));
  chain.back()->add_file("bottom.txt", 2000, 1'600'000'000);
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);
  chain.front()->add_file("top.txt", 1000, 1'600'000'000);
  fs::path bottom = chain.back()->path() / "bottom.txt";
  s.current_path = "/deep";
  s.scan_tree = chain.front();
  s.stats_tab = FilesSubview::Categories;
  s.stats_cache.insert_or_assign("/deep", std::make_shared<const CategoryStats>(compute_category_stats(chain.front())));
  s.stats_state = CategoryStatsState{CategoryStatsState::Ready{"/deep"}};
  s.selection = {bottom};
  // The list at once: a tree this deep would otherwise have its first list sorted on a worker.
  s.detail_inline_limit = SIZE_MAX;
  s.sync_stats_details();
  Recorder rec;
  CategoryStatsView view(rec.fn());
  view.resize(1000, 700);
  view.render(s, *s.stats_cache.at("/deep"), ThemeColors::for_theme(false));
  view.show();
  QApplication::processEvents();
  DetailRowsArea* rows = view.detail()->rows();
  ASSERT_EQ(row_names(rows), (std::vector<std::string>{"bottom.txt", "top.txt"}));
  int width = rows->viewport()->width();

  // Folders are shown with the system's own separator.
  auto shown = [](std::string_view path) {
#ifdef _WIN32
    return qs_path(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
#else
    return qs_path(path);
#endif
  };
  const DetailRowsArea::RowTexts& deep = rows->row_texts(0, width);
  QString folder = qs(deep.folder);
  EXPECT_TRUE(folder.startsWith(shown("/deep/cc/cc/")));
  EXPECT_TRUE(folder.endsWith(shown("/cc/cc")));
  EXPECT_TRUE(folder.contains(qs(CUT_MARK)));
  EXPECT_LE(static_cast<size_t>(folder.size()), 2 * SHOWN_END_CHARS + 3);
  // The cell is cut to what its width shows, from both ends.
  EXPECT_FALSE(deep.folder_cell.isEmpty());
  EXPECT_TRUE(deep.folder_cell.startsWith(shown("/x").left(1)));
  EXPECT_TRUE(deep.folder_cell.endsWith(qs_path("cc")));
  EXPECT_LT(deep.folder_cell.size(), folder.size());
  EXPECT_TRUE(rows->row_marks(0).selected);
  // Narrower and back, as a window is restored and maximised: each width shows its own cells.
  const QString wide_cell = deep.folder_cell;
  const QString narrow_cell = rows->row_texts(0, width / 2).folder_cell;
  EXPECT_LT(narrow_cell.size(), wide_cell.size());
  EXPECT_EQ(rows->row_texts(0, width).folder_cell, wide_cell);
  EXPECT_EQ(rows->row_texts(0, width / 2).folder_cell, narrow_cell);
  EXPECT_EQ(rows->row_texts(0, width / 3).folder_cell,
            fitted_shown_text(deep.folder, ui_font(11.5), detail_columns(width / 3).folder.second - 6, Qt::ElideMiddle));
  EXPECT_EQ(rows->row_texts(0, width).folder_cell, wide_cell);

  const DetailRowsArea::RowTexts& top = rows->row_texts(1, width);
  EXPECT_EQ(qs(top.folder), shown("/deep"));
  EXPECT_EQ(top.folder_cell, qs(top.folder));
  EXPECT_FALSE(rows->row_marks(1).selected);
}

TEST(StatisticsDetail, WhileAListIsComputedThePreviousRowsStayAndTheFooterSaysSo) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  s.detail_inline_limit = 0;  // every list on a worker
  const CategoryStats& stats = show_large_folder(s, 20'000);
  CategoryStatsView view(Recorder().fn());
  view.resize(1000, 700);
  auto colors = ThemeColors::for_theme(false);
  auto* footer = view.findChild<QLabel*>(QStringLiteral("stats_detail_footer"));
  DetailRowsArea* rows = view.detail()->rows();
  // Bounded by time, not by a count of ticks: under Wine on a busy machine the worker may
  // take longer than any fixed number of ticks.
  auto wait_for_list = [&] {
    tick_until(s, [&] { return !s.stats_details[0].computing(); });
    ASSERT_FALSE(s.stats_details[0].computing());
  };

  // The first list: no rows and the word without a count until it arrives.
  view.render(s, stats, colors);
  EXPECT_EQ(rows->context()->size(), 0u);
  EXPECT_EQ(footer->text(), QStringLiteral("Matched ..."));
  wait_for_list();
  view.render(s, stats, colors);
  EXPECT_EQ(rows->context()->size(), 20'000u);
  EXPECT_EQ(footer->text(), QStringLiteral("Matched 20,000"));

  // A new search text: the 20,000 rows stay while the narrower list is computed.
  update(s, Message::CategorySearchChanged{"doc_1999"});
  ASSERT_TRUE(s.stats_details[0].computing());
  view.render(s, stats, colors);
  EXPECT_EQ(rows->context()->size(), 20'000u);
  EXPECT_EQ(footer->text(), QStringLiteral("Matched ..."));
  wait_for_list();
  view.render(s, stats, colors);
  EXPECT_EQ(rows->context()->size(), 11u);
  EXPECT_EQ(footer->text(), QStringLiteral("Matched 11"));
}

TEST(StatisticsDetail, ChipsAndSortTogglesPostTheirMessages) {
  TempTree t;
  AppState s = make_test_state(t, "/h");
  auto root = std::make_shared<DirNode>("/mix");
  root->add_file("a.png", 10, std::nullopt);
  root->add_file("b.jpg", 30, std::nullopt);
  root->add_file("c & d.gif", 20, std::nullopt);
  s.current_path = "/mix";
  s.scan_tree = root;
  s.stats_tab = FilesSubview::Categories;
  s.stats_cache.insert_or_assign("/mix", std::make_shared<const CategoryStats>(compute_category_stats(root)));
  s.stats_extension_chip = "png";
  s.sync_stats_details();
  const CategoryStats& stats = *s.stats_cache.at("/mix");
  Recorder rec;
  CategoryStatsView view(rec.fn());
  view.resize(1000, 600);
  view.render(s, stats, ThemeColors::for_theme(true));
  view.show();

  // "All", then the extensions by size; the stored chip is active and selected.
  std::vector<QString> labels;
  QPushButton* png = nullptr;
  for (int i = 0; i < 4; ++i) {
    auto* chip = view.findChild<QPushButton*>(QStringLiteral("stats_extension_chip_%1").arg(i));
    ASSERT_NE(chip, nullptr);
    labels.push_back(chip->text());
    if (chip->text() == isolated(QStringLiteral("png"))) png = chip;
  }
  EXPECT_EQ(labels, (std::vector<QString>{"All", isolated(QStringLiteral("jpg")), isolated(QStringLiteral("gif")),
                                          isolated(QStringLiteral("png"))}));
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(png->property("selected").toBool());
  EXPECT_EQ(row_names(view.detail()->rows()), std::vector<std::string>{"a.png"});

  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("stats_extension_chip_0")), Qt::LeftButton);
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("stats_extension_chip_1")), Qt::LeftButton);
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("stats_min_size_4")), Qt::LeftButton);
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("stats_detail_sort_2")), Qt::LeftButton);
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("category_sort_1")), Qt::LeftButton);
  auto chips = rec.of<Message::SetExtensionChip>();
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].extension, std::nullopt);
  EXPECT_EQ(chips[1].extension, "jpg");
  ASSERT_EQ(rec.of<Message::SetMinSize>().size(), 1u);
  EXPECT_EQ(rec.of<Message::SetMinSize>()[0].mb, 1024u);
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("stats_min_size_4"))->text(), QStringLiteral("1 GB"));
  ASSERT_EQ(rec.of<Message::SetDetailSort>().size(), 1u);
  EXPECT_EQ(rec.of<Message::SetDetailSort>()[0].sort, DetailSort::Name);
  ASSERT_EQ(rec.of<Message::SetCategorySort>().size(), 1u);
  EXPECT_EQ(rec.of<Message::SetCategorySort>()[0].sort, StatsSort::Files);

  // An ampersand in a file name stays text; in Korean the labels follow the language.
  s.stats_extension_chip = "gif";
  s.language = Language::Korean;
  s.sync_stats_details();
  view.render(s, stats, ThemeColors::for_theme(true));
  EXPECT_EQ(row_names(view.detail()->rows()), std::vector<std::string>{"c & d.gif"});
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("stats_extension_chip_0"))->text(), QStringLiteral("전체"));
  EXPECT_EQ(view.detail()->search()->placeholderText(), QStringLiteral("이름 또는 경로 검색..."));

  // A cut file draws muted, a copied one does not; the selection follows the state.
  std::filesystem::path gif = "/mix/c & d.gif";
  s.clipboard.set_cut({gif});
  s.selection = {gif};
  s.list_version += 1;
  view.render(s, stats, ThemeColors::for_theme(true));
  EXPECT_TRUE(view.detail()->rows()->context()->cut_paths->contains(gif));
  EXPECT_TRUE(view.detail()->rows()->context()->selection->contains(gif));
  s.clipboard.set_copy({gif});
  s.list_version += 1;
  view.render(s, stats, ThemeColors::for_theme(true));
  EXPECT_FALSE(view.detail()->rows()->context()->cut_paths) << "a copy marks nothing as cut";
}

}  // namespace
