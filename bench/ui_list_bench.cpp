// The file list on a folder of 100,000 files held in memory: opening it, sorting by each
// column, one idle Tick with its render, and one scroll step's repaint. Prints the figures.
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/app_state.h"
#include "app/view/sort_order.h"
#include "ui/files/content_view.h"
#include "ui/files/file_list_view.h"
#include "ui/main_window.h"
#include "ui/runtime.h"
#include "bench_window.h"

namespace {

// Builds one folder of `files` files and no subfolders. Each xorshift step gives one file its
// name, size and time. The leading letter and number come from the state, so walk order is not
// name order. The index `i` at the end keeps every name distinct, even when two states agree
// modulo 1,000,000.
DirNodePtr big_folder(size_t files) {
  auto root = std::make_shared<DirNode>("/bench/big");
  uint64_t x = 88172645463325252ull;  // xorshift: varied but repeatable sizes and names
  for (size_t i = 0; i < files; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::string name = fmt::format("{}File_{:06}_{}.dat", static_cast<char>('A' + x % 26), x % 1'000'000, i);
    // Sizes are below 10,000,000,000 bytes, and times fall within 300,000,000 seconds after
    // 1,500,000,000.
    root->add_file(name, x % 10'000'000'000ull, 1'500'000'000 + static_cast<int64_t>(x % 300'000'000));
  }
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp bench_app(argc, argv);
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();

  constexpr size_t FILES = 100'000;
  DirNodePtr folder = big_folder(FILES);
  fmt::print("folder: {} files\n", FILES);

  // Both figures count from the same start: `open_state` times show_node alone, and `open_total`
  // adds the drain that carries the change through update and the first render.
  auto start = Clock::now();
  s.current_path = "/bench/big";
  s.show_node(folder);
  double open_state = ms_since(start);
  rt.drain();
  double open_total = ms_since(start);
  // Its rows show once a worker has sorted them, taken by a Tick.
  while (!s.rows_sorted && ms_since(start) < 60'000) {
    // The loop gives up after 60 seconds. The figure printed then is the timeout, not the time to
    // a sorted list.
    rt.post(Message::Tick{});
    rt.drain();
  }
  double rows_shown = ms_since(start);
  fmt::print("open (show_node, its sort started):     {:8.2f} ms\n", open_state);
  fmt::print("open incl. first render:                {:8.2f} ms\n", open_total);
  fmt::print("rows shown in order after:              {:8.2f} ms ({} rows)\n", rows_shown,
             s.sorted_dirs->size() + s.sorted_files->size());

  const char* names[] = {"name", "size", "modified", "files", "dirs"};
  double worst_sort = 0;
  for (int col = 0; col < 5; ++col) {
    for (bool ascending : {true, false}) {
      start = Clock::now();
      // Calls build_sort_order straight on the tree, outside the runtime, so each figure is the
      // sort alone. `col` runs over SortColumn values 0 to 4, and `names` labels them by the same
      // index.
      auto order = build_sort_order(*folder, static_cast<SortColumn>(col), ascending);
      double ms = ms_since(start);
      worst_sort = std::max(worst_sort, ms);
      fmt::print("sort by {:<8} {:<10}                {:8.2f} ms ({} rows)\n", names[col],
                 ascending ? "ascending" : "descending", ms, order.first.size() + order.second.size());
    }
  }

  std::vector<double> ticks;
  // With nothing pending, each Tick and drain measures the idle cost. The target below is judged
  // on the median of these.
  for (int i = 0; i < 200; ++i) {
    start = Clock::now();
    rt.post(Message::Tick{});
    rt.drain();
    ticks.push_back(ms_since(start));
  }
  fmt::print("idle Tick + render (median of 200):     {:8.3f} ms (max {:.3f})\n", median(ticks),
             *std::max_element(ticks.begin(), ticks.end()));

  auto* content = static_cast<ContentView*>(rt.window()->findChild<QWidget*>(QStringLiteral("content_view")));
  FileRowsArea* rows = content->file_list()->rows();
  std::vector<double> paints;
  size_t painted = 0;
  // Render into an image: an offscreen window is never exposed, so repaint() would skip it.
  QImage image(rows->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 100; ++i) {
    // Each pass jumps to i × 51,844 modulo the scroll range; for i = 1 and a range of 40,000 that
    // is 11,844. Successive paints therefore land far apart.
    rows->verticalScrollBar()->setValue(i * 52 * 997 % rows->verticalScrollBar()->maximum());
    start = Clock::now();
    rows->viewport()->render(&image);
    paints.push_back(ms_since(start));
    // The difference between the first and end row of the latest paint is the number of rows
    // painted; the largest is kept.
    painted = std::max(painted, rows->last_painted_rows().second - rows->last_painted_rows().first);
  }
  fmt::print("scroll step repaint (median of 100):    {:8.3f} ms, at most {} rows painted of {}\n", median(paints),
             painted, FILES);
  fmt::print("targets: sort < 100 ms ({}), idle Tick + render < 1 ms ({})\n", worst_sort < 100 ? "met" : "MISSED",
             median(ticks) < 1 ? "met" : "MISSED");
  return 0;
}
