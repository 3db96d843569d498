// The Categories and Extensions views on large folders held in memory: the first paint after the
// statistics arrive, a new search text or minimum size (filter and sort again), one scroll step
// of the detail list, and scroll steps of a card list with 10,000 extensions. Prints the figures
// against the targets.
#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/app_state.h"
#include "ui/files/content_view.h"
#include "ui/main_window.h"
#include "ui/runtime.h"
#include "ui/statistics/category_stats_view.h"
#include "ui/statistics/extension_stats_view.h"
#include "ui/theme/fonts.h"
#include "bench_window.h"

namespace {

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// 1,000 folders of 1,000 files; `extension_of(n)` names the n-th file's extension ("" for none).
template <class ExtensionOf>
DirNodePtr build_tree(const std::string& root_path, size_t folders, size_t per_folder, ExtensionOf extension_of,
                      bool equal_files = false) {
  auto root = std::make_shared<DirNode>(root_path);
  uint64_t n = 0;
  for (size_t d = 0; d < folders; ++d) {
    auto dir = std::make_shared<DirNode>(fmt::format("{}/folder_{:04}", root_path, d));
    dir->files.reserve(per_folder, per_folder * 20);
    for (size_t f = 0; f < per_folder; ++f, ++n) {
      std::string ext = extension_of(n);
      // Names in another order than the walk's, so that no list starts out sorted.
      uint64_t id = (n * 7919) % 1'000'003;
      std::string name = ext.empty() ? fmt::format("File_{:07}", id) : fmt::format("File_{:07}.{}", id, ext);
      uint64_t size = equal_files ? 4096 : (n * 2654435761u) % 5'000'000'000ull;
      int64_t time = equal_files ? 1'600'000'000 : 1'500'000'000 + static_cast<int64_t>(n % 90'000'000);
      dir->add_file(name, size, time);
    }
    root->add_child(std::move(dir));
  }
  return root;
}

struct Bench {
  Runtime& rt;
  AppState& s;
  ContentView* content;

  // Shows `tree` with its statistics arriving as the poller would put them; returns the time
  // from their arrival to the painted view.
  double arrive(const std::string& path, DirNodePtr tree, FilesSubview tab) {
    CategoryStats stats = compute_category_stats(tree);
    s.current_path = path;
    s.scan_tree = std::move(tree);
    s.rows_sorted = true;
    s.stats_tab = tab;
    auto start = Clock::now();
    s.stats_cache.insert_or_assign(path, std::move(stats));
    s.stats_state = CategoryStatsState{CategoryStatsState::Ready{path}};
    rt.post(Message::Tick{});
    rt.drain();
    paint_detail(tab);
    return ms_since(start);
  }

  StatsSubview* view(FilesSubview tab) const {
    if (tab == FilesSubview::Categories) return content->categories();
    return content->extensions();
  }

  // Paints the detail list and the card list into images, as an exposed window would.
  void paint_detail(FilesSubview tab) {
    QWidget* rows = view(tab)->detail()->rows()->viewport();
    QImage image(rows->size(), QImage::Format_ARGB32_Premultiplied);
    rows->render(&image);
    QWidget* cards = view(tab)->list()->cards()->viewport();
    QImage card_image(cards->size(), QImage::Format_ARGB32_Premultiplied);
    cards->render(&card_image);
  }

