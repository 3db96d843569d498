// The Categories and Extensions subviews in the real window, populated from a scanned tree with
// long names, at small, default and large sizes, in English and Japanese and both themes: nothing
// reaches past the window, the chosen sort chips are whole, and the detail list shows its
// names, sizes and scroll bar. The pictures are saved for a person to look at.
#include <QAbstractScrollArea>
#include <QDir>
#include <QPushButton>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_window_support.h"
#include "window_fit_support.h"
#include "ui/files/content_view.h"
#include "ui/statistics/category_stats_view.h"
#include "ui/statistics/extension_stats_view.h"
#include "ui/widgets/pick_list.h"

namespace {

// Files of several categories and extensions, with long names in long folders.
void make_tree(const TempTree& t) {
  const char* files[] = {
      "data/Videos from the family holiday by the sea/2023 summer holiday at the seaside, part one.mp4",
      "data/Videos from the family holiday by the sea/clip.mkv",
      "data/Pictures/Scans of old photographs from grandmother's album/photograph_0001_front_side.png",
      "data/Pictures/small.jpg",
      "data/Documents/Annual reports of the association/Annual report 2023 with all attachments.pdf",
      "data/Documents/Annual reports of the association/notes.txt",
      "data/Documents/議事録/第三回定例会議の議事録と配布資料一式.docx",
      "data/Documents/short.md",
      "data/Archives/backup of the whole project folder before the big refactoring.tar.gz",
      "data/Music/a very long name of a song from an album nobody remembers.mp3",
      "data/code/src/a_source_file_with_a_rather_long_descriptive_name.cpp",
      "data/misc/file with a long extension.averyveryverylongextensionname",
      "data/misc/README",
  };
  uint64_t size = 3'000'000'000ULL;
  for (const char* f : files) {
    t.file(f, size);
    size = size / 2 + 1000;
  }
  // Enough documents for the detail list to scroll in the largest window.
  for (int i = 0; i < 30; ++i) t.file("data/Documents/Minutes/minutes of meeting " + std::to_string(i) + ".pdf", 4096);
}

struct Look {
  const char* name;
  Language language;
  bool light;
};

struct Shown {
  std::vector<std::string> problems;
  StatsSubview* view = nullptr;
};

// The real window at `size` over the scanned fixture, on the subview `tab`; `adjust` changes the
// state before the first frame. Saves the picture as `name`.
class StatsWindow {
 public:
  StatsWindow() { make_tree(t); }

  std::vector<std::string> show(const std::string& name, QSize size, FilesSubview tab,
                                const std::function<void(AppState&)>& adjust) {
    rt = make_runtime(t, (t.root() / "data").string());
    AppState& s = rt->state_for_tests();
    adjust(s);
    rt->start(/*hidden=*/true);
    MainWindow* w = rt->window();
    w->showNormal();
    w->resize(size);
    rt->post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
    rt->post(Message::Refresh{});
    if (!settle([&] { return s.scan_tree && !s.scan_rx; })) return {"the scan did not finish"};
    rt->post(Message::SetFilesSubview{tab});
    if (!settle([&] { return std::holds_alternative<CategoryStatsState::Ready>(s.stats_state.value); })) {
      return {"the statistics were not computed"};
    }
    if (tab == FilesSubview::Categories) rt->post(Message::OpenCategory{FileCategory::Documents});
    else rt->post(Message::OpenExtension{std::string("pdf")});
    settle([] { return true; });
    QCoreApplication::processEvents();
    if (w->size() != size) return {"the window is not at its size"};
    w->grab().save(QDir::current().filePath(QString::fromStdString(name + ".png")));
    return fit::fit_problems(w, w->findChild<QWidget*>(QStringLiteral("content_view")));
  }

  MainWindow* window() const { return rt->window(); }
  // Handles what the window's last change left: the render of the size it reported, posted
  // events and queued calls.
  void settle_all() {
    rt->drain();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    rt->drain();
  }
  StatsSubview* view(FilesSubview tab) const {
    auto* content = window()->findChild<ContentView*>(QStringLiteral("content_view"));
    if (tab == FilesSubview::Categories) return content->categories();
    return content->extensions();
  }

