// The real window at small, middle and large sizes, in Latin and CJK languages and both
// themes: nothing of the Files tab reaches past the window, no label is narrower than its text,
// and what the user needs of the list (the subview buttons, the Name and Size columns, the
// rows' scroll bar; every column at the default size) is seen whole. Measured from the widgets'
// geometry and font metrics; the pictures are saved for a person to look at.
#include <QAbstractScrollArea>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_window_support.h"
#include "window_fit_support.h"
#include "settings/texts.h"
#include "ui/files/file_list_view.h"
#include "ui/files/sidebar_view.h"
#include "ui/main_window.h"
#include "ui/widgets/row_list_area.h"

namespace {

struct Look {
  const char* name;
  Language language;
};

const Look LOOKS[] = {{"en", Language::English}, {"ja", Language::Japanese}, {"ko", Language::Korean}};

std::string size_name(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// What the details pane shows when the pane is to show no item: its hint.
const std::string NO_DETAILS = "(none)";

// The Files tab of `rt`'s window at `size`, after `adjust` changed the state; the details pane
// shows `details` (the shown folder when empty, the hint for NO_DETAILS). Saves the picture as `name`. Returns the
// problems of the tab's body, or why it could not be shown.
std::vector<std::string> show_files_tab(Runtime& rt, const std::string& name, QSize size,
                                        const std::function<void(AppState&)>& adjust,
                                        const std::string& details = std::string()) {
  AppState& s = rt.state_for_tests();
  MainWindow* w = rt.window();
  adjust(s);
  if (details == NO_DETAILS) s.details_path.reset();
  else s.details_path = details.empty() ? s.current_path : details;
  s.details_version += 1;
  s.sidebar_version += 1;
  s.header_version += 1;
  s.list_version += 1;
  w->showNormal();
  w->resize(size);
  rt.post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
  rt.drain();
  // Layouts settle over a few rounds of posted events (a scroll bar hides once its range is 0).
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  if (w->size() != size) return {"the window is not at its size"};
  const char* pane = details == NO_DETAILS ? "details_hint" : "details_content";
  if (w->findChild<QWidget*>(QString::fromUtf8(pane)) == nullptr) return {"the details pane shows nothing"};
  w->grab().save(QDir::current().filePath(QString::fromStdString(name + ".png")));
  return fit::fit_problems(w, w);
}

// The same over the "--ui-test" tree, in a runtime of its own.
std::vector<std::string> shown_problems(const std::string& name, QSize size, const std::function<void(AppState&)>& adjust) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  adjust(rt->state_for_tests());
  rt->start(/*hidden=*/true);
  rt->post(Message::Refresh{});
  rt->drain();
  if (!rt->state().scan_tree) return {"no tree was shown"};
  return show_files_tab(*rt, name, size, [](AppState&) {});
}

// The column titles of the list in the state's language, each with its sort mark.
std::vector<QString> column_titles(const AppState& s) {
  const UiTexts& t = ui_texts(s.language);
  const std::string_view titles[] = {t.column_name, t.column_size_usage, t.column_modified, t.column_files,
                                     t.column_dirs};
  std::vector<QString> out;
  for (size_t i = 0; i < 5; ++i) {
    out.push_back(QString::fromStdString(
        header_title(titles[i], static_cast<size_t>(s.sort_column) == i, s.sort_ascending)));
  }
  return out;
}

// What the user needs of the Explorer list, seen whole: the three subview buttons, the Name and
// Size titles (all five from the default size up), the rows' vertical scroll bar; and no title
// shortened in its column.
void require_list_whole(std::vector<std::string>& problems, const MainWindow* w, const AppState& s, bool all_columns) {
  for (int i = 0; i < 3; ++i) {
    fit::require_whole(problems, w, w->findChild<QWidget*>(QStringLiteral("files_subview_%1").arg(i)),
                       "subview button " + std::to_string(i));
  }
  std::vector<QString> titles = column_titles(s);
  for (int i = 0; i < 5; ++i) {
    auto* header = w->findChild<SortHeaderButton*>(QStringLiteral("file_list_sort_%1").arg(i));
    if (i < 2 || all_columns) fit::require_whole(problems, w, header, "column title " + titles[i].toStdString());
    if (header != nullptr && header->shown_text() != titles[i]) {
      problems.push_back("column title " + titles[i].toStdString() + " shows as " + header->shown_text().toStdString());
    }
  }
  auto* rows = w->findChild<QAbstractScrollArea*>(QStringLiteral("browse_resource_list_scroll_y"));
  fit::require_whole(problems, w, rows == nullptr ? nullptr : rows->verticalScrollBar(), "the rows' scroll bar");
}

// A scanned folder with names wider than any name column (Latin and Japanese, a folder and a
// file) and enough entries for the list to scroll at every size.
class FilesTabFit : public ::testing::Test {
 protected:
  void SetUp() override {
    long_dir = t.dir("an_extremely_long_folder_name_that_runs_far_past_the_edge_of_the_name_column").string();
    t.file("an_extremely_long_folder_name_that_runs_far_past_the_edge_of_the_name_column/inside.bin", 3 << 20);
    long_file = t.file("とても長い日本語のファイル名がリストの名前の列の端を越えて続いていく例のファイルです.txt", 5 << 20)
                    .string();
    for (int i = 0; i < 24; ++i) t.file("docs/file_" + std::to_string(i) + ".dat", (i + 1) << 10);
    for (int i = 0; i < 24; ++i) t.file("file_" + std::to_string(i) + ".dat", (i + 1) << 12);
    rt = make_runtime(t, t.root().string());
    rt->start(/*hidden=*/true);
    rt->post(Message::Refresh{});
    ASSERT_TRUE(process_until([&] {
      rt->drain();
      return rt->state().scan_tree && rt->state().rows_sorted && !rt->state().progress_text;
    })) << "the folder was not scanned";
  }