  // A message through update and render, then the paint.
  double step(Message m, FilesSubview tab) {
    auto start = Clock::now();
    rt.post(std::move(m));
    rt.drain();
    paint_detail(tab);
    return ms_since(start);
  }
};

void detail_figures(Bench& b, const char* title, const std::string& path, DirNodePtr tree) {
  fmt::print("\n{}\n", title);
  double first = b.arrive(path, std::move(tree), FilesSubview::Categories);
  DetailRowsArea* rows = b.content->categories()->detail()->rows();
  fmt::print("  first paint after the statistics arrive: {:8.2f} ms ({} rows listed) — target < 100 ms: {}\n", first,
             rows->context()->size(), verdict(first < 100));

  double worst = 0;
  const std::pair<const char*, Message> changes[] = {
      {"search \"file_00012\"", Message::CategorySearchChanged{"file_00012"}},
      {"search \"FOLDER_0999/\"", Message::CategorySearchChanged{"FOLDER_0999/"}},
      {"search \"nothing\"", Message::CategorySearchChanged{"nothing"}},
      {"search cleared", Message::CategorySearchChanged{""}},
      {"minimum 1 GB", Message::SetMinSize{1024}},
      {"minimum 3 GB", Message::SetMinSize{3072}},
      {"minimum All", Message::SetMinSize{0}},
      {"sort by time", Message::SetDetailSort{DetailSort::Time}},
      {"sort by name", Message::SetDetailSort{DetailSort::Name}},
      {"sort by size", Message::SetDetailSort{DetailSort::Size}},
  };
  for (const auto& [name, m] : changes) {
    double ms = b.step(m, FilesSubview::Categories);
    if (std::string_view(name).starts_with("search") || std::string_view(name).starts_with("minimum")) {
      worst = std::max(worst, ms);
    }
    fmt::print("  {:<28} {:8.2f} ms ({} matched)\n", name, ms, rows->context()->size());
  }
  fmt::print("  worst search or minimum change:          {:8.2f} ms — target < 150 ms: {}\n", worst,
             verdict(worst < 150));

  std::vector<double> paints;
  size_t most = 0;
  QImage image(rows->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int max = rows->verticalScrollBar()->maximum();
  for (int i = 0; i < 100; ++i) {
    rows->verticalScrollBar()->setValue(static_cast<int>((static_cast<int64_t>(i) * 56 * 9973) % std::max(1, max)));
    auto start = Clock::now();
    b.rt.drain();  // the scroll message through update and render
    rows->viewport()->render(&image);
    paints.push_back(ms_since(start));
    most = std::max(most, rows->last_painted_rows().second - rows->last_painted_rows().first);
  }
  fmt::print("  scroll step (update, render, paint):     {:8.3f} ms median, {:.3f} ms max; at most {} rows painted "
             "(viewport {} px)\n",
             median(paints), *std::max_element(paints.begin(), paints.end()), most, rows->viewport()->height());

  std::vector<double> ticks;
  for (int i = 0; i < 100; ++i) {
    auto start = Clock::now();
    b.rt.post(Message::Tick{});
    b.rt.drain();
    ticks.push_back(ms_since(start));
  }
  fmt::print("  idle Tick + render:                      {:8.3f} ms median (the matched list is reused)\n",
             median(ticks));
}

void extension_figures(Bench& b) {
  fmt::print("\n10,000 distinct extensions, 1,000,000 files\n");
  auto tree = build_tree("/bench/ext", 1000, 1000, [](uint64_t n) { return fmt::format("e{:04}", n % 10'000); });
  double first = b.arrive("/bench/ext", std::move(tree), FilesSubview::Extensions);
  StatsCardArea* cards = b.content->extensions()->list()->cards();
  fmt::print("  first paint after the statistics arrive: {:8.2f} ms ({} cards)\n", first, cards->context()->cards.size());
  std::vector<double> steps;
  size_t most = 0;
  QImage image(cards->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int max = cards->verticalScrollBar()->maximum();
  for (int i = 0; i < 200; ++i) {
    auto start = Clock::now();
    cards->verticalScrollBar()->setValue(std::min(max, i * 3 * 20));  // a wheel notch: three steps
    b.rt.post(Message::Tick{});
    b.rt.drain();
    cards->viewport()->render(&image);
    steps.push_back(ms_since(start));
    most = std::max(most, cards->last_painted_rows().second - cards->last_painted_rows().first);
  }
  double worst = *std::max_element(steps.begin(), steps.end());
  fmt::print("  card list scroll step (with a Tick):     {:8.3f} ms median, {:.3f} ms max; at most {} cards painted "
             "— target < 16 ms: {}\n",
             median(steps), worst, most, verdict(worst < 16));
  double opened = b.step(Message::OpenExtension{std::string("e4242")}, FilesSubview::Extensions);
  fmt::print("  opening another extension:               {:8.2f} ms ({} files)\n", opened,
             b.content->extensions()->detail()->rows()->context()->size());
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  install_fonts();
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();
  rt.drain();
  auto* content = static_cast<ContentView*>(rt.window()->findChild<QWidget*>(QStringLiteral("content_view")));
  Bench b{rt, s, content};

  static const char* const MIXED[] = {"mp4", "JPG", "png", "pdf", "docx", "txt", "zip", "gz",  "mp3", "exe",
                                      "dll", "cpp", "h",   "json", "log", "dat", "bin", "",   "tmp", "Md"};
  detail_figures(b, "1,000,000 files of twenty extensions (the largest category shown)", "/bench/mixed",
                 build_tree("/bench/mixed", 1000, 1000, [](uint64_t n) { return std::string(MIXED[(n * 7919) % 20]); }));
  detail_figures(b, "1,000,000 files of one category (every file listed)", "/bench/one",
                 build_tree("/bench/one", 1000, 1000, [](uint64_t) { return std::string("txt"); }));
  detail_figures(b, "1,000,000 files of one size and one time (every order falls to the paths)", "/bench/equal",
                 build_tree("/bench/equal", 1000, 1000, [](uint64_t) { return std::string("txt"); }, true));
  extension_figures(b);
  return 0;
}
