// The Categories and Extensions views on large folders held in memory, driven through the real
// window's event loop as a user would: opening a view on a freshly scanned tree (statistics and
// list computed on workers) until its rows are painted, each key of a search typed and erased,
// minimum sizes and sorts, switching between the views, scroll steps of the detail list and of
// a card list with 10,000 extensions. Beside each time it prints the longest stall of the UI
// thread meanwhile (the longest gap between ticks of a 5 ms timer). Prints the figures against
// the targets; `--millions N` makes the folders N million files (default 1). Last (or alone, with
// `--deep-only`), a detail list whose rows lie 50,000 folders deep against the same list of
// shallow rows: its paints, hovers and resizes, in CPU time of the UI thread, must cost about
// what the shallow ones do.
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QToolTip>

#include <fmt/format.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "ui/files/content_view.h"
#include "ui/main_window.h"
#include "ui/runtime.h"
#include "ui/stall_probe.h"
#include "ui/statistics/category_stats_view.h"
#include "ui/statistics/extension_stats_view.h"
#include "bench_window.h"

namespace {

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// `folders` folders of `per_folder` files; `extension_of(n)` names the n-th file's extension
// ("" for none).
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

// The time of one action and the longest UI-thread stall while it ran.
struct Figure {
  double ms = 0;
  double stall_ms = 0;
};

struct Bench {
  Runtime& rt;
  AppState& s;
  ContentView* content;
  StallProbe& probe;
  double worst_stall = 0;

  StatsSubview* view(FilesSubview tab) const {
    if (tab == FilesSubview::Categories) return content->categories();
    return content->extensions();
  }

  // True when the shown view's statistics are there, its list is the state's current one and
  // the rows show it.
  bool settled(FilesSubview tab) const {
    if (s.stats_tab != tab || !s.shown_stats()) return false;
    const StatsDetailList& d = s.stats_details[tab == FilesSubview::Categories ? 0 : 1];
    if (d.computing()) return false;
    const DetailRowsContext* ctx = view(tab)->detail()->rows()->context();
    return d.files == nullptr || (ctx != nullptr && ctx->data && ctx->data->files == d.files);
  }

  // Paints the detail list and the card list into images, as an exposed window would.
  void paint(FilesSubview tab) {
    QWidget* rows = view(tab)->detail()->rows()->viewport();
    QImage image(rows->size(), QImage::Format_ARGB32_Premultiplied);
    rows->render(&image);
    QWidget* cards = view(tab)->list()->cards()->viewport();
    QImage card_image(cards->size(), QImage::Format_ARGB32_Premultiplied);
    cards->render(&card_image);
  }

  // Posts `m` and runs the event loop (Ticks included) until the view has settled and painted.
  Figure act(Message m, FilesSubview tab) {
    probe.reset();
    auto start = Clock::now();
    rt.post(std::move(m));
    rt.drain();  // the message through update and render, before anything is waited for
    auto deadline = start + std::chrono::seconds(120);
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (!settled(tab) && Clock::now() < deadline);
    paint(tab);
    Figure f{ms_since(start), probe.longest_ms()};
    worst_stall = std::max(worst_stall, f.stall_ms);
    return f;
  }

  size_t rows_listed(FilesSubview tab) const {
    const DetailRowsContext* ctx = view(tab)->detail()->rows()->context();
    return ctx ? ctx->size() : 0;
  }

