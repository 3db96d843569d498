// The Files tab's content area and file list: formatters, the painted rows, the messages of
// headers and rows, and screenshots of the list in both themes.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QHelpEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/view/sort_order.h"
#include "support/app_fixture.h"
#include "ui/widgets/fitted_text.h"
#include "ui/files/content_view.h"
#include "ui/files/file_list_view.h"
#include "ui/main_window.h"
#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "utils/time_format.h"
#include "test_window_support.h"

namespace {

using C = ThemeColors;

AppState make_state(const TempTree& t) { return make_test_state(t, "/h"); }

// A folder of `dirs` subfolders and `files` files, shown with its sort order.
void show_folder(AppState& s, size_t dirs, size_t files) {
  auto root = std::make_shared<DirNode>("/h");
  for (size_t i = 0; i < dirs; ++i) {
    auto d = std::make_shared<DirNode>(fmt::format("/h/dir_{:04}", i));
    d->add_file("x.bin", 1000 * (i + 1), 1'700'000'000);
    root->add_child(d);
  }
  for (size_t i = 0; i < files; ++i) root->add_file(fmt::format("file_{:05}.dat", i), i * 10, 1'700'000'000);
  auto [d, f] = build_sort_order(*root, s.sort_column, s.sort_ascending);
  s.sorted_dirs = std::make_shared<const std::vector<size_t>>(std::move(d));
  s.sorted_files = std::make_shared<const std::vector<size_t>>(std::move(f));
  s.scan_tree = root;
  s.list_version += 1;
}

std::filesystem::path path_at(const FileRowsArea& rows, size_t position) {
  return file_row_item(*rows.context(), position).path();
}

}  // namespace

TEST(FileListFormat, CountsTimesSizesAndBars) {
  EXPECT_EQ(format_count_short(0), "0");
  EXPECT_EQ(format_count_short(999), "999");
  EXPECT_EQ(format_count_short(1000), "1.0K");
  EXPECT_EQ(format_count_short(999'950), "1000.0K");
  EXPECT_EQ(format_count_short(1'500'000), "1.5M");

  EXPECT_EQ(format_timestamp_at(0, 480 * 60), "1970-01-01 08:00");
  EXPECT_EQ(format_timestamp_at(86'399, 0), "1970-01-01 23:59");
  EXPECT_EQ(format_timestamp_at(3600, -120 * 60), "-");
  EXPECT_EQ(format_timestamp_at(1'709'622'599, 0), "2024-03-05 07:09");
  EXPECT_EQ(format_timestamp_at(951'782'400, 0), "2000-02-29 00:00");  // a leap day
  EXPECT_EQ(format_timestamp_at(INT64_MAX, 3600).substr(0, 1), "2");    // saturates, no overflow
  EXPECT_EQ(format_date_time_parts(std::nullopt), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(format_date_time_parts(0), std::make_pair(std::string(), std::string()));
  auto [date_text, time_text] = format_date_time_parts(1'709'622'599);
  EXPECT_EQ(date_text + " " + time_text, format_timestamp(1'709'622'599));

  EXPECT_EQ(size_color_entry(1'073'741'824), C::SIZE_HUGE);
  EXPECT_EQ(size_color_entry(1'073'741'823), C::SIZE_LARGE);
  EXPECT_EQ(size_color_entry(104'857'600), C::SIZE_LARGE);
  EXPECT_EQ(size_color_entry(104'857'599), C::TEXT);
  EXPECT_EQ(usage_bar_color_entry(0.7f), C::BAR_HIGH);
  EXPECT_EQ(usage_bar_color_entry(0.4f), C::BAR_MEDIUM);
  EXPECT_EQ(usage_bar_color_entry(0.39f), C::BAR_LOW);
  EXPECT_EQ(usage_fill_width(1.5f), 90.0f);
  EXPECT_EQ(usage_fill_width(-1.0f), 0.0f);
  EXPECT_EQ(usage_share(10, 0), 0.0f);
  EXPECT_FLOAT_EQ(usage_share(25, 100), 0.25f);

  EXPECT_EQ(header_title("Size & Usage", true, false), "Size & Usage ▼");
  EXPECT_EQ(header_title("Name", true, true), "Name ▲");
  EXPECT_EQ(header_title("Dirs", false, true), "Dirs");
}

TEST(FileList, PaintsOnlyTheRowsInViewAndPostsTheScrollOffset) {
  TempTree t;
  AppState s = make_state(t);
  show_folder(s, 20, 980);
  Recorder rec;
  FileListView view(rec.fn());
  view.resize(900, 600);
  view.render(s, ThemeColors::for_theme(false));
  view.show();
  FileRowsArea* rows = view.rows();
  ASSERT_EQ(rows->context()->total(), 1000u);
  EXPECT_EQ(rows->verticalScrollBar()->maximum(), 1000 * 52 - rows->viewport()->height());

  rows->viewport()->grab();
  int visible = (rows->viewport()->height() + 51) / 52;
  EXPECT_EQ(rows->last_painted_rows(), std::make_pair(size_t{0}, static_cast<size_t>(visible)));

  rows->verticalScrollBar()->setValue(5200);
  rows->viewport()->grab();
  auto [first, end] = rows->last_painted_rows();
  EXPECT_EQ(first, 100u);
  EXPECT_LE(end - first, static_cast<size_t>(visible + 1));
  auto scrolled = rec.of<Message::FileListScrolled>();
  ASSERT_EQ(scrolled.size(), 1u);
  EXPECT_EQ(scrolled[0].y, 5200.0f);

  // A render with the same version neither rebuilds the rows' copy nor reports a scroll.
  const FileRowsContext* before = rows->context();
  view.render(s, ThemeColors::for_theme(false));
  EXPECT_EQ(rows->context(), before);
  s.list_version += 1;
  view.render(s, ThemeColors::for_theme(false));
  EXPECT_NE(rows->context(), before);
  EXPECT_EQ(rec.of<Message::FileListScrolled>().size(), 1u);

  // A newly shown folder starts at the state's offset, silently.
  s.list_scroll_y = 0;
  show_folder(s, 0, 0);
  view.render(s, ThemeColors::for_theme(false));
  EXPECT_EQ(rows->verticalScrollBar()->value(), 0);
  rows->viewport()->grab();
  EXPECT_EQ(rows->last_painted_rows(), std::make_pair(size_t{0}, size_t{0}));
  EXPECT_EQ(rec.of<Message::FileListScrolled>().size(), 1u);

  // A folder read again whose rows come after it (a large one's, ordered on a worker) takes the
  // state's offset again once they come, silently.
  s.list_scroll_y = 5200;
  show_folder(s, 20, 980);
  IndexList dirs = s.sorted_dirs;
  IndexList files = s.sorted_files;
  s.sorted_dirs = std::make_shared<const std::vector<size_t>>();
  s.sorted_files = std::make_shared<const std::vector<size_t>>();
  view.render(s, ThemeColors::for_theme(false));
  EXPECT_EQ(rows->verticalScrollBar()->value(), 0);
  s.sorted_dirs = dirs;
  s.sorted_files = files;
  s.list_version += 1;
  view.render(s, ThemeColors::for_theme(false));
  EXPECT_EQ(rows->verticalScrollBar()->value(), 5200);
  EXPECT_EQ(rec.of<Message::FileListScrolled>().size(), 1u);
}

TEST(FileList, HeadersPostSortMessagesAndMarkTheSortedColumn) {
  TempTree t;
  AppState s = make_state(t);
  show_folder(s, 2, 3);
  Recorder rec;
  FileListView view(rec.fn());
  view.resize(1000, 400);
  view.render(s, ThemeColors::for_theme(true));
  view.show();
  std::vector<QPushButton*> headers;
  for (int i = 0; i < 5; ++i) headers.push_back(view.findChild<QPushButton*>(QStringLiteral("file_list_sort_%1").arg(i)));
  EXPECT_EQ(headers[0]->text(), QStringLiteral("Name"));
  EXPECT_EQ(headers[1]->text(), QStringLiteral("Size && Usage ▼"));
  EXPECT_TRUE(headers[1]->property("selected").toBool());
  EXPECT_FALSE(headers[0]->property("selected").toBool());

  for (auto* h : headers) QTest::mouseClick(h, Qt::LeftButton);
  ASSERT_EQ(rec.messages.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<Message::SortByName>(rec.messages[0].value));
  EXPECT_TRUE(std::holds_alternative<Message::SortBySize>(rec.messages[1].value));
  EXPECT_TRUE(std::holds_alternative<Message::SortByModified>(rec.messages[2].value));
  EXPECT_TRUE(std::holds_alternative<Message::SortByFiles>(rec.messages[3].value));
  EXPECT_TRUE(std::holds_alternative<Message::SortByDirs>(rec.messages[4].value));

  s.sort_column = SortColumn::Name;
  s.sort_ascending = true;
  view.render(s, ThemeColors::for_theme(true));
  EXPECT_EQ(headers[0]->text(), QStringLiteral("Name ▲"));
  EXPECT_EQ(headers[1]->text(), QStringLiteral("Size && Usage"));
  EXPECT_TRUE(headers[0]->property("selected").toBool());

  // A title wider than its column starts at the column's left, loses its end to "…" and keeps
  // the sort mark; it never reaches past its column.
  s.language = Language::Japanese;
  s.sort_column = SortColumn::Dirs;
  view.render(s, ThemeColors::for_theme(true));
  QCoreApplication::processEvents();
  auto* dirs = dynamic_cast<SortHeaderButton*>(headers[4]);
  ASSERT_NE(dirs, nullptr);
  EXPECT_EQ(dirs->x(), 0);
  EXPECT_LE(dirs->geometry().right(), dirs->parentWidget()->rect().right());
  QString shown = dirs->shown_text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("ディ")) && shown.endsWith(QStringLiteral("… ▲"))) << shown.toStdString();
}

// Every column title in every language is whole in its column, whichever column is sorted:
// titles are measured in fractions of a pixel and rounded up ("Modified" is 54.09 pixels wide
// and needs 55). Only the Japanese Dirs title with its sort mark is wider than its column.
TEST(FileList, ColumnTitlesAreWholeInTheirColumns) {
  TempTree t;
  AppState s = make_state(t);
  show_folder(s, 2, 3);
  FileListView view(Recorder().fn());
  view.resize(1000, 400);
  view.show();
  const SortColumn sorts[] = {SortColumn::Name, SortColumn::Size, SortColumn::Modified, SortColumn::Files,
                              SortColumn::Dirs};
  for (Language language : {Language::English, Language::SimplifiedChinese, Language::TraditionalChinese,
                            Language::Japanese, Language::Korean}) {
    const UiTexts& texts = ui_texts(language);
    const std::string_view titles[] = {texts.column_name, texts.column_size_usage, texts.column_modified,
                                       texts.column_files, texts.column_dirs};
    for (SortColumn sorted : sorts) {
      s.language = language;
      s.sort_column = sorted;
      view.render(s, ThemeColors::for_theme(false));
      QCoreApplication::processEvents();
      for (int i = 0; i < 5; ++i) {
        auto* header = view.findChild<SortHeaderButton*>(QStringLiteral("file_list_sort_%1").arg(i));
        std::string whole = header_title(titles[i], static_cast<int>(sorted) == i, s.sort_ascending);
        SCOPED_TRACE(whole);
        if (language == Language::Japanese && i == 4 && sorted == SortColumn::Dirs) {
          EXPECT_TRUE(header->shown_text().endsWith(QStringLiteral("… ▼")));
          continue;
        }
        EXPECT_EQ(header->shown_text(), QString::fromStdString(whole));
        EXPECT_LE(header->geometry().right(), header->parentWidget()->rect().right());
      }
    }
  }
}

// A name wider than its column is cut in the middle with "…", keeping its start and its end (two
// long names that differ only there draw apart); the row's tooltip shows it whole. A name that
// fits has no tooltip.
TEST(FileList, LongNamesAreCutInTheMiddleAndShowWholeInTheTooltip) {
  const std::string long_latin = "a_file_name_that_is_much_longer_than_the_two_hundred_pixels_of_the_name_column.txt";
  const std::string long_japanese = "とても長い日本語のファイル名が名前の列の端を越えて続いていく.txt";
  QFontMetrics fm(ui_font(13));
  for (const std::string& name : {long_latin, long_japanese}) {
    SCOPED_TRACE(name);
    QString whole = QString::fromStdString(name);
    QString shown = row_name_text(name, 200);
    qsizetype cut = shown.indexOf(QStringLiteral("…"));
    ASSERT_GT(cut, 0);
    EXPECT_TRUE(whole.startsWith(shown.left(cut)));
    EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".txt")));
    EXPECT_LE(fm.horizontalAdvance(shown), 200);
    EXPECT_EQ(row_name_text(name, 100000), whole);
  }
  EXPECT_EQ(row_name_text("short.txt", 200), QStringLiteral("short.txt"));
  // Twins that differ only by an invisible mark before the extension.
  const std::string plain = std::string(120, 'L') + ".txt";
  const std::string marked = std::string(120, 'L') + "\xE2\x80\x8C.txt";
  EXPECT_NE(row_name_text(plain, 200), row_name_text(marked, 200));

  TempTree t;
  AppState s = make_state(t);
  auto root = std::make_shared<DirNode>("/h");
  root->add_file(long_latin, 3000, 1'700'000'000);
  root->add_file("short.txt", 1000, 1'700'000'000);
  auto [d, f] = build_sort_order(*root, s.sort_column, s.sort_ascending);
  s.sorted_dirs = std::make_shared<const std::vector<size_t>>(std::move(d));
  s.sorted_files = std::make_shared<const std::vector<size_t>>(std::move(f));
  s.scan_tree = root;
  s.window_size = {800, 400};
  FileListView view(Recorder().fn());
  view.resize(566, 300);
  view.render(s, ThemeColors::for_theme(false));
  view.show();
  QApplication::setActiveWindow(&view);  // tooltips are for the active window
  QWidget* vp = view.rows()->viewport();
  // The tooltip a hover on row `row` shows; empty when the row took no tooltip event.
  auto hover = [&](int row) {
    QPoint at(300, 52 * row + 26);
    QHelpEvent help(QEvent::ToolTip, at, vp->mapToGlobal(at));
    help.setAccepted(false);
    QCoreApplication::sendEvent(vp, &help);
    return help.isAccepted() ? TipWindow::shown_text() : QString();
  };
  // The larger file first; its name is shown as it is, never taken for markup.
  EXPECT_EQ(hover(0), plain_tool_tip(isolated(QString::fromStdString(long_latin))));
  EXPECT_EQ(hover(1), QString());
  EXPECT_EQ(hover(5), QString());  // below the rows
  TipWindow::hide_text();
}

TEST(FileList, RowMouseEventsPostTheRowsPath) {
  TempTree t;
  AppState s = make_state(t);
  show_folder(s, 3, 50);
  Recorder rec;
  FileListView view(rec.fn());
  view.resize(900, 500);
  view.render(s, ThemeColors::for_theme(false));
  view.show();
  FileRowsArea* rows = view.rows();
  QWidget* vp = rows->viewport();

  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(100, 10));          // row 0: the largest folder
  QTest::mousePress(vp, Qt::RightButton, {}, QPoint(100, 52 * 4 + 5));  // row 4: a file
  rows->verticalScrollBar()->setValue(52 * 10 + 26);
  QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(100, 30));           // row 11
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(100, 52 * 60));       // below the last row

  auto clicked = rec.of<Message::RowClicked>();
  auto menus = rec.of<Message::ShowContextMenu>();
  auto opened = rec.of<Message::OpenItem>();
  ASSERT_FALSE(clicked.empty());
  EXPECT_EQ(clicked[0].path, std::filesystem::path("/h/dir_0002"));
  for (const auto& c : clicked) EXPECT_NE(c.path, std::filesystem::path());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].path, path_at(*rows, 4));
  EXPECT_EQ(menus[0].path.folder(), ItemPath(std::filesystem::path("/h")).text());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path, path_at(*rows, 11));
  // The click below the rows posted nothing.
  for (const auto& c : clicked) EXPECT_TRUE(c.path == clicked[0].path || c.path == path_at(*rows, 11));
}

TEST(ContentView, BodyFollowsProgressTreeAndSubview) {
  TempTree t;
  AppState s = make_state(t);
  Recorder rec;
  ContentView view(rec.fn());
  view.resize(1000, 600);
  auto colors = ThemeColors::for_theme(false);
  view.render(s, colors);
  view.show();
  auto* scan = view.findChild<QPushButton*>(QStringLiteral("content_scan_button"));
  ASSERT_NE(scan, nullptr);
  EXPECT_TRUE(scan->isVisible());
  QTest::mouseClick(scan, Qt::LeftButton);
  EXPECT_EQ(rec.of<Message::Refresh>().size(), 1u);

  show_folder(s, 1, 1);
  s.progress_text = "Working";
  view.render(s, colors);
  auto* notice = view.findChild<QLabel*>(QStringLiteral("content_notice"));
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QStringLiteral("Scanning, please wait..."));

  s.progress_text.reset();
  view.render(s, colors);
  EXPECT_TRUE(view.file_list()->isVisible());
  auto* categories = view.findChild<QPushButton*>(QStringLiteral("files_subview_1"));
  EXPECT_EQ(categories->text(), QStringLiteral("Categories"));
  QTest::mouseClick(categories, Qt::LeftButton);
  auto sub = rec.of<Message::SetFilesSubview>();
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].subview, FilesSubview::Categories);

  s.stats_tab = FilesSubview::Categories;
  s.language = Language::Japanese;
  view.render(s, colors);
  EXPECT_FALSE(view.file_list()->isVisible());
  EXPECT_TRUE(categories->property("selected").toBool());
  EXPECT_EQ(categories->text(), QStringLiteral("分類統計"));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("stats_placeholder"))->text(),
            QStringLiteral("分類統計はまだありません"));
}

TEST(ContentView, StatisticsPlaceholderFollowsTheStateOfTheShownFolder) {
  TempTree t;
  AppState s = make_state(t);
  s.current_path = "/h";
  s.stats_tab = FilesSubview::Categories;
  struct Case {
    CategoryStatsState state;
    FilesSubview tab;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{CategoryStatsState::Computing{"/h"}}, FilesSubview::Categories, "Computing category statistics..."},
      {{CategoryStatsState::Error{"/h", "boom"}}, FilesSubview::Categories, "Category statistics failed: boom"},
      {{CategoryStatsState::Error{"/other", "boom"}}, FilesSubview::Categories, "No category statistics yet"},
      {{CategoryStatsState::Computing{"/other"}}, FilesSubview::Extensions, "No extension statistics yet"},
      {{CategoryStatsState::Idle{}}, FilesSubview::Categories, "No category statistics yet"},
  };
  for (const auto& c : cases) {
    s.stats_state = c.state;
    s.stats_tab = c.tab;
    EXPECT_EQ(stats_placeholder(s), c.text);
  }
}

// The list of the generated "--ui-test" tree in both themes, written next to the test binary.
TEST(ContentView, ScreenshotOfTheTestTreeInBothThemes) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual", /*test_mode=*/true);
  rt->start(true);
  MainWindow* window = rt->window();
  window->showNormal();
  window->resize(1280, 800);
  rt->state_for_tests().window_size = {1280, 800};
  rt->post(Message::Refresh{});
  rt->drain();
  ASSERT_TRUE(rt->state().scan_tree);
  auto* content = static_cast<ContentView*>(window->findChild<QWidget*>(QStringLiteral("content_view")));
  ASSERT_NE(content, nullptr);
  FileRowsArea* rows = content->file_list()->rows();