  TempTree t;
  std::unique_ptr<Runtime> rt;
  std::string long_dir;
  std::string long_file;
};

}  // namespace

TEST_F(FilesTabFit, ExplorerWithLongNamesFitsAtEverySizeLanguageAndTheme) {
  const QSize sizes[] = {{800, 400}, {1280, 800}, {1600, 1000}};
  struct Details {
    const char* name;
    std::string path;
  };
  const Details shown[] = {{"folder", long_dir}, {"file", long_file}, {"hint", NO_DETAILS}};
  for (const Look& look : LOOKS) {
    for (bool light : {false, true}) {
      for (QSize size : sizes) {
        for (const Details& details : shown) {
          std::string name = std::string("window_fit_files_") + look.name + (light ? "_light_" : "_dark_") +
                             size_name(size) + "_" + details.name;
          SCOPED_TRACE(name);
          auto problems = show_files_tab(
              *rt, name, size,
              [&](AppState& s) {
                s.light_theme = light;
                s.language = look.language;
                // Sorted by name: the Size title shows without its mark, as the others.
                s.sort_column = details.name == std::string("file") ? SortColumn::Name : SortColumn::Size;
              },
              details.path);
          require_list_whole(problems, rt->window(), rt->state(), size.width() >= 1280);
          for (const std::string& p : problems) ADD_FAILURE() << p;
        }
      }
    }
  }
}

