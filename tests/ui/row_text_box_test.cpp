// A name whose marks reach far above and below its line (a letter carrying dozens of combining
// accents) stays in the box of its own row, card or crumb: the window around it looks exactly
// as it does beside the plain twin of that name.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_ops/fake_file_system_ops.h"
#include "test_window_support.h"
#include "ui/history/change_rows.h"
#include "ui/main_window.h"
#include "ui/widgets/row_list_area.h"
#include "utils/path_text.h"

namespace {

namespace fs = std::filesystem;

// "n31z" as it is, and with 40 combining acute accents stacked on its "z".
const std::string PLAIN = "n31z";
const std::string MARKED = [] {
  std::string s = PLAIN;
  for (int i = 0; i < 40; ++i) s += "\u0301";
  return s;
}();

// The smallest rectangle holding every pixel in which two images of one size differ; empty
// when none does.
QRect changed_pixels(const QImage& a, const QImage& b) {
  QRect changed;
  if (a.size() != b.size()) return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    }
  }
  return changed;
}

// The rows of a painted list as rectangles of its viewport: the runs of viewport lines that
// lie in one row.
template <class Area>
std::vector<QRect> row_boxes(const Area* area) {
  std::vector<QRect> boxes;
  if (area == nullptr) return boxes;
  const int width = area->viewport()->width();
  const int height = area->viewport()->height();
  std::optional<size_t> row;
  int start = 0;
  for (int y = 0; y <= height; ++y) {
    std::optional<size_t> here = y < height ? area->row_at(y) : std::nullopt;
    if (here == row) continue;
    if (row) boxes.push_back(QRect(0, start, width, y - start));
    row = here;
    start = y;
  }
  return boxes;
}

class RowTextBoxes : public LiveWindow {
 protected:
  void SetUp() override {
    start_window(std::make_shared<FakeFileSystemOps>(t.dir(".local-share")));
    // Three executables, the middle one the twin, and in a folder below, three extensions, the
    // middle one the twin; all of one time, so that only the twin's name differs between the
    // two looks, and each list holds one twin.
    dir = t.dir("names");
    const std::vector<std::pair<std::string, uint64_t>> files = {{"n30.exe", 3000},       {PLAIN + ".exe", 2000},
                                                                 {"n32.exe", 1000},       {"ext/e.e30", 700},
                                                                 {"ext/e." + PLAIN, 500}, {"ext/e.e32", 300}};
    const auto when = fs::file_time_type::clock::now();
    for (const auto& [name, size] : files) fs::last_write_time(t.file("names/" + name, size), when);
  }

  // Names the twin files `twin` and shows their folder, scanned again.
  void show_folder(const std::string& twin) {
    const std::string other = twin == PLAIN ? MARKED : PLAIN;
    for (const auto& [from, to] : {std::pair(other + ".exe", twin + ".exe"), std::pair("ext/e." + other, "ext/e." + twin)}) {
      if (fs::exists(dir / path_from_utf8(from))) fs::rename(dir / path_from_utf8(from), dir / path_from_utf8(to));
    }
    rt->post(Message::ShowFiles{});
    rt->post(Message::NavigateTo{dir});
    rt->post(Message::Refresh{});
    const fs::path twin_file = dir / path_from_utf8(twin + ".exe");
    ASSERT_TRUE(settle([&] {
      if (!state().scan_tree || state().scan_tree->path() != dir || !state().rows_sorted || state().scan_rx) return false;
      const auto& files = state().scan_tree->files;
      return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.path() == twin_file; });
    }));
  }

  void show_statistics(const std::string& twin, FilesSubview subview) {
    show_folder(twin);
    rt->post(Message::SetFilesSubview{subview});
    if (subview == FilesSubview::Categories) rt->post(Message::OpenCategory{FileCategory::Executables});
    ASSERT_TRUE(settle([&] {
      return std::holds_alternative<CategoryStatsState::Ready>(state().stats_state.value) &&
             (subview != FilesSubview::Categories ||
              (state().stats_details[0].key.has_value() && !state().stats_details[0].computing()));
    }));
  }

  // A comparison of three top-level folders, the middle one the twin, the first of which,
  // shown in Change Details, holds three folders, the middle one the twin again.
  void show_comparison(const std::string& twin) {
    AppState& s = rt->state_for_tests();
    if (s.main_view != MainTab::History) {
      rt->post(Message::ShowHistory{});
      rt->drain();
    }
    s.timeline_key = "_srv";
    s.snapshot_keys = {"_srv"};
    s.snapshots = {{2000, "/x/_srv_2000.snap"}, {1000, "/x/_srv_1000.snap"}};
    s.snapshot_a = DailySnapshot{};
    s.snapshot_b = DailySnapshot{};
    SnapshotComparison c;
    for (const auto& [name, size] : std::vector<std::pair<std::string, int64_t>>{{"n30", 3000},
                                                                                   {twin, 2000},
                                                                                   {"n32", 1000},
                                                                                   {"n30\\a30", 1500},
                                                                                   {"n30\\" + twin, 1000},
                                                                                   {"n30\\a32", 500}}) {
      DirChange row = change_row(name, name.substr(name.rfind('\\') + 1), size);
      row.new_size = static_cast<uint64_t>(size);
      c.dir_changes.push_back(row);
    }
    c.total_delta = 6000;
    // The comparison it replaces stays alive until the new one is drawn: the views tell
    // comparisons apart by where their rows lie.
    std::optional<SnapshotComparison> replaced = std::exchange(s.comparison, std::move(c));
    s.change_folder = "n30";
    rt->post(Message::Tick{});
    ASSERT_TRUE(settle([&] { return find("change_details_rows") && find("change_details_rows")->isVisible(); }));
  }

  void show_cleanup(const std::string& twin) {
    AppState& s = rt->state_for_tests();
    s.advisor_items.clear();
    const std::vector<std::pair<std::string, uint64_t>> rows = {{"n30", 3000}, {twin, 2000}, {"n32", 1000}};
    for (const auto& [name, size] : rows) {
      CleanupItem item;
      // The twin is both the name and the folder that the location line names.
      item.path = t.root() / "c" / path_from_utf8(name) / path_from_utf8(name + ".bin");
      item.name = name + ".bin";
      item.size = size;
      item.category = CleanupCategory::LargeFiles;
      s.advisor_items.push_back(item);
    }
    s.advisor_version += 1;
    rt->post(Message::ShowCleanup{});
    ASSERT_TRUE(settle([&] { return find("cleanup_candidate_list") && find("cleanup_candidate_list")->isVisible(); }));
  }

  void show_favorites(const std::string& twin) {
    rt->post(Message::ShowFiles{});
    AppState& s = rt->state_for_tests();
    s.favorites = {{"n30", "/n30"}, {twin, "/" + twin}, {"n32", "/n32"}};
    s.sidebar_version += 1;
    rt->post(Message::Tick{});
    ASSERT_TRUE(settle([&] { return find("favorite_2") != nullptr; }));
  }

  // The twin is the last crumb, so that nothing after it moves should its width differ.
  void show_crumbs(const std::string& twin) {
    rt->post(Message::ShowFiles{});
    rt->drain();
#ifdef _WIN32
    rt->state_for_tests().path_bar_text = "C:\\n30\\n32\\" + twin;
#else
    rt->state_for_tests().path_bar_text = "/n30/n32/" + twin;
#endif
    rt->post(Message::Tick{});
    ASSERT_TRUE(settle([&] { return find("path_bar_crumb_3") != nullptr; }));
  }

  // The rectangles of the widgets named `name_of(i)` inside `root`, as long as they exist.
  std::vector<QRect> widget_boxes(QWidget* root, const std::function<QString(int)>& name_of) {
    std::vector<QRect> boxes;
    for (int i = 0;; ++i) {
      QWidget* w = find(name_of(i).toUtf8().constData());
      if (w == nullptr) return boxes;
      boxes.push_back(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
    }
  }

  // What `widget` shows now, after the views drew what the state asks for.
  QImage shot(QWidget* widget) {
    rt->drain();
    QCoreApplication::processEvents();
    return widget->grab().toImage();
  }

  fs::path dir;
};