  // One selected folder and one cut file show the selected and the dimmed look.
  AppState& s = rt->state_for_tests();
  s.selection.insert(file_row_item(*rows->context(), 1));
  s.clipboard.set_cut({file_row_item(*rows->context(), s.sorted_dirs->size()).path()});
  s.list_version += 1;

  for (bool light : {false, true}) {
    rt->state_for_tests().light_theme = light;
    rt->drain();
    QApplication::processEvents();
    QImage image = content->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QString file = QDir(QCoreApplication::applicationDirPath())
                       .filePath(light ? QStringLiteral("file_list_light.png") : QStringLiteral("file_list_dark.png"));
    EXPECT_TRUE(image.save(file));

    ThemeColors c = ThemeColors::for_theme(light);
    QWidget* header = content->findChild<QWidget*>(QStringLiteral("file_list_header"));
    QPoint in_header = header->mapTo(content, QPoint(4, 4));
    EXPECT_EQ(image.pixelColor(in_header * image.devicePixelRatio()), c[C::LIST_HEADER]);
    // Rows stand on the window background; row 1 carries the selected background.
    QPoint row0 = rows->viewport()->mapTo(content, QPoint(4, 26));
    EXPECT_EQ(image.pixelColor(row0 * image.devicePixelRatio()), c[C::BACKGROUND]);
    QPoint row1 = rows->viewport()->mapTo(content, QPoint(4, 52 + 26));
    EXPECT_EQ(image.pixelColor(row1 * image.devicePixelRatio()), c[C::SELECTED]);

    // The whole table, scrolled to where the folders end and the (first, cut) file starts.
    rows->verticalScrollBar()->setValue(52 * 95);
    QWidget* table = content->file_list();
    QString table_file = QDir(QCoreApplication::applicationDirPath())
                             .filePath(light ? QStringLiteral("file_list_table_light.png")
                                             : QStringLiteral("file_list_table_dark.png"));
    EXPECT_TRUE(table->grab().save(table_file));
    rows->verticalScrollBar()->setValue(0);
    rt->drain();
  }
  // Rows: the details pane gives way to 265 so that the middle holds the whole 796-pixel table
  // with a 200-pixel name column, beside the rows' scroll bar: nothing scrolls sideways.
  EXPECT_EQ(rows->context()->name_width, 200.0f);
  EXPECT_EQ(content->width(), 801);
  EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0);
}