// At the default size, in every language, the file's stat cards show their values whole: the
// Last Modified date and time takes a second line rather than lose its day and time.
TEST_F(FilesTabFit, FileCardsAreWholeAtTheDefaultSizeInEveryLanguage) {
  for (Language language : ALL_LANGUAGES) {
    std::string name = "window_fit_files_cards_" + std::to_string(static_cast<int>(language));
    SCOPED_TRACE(name);
    auto problems = show_files_tab(*rt, name, {1280, 800}, [&](AppState& s) { s.language = language; }, long_file);
    // The pane shown; the one it replaced may wait for its deletion.
    QWidget* pane = nullptr;
    for (QWidget* w : rt->window()->findChildren<QWidget*>(QStringLiteral("details_content"))) {
      if (w->isVisible()) pane = w;
    }
    ASSERT_NE(pane, nullptr);
    QList<QWidget*> cards = pane->findChildren<QWidget*>(QStringLiteral("stat_card"));
    ASSERT_EQ(cards.size(), 4);
    for (QWidget* card : cards) fit::require_texts_whole(problems, rt->window(), card, "a stat card");
    // The second card is the modification time, and the file has one.
    QList<FittedLabel*> modified = cards[1]->findChildren<FittedLabel*>();
    ASSERT_FALSE(modified.isEmpty());
    EXPECT_EQ(modified.first()->full_text().size(), 16) << modified.first()->full_text().toStdString();
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}

// The stored pane widths are kept while a narrow window shows the panes narrower, and come back
// when the window is wide again.
TEST_F(FilesTabFit, NarrowWindowKeepsTheStoredPaneWidths) {
  auto widths = [&] {
    return std::make_pair(rt->window()->findChild<QWidget*>(QStringLiteral("sidebar_box"))->width(),
                          rt->window()->findChild<QWidget*>(QStringLiteral("details_box"))->width());
  };
  auto problems = show_files_tab(*rt, "window_fit_files_narrow", {800, 400}, [](AppState& s) {
    s.sidebar_width = 400;
    s.details_width = 500;
  });
  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(widths(), std::make_pair(80, 150));
  EXPECT_EQ(rt->state().sidebar_width, 400);
  EXPECT_EQ(rt->state().details_width, 500);
  // The drive cards' bars follow the shown sidebar, not the stored width.
  QList<DriveCard*> cards = rt->window()->findChildren<DriveCard*>();
  ASSERT_FALSE(cards.isEmpty());
  for (const DriveCard* card : cards) EXPECT_EQ(card->look().sidebar_width, 80);
  // The panes take their widths, and the lists show or hide their scroll bars, in the resize
  // itself: the window is painted at its new size once, not again after the resize's render.
  rt->window()->resize(1920, 1200);
  EXPECT_EQ(widths(), std::make_pair(400, 500));
  for (RowListArea* list : rt->window()->findChildren<RowListArea*>()) {
    if (!list->isVisible()) continue;
    EXPECT_EQ(list->verticalScrollBar()->isVisibleTo(list), list->verticalScrollBar()->maximum() > 0)
        << list->objectName().toStdString();
  }
  problems = show_files_tab(*rt, "window_fit_files_wide_again", {1920, 1200}, [](AppState&) {});
  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(widths(), std::make_pair(400, 500));
  for (const DriveCard* card : cards) EXPECT_EQ(card->look().sidebar_width, 400);
}

TEST(WindowFit, FilesTabStaysInsideTheWindowAtEverySizeLanguageAndTheme) {
  const QSize sizes[] = {{800, 400}, {1024, 700}, {1280, 800}, {1600, 1000}};
  for (const Look& look : LOOKS) {
    for (bool light : {false, true}) {
      for (QSize size : sizes) {
        std::string name = std::string("window_fit_") + look.name + (light ? "_light_" : "_dark_") + size_name(size);
        SCOPED_TRACE(name);
        auto problems = shown_problems(name, size, [&](AppState& s) {
          s.light_theme = light;
          s.language = look.language;
        });
        for (const std::string& p : problems) ADD_FAILURE() << p;
      }
    }
  }
}

// The narrowest sidebar beside the widest details pane in the smallest window: the panes give
// way and the sidebar's texts shorten or wrap, with and without favourites.
TEST(WindowFit, NarrowestSidebarAndWidestPaneAtTheMinimumSize) {
  for (bool with_favorite : {false, true}) {
    std::string name = std::string("window_fit_narrow_sidebar") + (with_favorite ? "_favorite" : "");
    SCOPED_TRACE(name);
    auto problems = shown_problems(name, {800, 400}, [&](AppState& s) {
      s.language = Language::Japanese;
      s.sidebar_width = 400;
      s.details_width = 500;
      if (with_favorite) s.favorites.push_back(Favorite{"ドキュメントと写真", "/virtual/home/docs"});
    });
    for (const std::string& p : problems) ADD_FAILURE() << p;
    problems = shown_problems(name + "_80", {800, 400}, [&](AppState& s) {
      s.language = Language::Japanese;
      s.sidebar_width = 80;
      if (with_favorite) s.favorites.push_back(Favorite{"ドキュメントと写真", "/virtual/home/docs"});
    });
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}