QWidget* viewport_of(QWidget* area) {
  auto* scroll = qobject_cast<QAbstractScrollArea*>(area);
  return scroll != nullptr ? scroll->viewport() : area;
}

}  // namespace

// Each view is drawn once with the plain name and once with the marked one: every pixel that
// differs lies in one box, the twin's own row, card or crumb.
TEST_F(RowTextBoxes, MarksStayInTheirOwnRowCardAndCrumb) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> show;
    const char* widget;
    std::function<std::vector<QRect>(QWidget*)> boxes;
  };
  auto rows_of_list = [](QWidget* area) { return row_boxes(dynamic_cast<RowListArea*>(area)); };
  auto rows_of_changes = [](QWidget* area) { return row_boxes(dynamic_cast<ChangeRowsArea*>(area)); };
  const Case cases[] = {
      {"file list", [&](const std::string& twin) { show_folder(twin); }, "browse_resource_list_scroll_y", rows_of_list},
      {"category detail list", [&](const std::string& twin) { show_statistics(twin, FilesSubview::Categories); },
       "category_stats_detail_scroll", rows_of_list},
      {"extension cards", [&](const std::string& twin) { show_statistics(twin, FilesSubview::Extensions); },
       "extension_card_list", rows_of_list},
      {"Change Details rows", [&](const std::string& twin) { show_comparison(twin); }, "change_details_rows",
       rows_of_changes},
      {"History ranking", [&](const std::string& twin) { show_comparison(twin); }, "history_ranking", rows_of_changes},
      {"C: Clean list, name and location lines", [&](const std::string& twin) { show_cleanup(twin); },
       "cleanup_candidate_list", rows_of_list},
      {"sidebar favourites", [&](const std::string& twin) { show_favorites(twin); }, "sidebar",
       [&](QWidget* root) { return widget_boxes(root, [](int i) { return QStringLiteral("favorite_%1").arg(i); }); }},
      {"path bar crumbs", [&](const std::string& twin) { show_crumbs(twin); }, "path_bar_crumbs",
       [&](QWidget* root) { return widget_boxes(root, [](int i) { return QStringLiteral("path_bar_crumb_%1").arg(i); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.show(PLAIN), ::testing::Test::HasFatalFailure()) return;
    QWidget* shown = viewport_of(find(c.widget));
    ASSERT_NE(shown, nullptr);
    const QImage plain = shot(shown);
    if (c.show(MARKED), ::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(viewport_of(find(c.widget)), shown) << "the same widget shows both";
    const QImage marked = shot(shown);
    const QRect changed = changed_pixels(plain, marked);
    ASSERT_FALSE(changed.isEmpty()) << "the marked name is drawn";
    const std::vector<QRect> boxes = c.boxes(find(c.widget));
    const bool inside_one = std::any_of(boxes.begin(), boxes.end(), [&](const QRect& box) { return box.contains(changed); });
    EXPECT_TRUE(inside_one) << "changed pixels x " << changed.x() << " y " << changed.y() << " w " << changed.width()
                            << " h " << changed.height();
    if (!inside_one) {
      const QString base = QDir::current().filePath(QStringLiteral("row_text_box_%1").arg(&c - cases));
      plain.save(base + QStringLiteral("_plain.png"));
      marked.save(base + QStringLiteral("_marked.png"));
    }
  }
}