 private:
  bool settle(const std::function<bool()>& done) {
    return process_until([&] {
      rt->drain();
      return done();
    });
  }

  TempTree t;
  std::unique_ptr<Runtime> rt;
};

// The chosen chips, the detail list's name and size columns and its scroll bar must be whole.
void require_detail_whole(std::vector<std::string>& problems, MainWindow* w, StatsSubview* view, FilesSubview tab) {
  const char* prefix = tab == FilesSubview::Categories ? "category" : "extension";
  if (view->compact()) {
    // Too narrow for the card list beside the detail list: the cards are a pick list.
    fit::require_whole(problems, w, view->card_pick(), "the card pick list");
  } else {
    fit::require_whole(problems, w, view->findChild<QPushButton*>(QStringLiteral("%1_sort_1").arg(prefix)),
                       "the chosen card sort chip");
  }
  fit::require_whole(problems, w, view->findChild<QPushButton*>(QStringLiteral("stats_detail_sort_2")),
                     "the chosen detail sort chip");
  DetailRowsArea* rows = view->detail()->rows();
  fit::require_whole(problems, w, rows->viewport(), "the detail list");
  fit::require_whole(problems, w, rows->verticalScrollBar(), "the detail list's scroll bar");
  DetailColumns columns = detail_columns(rows->viewport()->width());
  QRect seen = fit::visible_part(rows->viewport(), w);
  QPoint origin = rows->viewport()->mapTo(w, QPoint(0, 0));
  for (auto [cell, what] : {std::pair{columns.name, "the name column"}, std::pair{columns.size, "the size column"}}) {
    QRect r(origin.x() + cell.first, seen.y(), cell.second, std::min(seen.height(), STATS_ROW_HEIGHT));
    if (cell.second < 60 || !seen.contains(r)) {
      problems.push_back(std::string(what) + " is not seen whole: " + fit::text_of(r) + " in " + fit::text_of(seen));
    }
  }
  if (seen.height() < STATS_ROW_HEIGHT) problems.push_back("the detail list shows less than a row");
}

TEST(WindowFitStats, StatisticsSubviewsFitAtEverySizeLanguageAndTheme) {
  const Look looks[] = {{"en_dark", Language::English, false},
                        {"en_light", Language::English, true},
                        {"ja_dark", Language::Japanese, false},
                        {"ja_light", Language::Japanese, true}};
  struct Case {
    const char* name;
    QSize size;
    float sidebar;
    float details;
  };
  // The panes at their stored defaults, and at the narrowest they give way to in a small window.
  const Case cases[] = {{"800x400", {800, 400}, 210, 480},
                        {"800x400_narrow_panes", {800, 400}, 80, 150},
                        {"1280x800", {1280, 800}, 210, 480},
                        {"1600x1000", {1600, 1000}, 210, 480}};
  for (FilesSubview tab : {FilesSubview::Categories, FilesSubview::Extensions}) {
    for (const Look& look : looks) {
      for (const Case& c : cases) {
        std::string name = std::string("window_fit_stats_") +
                           (tab == FilesSubview::Categories ? "categories_" : "extensions_") + look.name + "_" + c.name;
        SCOPED_TRACE(name);
        StatsWindow shown;
        auto problems = shown.show(name, c.size, tab, [&](AppState& s) {
          s.language = look.language;
          s.light_theme = look.light;
          s.sidebar_width = c.sidebar;
          s.details_width = c.details;
          s.stats_file_sort = DetailSort::Name;
          s.category_sort = StatsSort::Files;
          s.extension_sort = StatsSort::Files;
        });
        require_detail_whole(problems, shown.window(), shown.view(tab), tab);
        for (const std::string& p : problems) ADD_FAILURE() << p;
      }
    }
  }
}

// The detail list's columns at a row width: the fixed ones keep their widths, the name and the
// folder share the rest, and in narrower rows the date, the folder and the glyph give way so
// that the name and the size stay.
TEST(WindowFitStats, DetailColumnsGiveWayInOrder) {
  struct Case {
    const char* name;
    int width;
    bool glyph, folder, date;
    int name_width;
  };
  const Case cases[] = {
      {"wide: name takes three fifths of the rest", 800, true, true, true, (800 - 20 - 26 - 78 - 118) * 3 / 5},
      {"just room for name and folder beside the date", 20 + 26 + 78 + 118 + 210, true, true, true, 120},
      {"the date goes first", 20 + 26 + 78 + 118 + 209, true, true, false, (209 + 118) * 3 / 5},
      {"then the folder", 20 + 26 + 78 + 209, true, false, false, 209},
      {"then the glyph", 20 + 26 + 78 + 59, false, false, false, 59 + 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetailColumns cols = detail_columns(c.width);
    EXPECT_EQ(cols.glyph.second > 0, c.glyph);
    EXPECT_EQ(cols.folder.second > 0, c.folder);
    EXPECT_EQ(cols.date.second > 0, c.date);
    EXPECT_EQ(cols.name.second, c.name_width);
    EXPECT_EQ(cols.size.second, 78);
    // Left to right without overlap, and inside the row's padding.
    EXPECT_EQ(cols.name.first, cols.glyph.first + cols.glyph.second);
    EXPECT_EQ(cols.folder.first, cols.name.first + cols.name.second);
    EXPECT_EQ(cols.size.first, cols.folder.first + cols.folder.second);
    EXPECT_LE(cols.size.first + cols.size.second + cols.date.second, c.width - 10);
  }
}

// A resize lays the window out in full before it is painted at the new size: nothing moves,
// comes or goes once the events it left (the render of its size, the layouts' requests, the
// scroll areas' queued bar checks) are handled. Each such move was another layout and paint of
// the middle just after the first.
TEST(WindowFitStats, AResizeLaysTheWindowOutBeforeItIsPainted) {
  StatsWindow shown;
  auto problems = shown.show("window_fit_stats_resized", {1280, 800}, FilesSubview::Categories, [](AppState&) {});
  for (const std::string& p : problems) ADD_FAILURE() << p;
  MainWindow* w = shown.window();
  auto layout_of = [w] {
    std::map<const QWidget*, std::pair<QRect, bool>> seen;
    for (const QWidget* child : w->findChildren<QWidget*>()) {
      seen[child] = {QRect(child->mapTo(w, QPoint(0, 0)), child->size()), child->isVisibleTo(w)};
    }
    return seen;
  };
  for (QSize size : {QSize(800, 400), QSize(1280, 800), QSize(1600, 1000), QSize(1280, 800)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    w->resize(size);
    auto after_resize = layout_of();
    shown.settle_all();
    auto settled = layout_of();
    for (const auto& [child, place] : settled) {
      auto it = after_resize.find(child);
      if (it == after_resize.end()) continue;  // made since
      EXPECT_EQ(it->second.second, place.second) << child->objectName().toStdString() << " came or went";
      if (place.second) {
        EXPECT_EQ(it->second.first, place.first) << child->objectName().toStdString() << " ("
                                                 << child->metaObject()->className() << ") moved";
      }
    }
  }
}

// The detail list's scroll handle is drawn 10 px wide, not merged with a line of its colour
// beside it.
TEST(WindowFitStats, DetailListHandleIsTenPixelsWide) {
  StatsWindow shown;
  auto problems = shown.show("window_fit_stats_handle", {1280, 800}, FilesSubview::Categories, [](AppState&) {});
  for (const std::string& p : problems) ADD_FAILURE() << p;
  QScrollBar* bar = shown.view(FilesSubview::Categories)->detail()->rows()->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  QImage image = shown.window()->grab().toImage();
  QPoint at = bar->mapTo(shown.window(), QPoint(bar->width() / 2, 12));  // inside the handle at the top
  QRgb handle = image.pixel(at);
  int left = at.x();
  int right = at.x();
  while (left > 0 && image.pixel(left - 1, at.y()) == handle) --left;
  while (right + 1 < image.width() && image.pixel(right + 1, at.y()) == handle) ++right;
  EXPECT_EQ(bar->width(), 10);
  EXPECT_EQ(right - left + 1, 10) << "the handle reads as " << right - left + 1 << " px";
}

}  // namespace