  // A freshly scanned tree at `path` whose statistics are not computed yet; the previous
  // tree's statistics go first, so that one tree is held at a time.
  void load(const std::string& path, DirNodePtr tree) {
    rt.post(Message::ShowFiles{});
    s.stats_cache.clear();
    s.stats_search.clear();
    s.min_size_mb = 0;
    s.stats_file_sort = DetailSort::Size;
    s.stats_category = NO_CATEGORY;
    s.stats_extension.reset();
    s.current_path = path;
    s.scan_tree = std::move(tree);
    s.rows_sorted = true;
    rt.drain();
  }
};

void print_figure(std::string_view name, const Figure& f, size_t rows) {
  fmt::print("  {:<34} {:8.1f} ms to rows, UI stall {:6.1f} ms ({} rows)\n", name, f.ms, f.stall_ms, rows);
}

void detail_figures(Bench& b, const char* title, const std::string& path, DirNodePtr tree, bool typing) {
  fmt::print("\n{}\n", title);
  b.load(path, std::move(tree));
  Figure first = b.act(Message::SetFilesSubview{FilesSubview::Categories}, FilesSubview::Categories);
  print_figure("open Categories (stats + list)", first, b.rows_listed(FilesSubview::Categories));
  fmt::print("  first paint: {:.1f} ms — target < 1000 ms: {}\n", first.ms, verdict(first.ms < 1000));

  double worst_key = 0;
  if (typing) {
    const std::string text = "file_0012";
    std::vector<std::string> steps;
    for (size_t i = 1; i <= text.size(); ++i) steps.push_back(text.substr(0, i));
    for (size_t i = text.size(); i-- > 0;) steps.push_back(text.substr(0, i));
    for (const std::string& typed : steps) {
      Figure f = b.act(Message::CategorySearchChanged{typed}, FilesSubview::Categories);
      worst_key = std::max(worst_key, f.ms);
      print_figure(fmt::format("search \"{}\"", typed), f, b.rows_listed(FilesSubview::Categories));
    }
    fmt::print("  slowest search key to its rows: {:.1f} ms — target < 150 ms: {}\n", worst_key,
               verdict(worst_key < 150));
  }
  const std::pair<const char*, Message> changes[] = {
      {"search \"FOLDER_0999/\"", Message::CategorySearchChanged{"FOLDER_0999/"}},
      {"search cleared", Message::CategorySearchChanged{""}},
      {"minimum 1 GB", Message::SetMinSize{1024}},
      {"minimum 3 GB", Message::SetMinSize{3072}},
      {"minimum All", Message::SetMinSize{0}},
      {"sort by time", Message::SetDetailSort{DetailSort::Time}},
      {"sort by name", Message::SetDetailSort{DetailSort::Name}},
      {"sort by size", Message::SetDetailSort{DetailSort::Size}},
  };
  for (const auto& [name, m] : changes) {
    Figure f = b.act(m, FilesSubview::Categories);
    print_figure(name, f, b.rows_listed(FilesSubview::Categories));
  }

  // Switching: the first visit of Extensions computes its list, the returns show kept ones.
  double worst_return = 0;
  for (int round = 0; round < 2; ++round) {
    for (FilesSubview tab : {FilesSubview::Extensions, FilesSubview::Categories}) {
      Figure f = b.act(Message::SetFilesSubview{tab}, tab);
      if (round > 0 || tab == FilesSubview::Categories) worst_return = std::max(worst_return, f.ms);
      print_figure(tab == FilesSubview::Extensions ? "switch to Extensions" : "switch to Categories", f,
                   b.rows_listed(tab));
    }
  }
  fmt::print("  slowest return to a computed view: {:.1f} ms — target one frame (< 16 ms): {}\n", worst_return,
             verdict(worst_return < 16));

  DetailRowsArea* rows = b.content->categories()->detail()->rows();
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
}

void extension_figures(Bench& b) {
  fmt::print("\n10,000 distinct extensions, 1,000,000 files\n");
  b.load("/bench/ext", build_tree("/bench/ext", 1000, 1000, [](uint64_t n) { return fmt::format("e{:04}", n % 10'000); }));
  Figure first = b.act(Message::SetFilesSubview{FilesSubview::Extensions}, FilesSubview::Extensions);
  StatsCardArea* cards = b.content->extensions()->list()->cards();
  print_figure("open Extensions (stats + list)", first, b.rows_listed(FilesSubview::Extensions));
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
  Figure opened = b.act(Message::OpenExtension{std::string("e4242")}, FilesSubview::Extensions);
  print_figure("opening another extension", opened, b.rows_listed(FilesSubview::Extensions));
}

// A comb `depth` folders deep below `root_path`: at every level an empty folder "e" beside the
// folder "cc" that goes on, and a document every `every` levels.
DirNodePtr build_comb(const std::string& root_path, size_t depth, size_t every) {
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>(root_path)};
  for (size_t level = 1; level <= depth; ++level) chain.push_back(std::make_shared<DirNode>(*chain.back(), "cc"));
  for (size_t level = 0; level <= depth; ++level) {
    if (level % every == 0) chain[level]->add_file(fmt::format("doc_{}.txt", level), 1000 + level, 1'600'000'000);
  }
  for (size_t level = depth; level > 0; --level) {
    chain[level - 1]->add_child(std::make_shared<DirNode>(*chain[level - 1], "e"));
    chain[level - 1]->add_child(chain[level]);
  }
  return chain.front();
}

// The same documents, each in a folder of its own one level down.
DirNodePtr build_shallow(const std::string& root_path, size_t depth, size_t every) {
  auto root = std::make_shared<DirNode>(root_path);
  for (size_t level = 0; level <= depth; level += every) {
    auto dir = std::make_shared<DirNode>(*root, fmt::format("d{}", level));
    dir->add_file(fmt::format("doc_{}.txt", level), 1000 + level, 1'600'000'000);
    root->add_child(std::move(dir));
  }
  return root;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The UI thread's CPU time of `action`, in milliseconds.
template <class Action>
double cpu_ms_of(Action action) {
  double start = thread_cpu_ms();
  action();
  return thread_cpu_ms() - start;
}

// What the deep and the shallow list cost: the open, and per paint, hover and resize.
struct DepthFigures {
  Figure open;
  double open_cpu_ms = 0;
  size_t rows = 0;
  double paint_ms = 0;   // CPU per paint of the viewport, median
  double hover_ms = 0;   // CPU per tool-tip hover over a row and the repaint after it, median
  double resize_ms = 0;  // CPU per resize of the window to 800 × 400 and back, painted, median
  double scroll_ms = 0;  // CPU of a scroll to rows not painted before and their paint, worst
};

DepthFigures depth_figures(Bench& b, const std::string& path, DirNodePtr tree) {
  DepthFigures d;
  b.load(path, std::move(tree));
  // The UI thread's own work of the opening, without its wait for the workers: the render of the
  // message, then once the list is there, the render and paint that show it.
  b.probe.reset();
  auto start = Clock::now();
  d.open_cpu_ms = cpu_ms_of([&] {
    b.rt.post(Message::SetFilesSubview{FilesSubview::Categories});
    b.rt.drain();
  });
  auto deadline = start + std::chrono::seconds(120);
  while (!b.settled(FilesSubview::Categories) && Clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  d.open_cpu_ms += cpu_ms_of([&] {
    b.rt.drain();
    b.paint(FilesSubview::Categories);
  });
  d.open = {ms_since(start), b.probe.longest_ms()};
  d.rows = b.rows_listed(FilesSubview::Categories);
  DetailRowsArea* rows = b.content->categories()->detail()->rows();
  QWidget* viewport = rows->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> paints, hovers, resizes;
  for (int i = 0; i < 30; ++i) paints.push_back(cpu_ms_of([&] { viewport->render(&image); }));
  // Rows come into view whose texts were never made: from the top to the end in screenfuls.
  for (int y = viewport->height(); y <= rows->verticalScrollBar()->maximum() + viewport->height();
       y += viewport->height()) {
    d.scroll_ms = std::max(d.scroll_ms, cpu_ms_of([&] {
      rows->verticalScrollBar()->setValue(std::min(y, rows->verticalScrollBar()->maximum()));
      b.rt.drain();
      viewport->render(&image);
    }));
  }
  rows->verticalScrollBar()->setValue(0);
  b.rt.drain();
  for (int i = 0; i < 30; ++i) {
    hovers.push_back(cpu_ms_of([&] {
      QPoint at(viewport->width() / 2, (i % 12) * STATS_ROW_HEIGHT + STATS_ROW_HEIGHT / 2);
      QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
      QCoreApplication::sendEvent(viewport, &help);
      viewport->render(&image);
    }));
  }
  QToolTip::hideText();
  QWidget* window = b.rt.window();
  for (int i = 0; i < 6; ++i) {
    resizes.push_back(cpu_ms_of([&] {
      window->resize(i % 2 == 0 ? QSize(800, 400) : QSize(1280, 800));
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QImage sized(viewport->size(), QImage::Format_ARGB32_Premultiplied);
      viewport->render(&sized);
    }));
  }
  window->resize(1280, 800);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  d.paint_ms = median(paints);
  d.hover_ms = median(hovers);
  d.resize_ms = median(resizes);
  return d;
}

void deep_figures(Bench& b) {
  constexpr size_t DEPTH = 50'000, EVERY = 1'000;
  fmt::print("\nDocuments every {} levels of a comb {} folders deep, against the same documents one level down\n",
             EVERY, DEPTH);
  DepthFigures shallow = depth_figures(b, "/bench/shallow", build_shallow("/bench/shallow", DEPTH, EVERY));
  DepthFigures deep = depth_figures(b, "/bench/comb", build_comb("/bench/comb", DEPTH, EVERY));
  for (const auto& [name, d] : {std::pair{"shallow rows", shallow}, std::pair{"deep rows", deep}}) {
    print_figure(fmt::format("open Categories, {}", name), d.open, d.rows);
    fmt::print("  {:<34} CPU {:7.3f} ms to open\n", name, d.open_cpu_ms);
    fmt::print("  {:<34} CPU {:7.3f} ms per paint, {:7.3f} ms per hover, {:7.3f} ms per resize, {:7.3f} ms "
               "per scroll to new rows\n",
               name, d.paint_ms, d.hover_ms, d.resize_ms, d.scroll_ms);
  }
  // At most twice what the shallow rows cost, or a frame more.
  auto near = [](double deep_ms, double shallow_ms) { return deep_ms <= std::max(2 * shallow_ms, shallow_ms + 16); };
  bool met = near(deep.paint_ms, shallow.paint_ms) && near(deep.hover_ms, shallow.hover_ms) &&
             near(deep.resize_ms, shallow.resize_ms) && near(deep.scroll_ms, shallow.scroll_ms) &&
             near(deep.open_cpu_ms, shallow.open_cpu_ms);
  fmt::print("  deep rows cost as shallow ones (open, paint, hover, resize, scroll): {}\n", verdict(met));
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp bench_app(argc, argv);
  size_t millions = 1;
  bool deep_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--deep-only") deep_only = true;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--millions") millions = std::max<size_t>(1, std::strtoul(argv[i + 1], nullptr, 10));
  }
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();
  rt.drain();
  auto* content = static_cast<ContentView*>(rt.window()->findChild<QWidget*>(QStringLiteral("content_view")));
  StallProbe probe(5);
  Bench b{rt, s, content, probe};

  if (deep_only) {
    deep_figures(b);
    return 0;
  }
  size_t folders = 1000 * millions;
  std::string count = fmt::format("{},000,000", millions);
  static const char* const MIXED[] = {"mp4", "JPG", "png", "pdf", "docx", "txt", "zip", "gz",  "mp3", "exe",
                                      "dll", "cpp", "h",   "json", "log", "dat", "bin", "",   "tmp", "Md"};
  detail_figures(b, fmt::format("{} files of twenty extensions (the largest category shown)", count).c_str(),
                 "/bench/mixed",
                 build_tree("/bench/mixed", folders, 1000, [](uint64_t n) { return std::string(MIXED[(n * 7919) % 20]); }),
                 true);
  detail_figures(b, fmt::format("{} files of one category (every file listed)", count).c_str(), "/bench/one",
                 build_tree("/bench/one", folders, 1000, [](uint64_t) { return std::string("txt"); }), true);
  detail_figures(b, fmt::format("{} files of one size and one time (every order falls to the paths)", count).c_str(),
                 "/bench/equal", build_tree("/bench/equal", folders, 1000, [](uint64_t) { return std::string("txt"); }, true),
                 false);
  extension_figures(b);
  deep_figures(b);
  fmt::print("\nlongest UI-thread stall over every action: {:.1f} ms — target < 100 ms: {}\n", b.worst_stall,
             verdict(b.worst_stall < 100));
  fmt::print("process CPU time: {:.1f} s\n", cpu_seconds());
  return 0;
}
