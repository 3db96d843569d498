// The History tab on a comparison of two 1,000,000-folder snapshots with 100,000 changed
// top-level folders, held in memory and driven through the real window offscreen: opening the
// tab with its ranking painted, selecting a folder with 100,000 changed files with its details
// painted, a chart hover move, and an idle Tick. Then a comparison of a 100,000-level chain:
// each action on its deepest folder against the same action on its top folder. Prints the
// figures against the targets.
#include <QImage>
#include <QMouseEvent>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "app/app_state.h"
#include "app/update.h"
#include "app/view/history_layout.h"
#include "bench_window.h"
#include "ui/history/change_details_view.h"
#include "ui/history/change_rows.h"
#include "ui/history/history_tab.h"
#include "ui/history/history_view.h"
#include "ui/history/timeline_chart.h"

namespace {

constexpr size_t TOP_LEVEL = 100'000;
constexpr size_t NESTED_PER_TOP = 9;  // 100,000 + 900,000 = 1,000,000 folders
constexpr size_t FILES_IN_CHOSEN = 100'000;
constexpr size_t OTHER_FILES = 200'000;

SnapshotComparison big_comparison() {
  static RowPathStore paths;  // the rows' paths and names, which the rows only view
  SnapshotComparison c;
  c.dir_changes.reserve(TOP_LEVEL * (1 + NESTED_PER_TOP));
  uint64_t x = 88172645463325252ull;  // xorshift: varied but repeatable deltas
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (size_t i = 0; i < TOP_LEVEL; ++i) {
    DirChange top;
    top.path = paths.path(fmt::format("folder_{:06}", i));
    top.name = top.path.node()->piece_text();
    top.old_size = next() % 50'000'000'000ull;
    // The first folder grows most: it holds the 100,000 changed files.
    int64_t delta = i == 0 ? 900'000'000'000ll : static_cast<int64_t>(next() % 20'000'000'000ull) - 10'000'000'000ll;
    if (delta == 0) delta = 1;
    top.new_size = static_cast<uint64_t>(static_cast<int64_t>(top.old_size) + std::max<int64_t>(delta, -static_cast<int64_t>(top.old_size)));
    top.delta = static_cast<int64_t>(top.new_size) - static_cast<int64_t>(top.old_size);
    top.delta_pct = top.old_size == 0 ? 0.0 : static_cast<double>(top.delta) / static_cast<double>(top.old_size) * 100.0;
    c.dir_changes.push_back(top);
    for (size_t k = 0; k < NESTED_PER_TOP; ++k) {
      DirChange sub;
      sub.path = paths.path(fmt::format("{}\\sub_{}", top.name, k));
      sub.name = sub.path.node()->piece_text();
      sub.old_size = next() % 1'000'000'000ull;
      sub.new_size = next() % 1'000'000'000ull;
      sub.delta = static_cast<int64_t>(sub.new_size) - static_cast<int64_t>(sub.old_size);
      c.dir_changes.push_back(std::move(sub));
    }
  }
  c.file_changes.reserve(FILES_IN_CHOSEN + OTHER_FILES);
  for (size_t i = 0; i < FILES_IN_CHOSEN + OTHER_FILES; ++i) {
    FileChange f;
    f.dir_path = paths.path(i < FILES_IN_CHOSEN ? "folder_000000" : fmt::format("folder_{:06}\\sub_{}", i % TOP_LEVEL, i % 9));
    f.name = fmt::format("file_{:07}.bin", i);
    f.old_size = next() % 100'000'000ull;
    f.new_size = next() % 100'000'000ull;
    f.delta = static_cast<int64_t>(f.new_size) - static_cast<int64_t>(f.old_size);
    c.file_changes.push_back(std::move(f));
  }
  c.total_delta = 123'456'789;
  c.total_delta_pct = 1.5;
  return c;
}

constexpr size_t CHAIN_DEPTH = 100'000;

// A chain of CHAIN_DEPTH folders "cc", one inside the other, each grown by 1 KiB and its size
// the sum below it; and the path of the deepest.
SnapshotComparison chain_comparison(std::string& deepest) {
  // The nodes are linked by hand: a store would keep each level's whole text.
  static std::string text;
  static std::vector<RowPath::Node> nodes;
  text.clear();
  for (size_t i = 0; i < CHAIN_DEPTH; ++i) text += i == 0 ? "cc" : "\\cc";
  nodes.assign(CHAIN_DEPTH, RowPath::Node{});
  for (size_t i = 0; i < CHAIN_DEPTH; ++i) {
    nodes[i].parent = i == 0 ? nullptr : &nodes[i - 1];
    nodes[i].piece = text.data() + (i == 0 ? 0 : 3 * i);
    nodes[i].length = static_cast<uint32_t>(3 * i + 2);
    nodes[i].depth = static_cast<uint32_t>(i);
  }
  deepest = text;
  SnapshotComparison c;
  c.dir_changes.resize(CHAIN_DEPTH);
  // Rows by new size, descending: the top folder first.
  for (size_t i = 0; i < CHAIN_DEPTH; ++i) {
    DirChange& d = c.dir_changes[i];
    d.path = RowPath(&nodes[i]);
    d.name = nodes[i].piece_text();
    d.old_size = (CHAIN_DEPTH - i) * 100;
    d.new_size = d.old_size + 1024;
    d.delta = 1024;
    d.delta_pct = 1024.0 / static_cast<double>(d.old_size) * 100.0;
  }
  c.total_delta = 1024;
  c.total_delta_pct = 1.0;
  return c;
}

void paint(QWidget* widget) {
  // An offscreen window is never exposed, so repaint() would skip it: render into an image.
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  widget->render(&image);
}

const char* verdict(double ms, double target) { return ms < target ? "met" : "MISSED"; }

// The chain's actions at its top folder and at its deepest, each as the window does them: the
// messages, the render, and the details painted.
bool deep_chain(Runtime& rt, HistoryTab* tab) {
  AppState& s = rt.state_for_tests();
  std::string deepest;
  s.comparison = chain_comparison(deepest);
  s.change_folder.reset();
  s.selected_change_row.reset();
  rt.post(Message::Tick{});
  rt.drain();
  std::string parent = deepest.substr(0, deepest.rfind('\\'));
  ChangeRowsArea* details = tab->details()->rows();
  QWidget* path_line = tab->details()->findChild<QWidget*>(QStringLiteral("change_details_path"));
  auto timed = [&](auto&& act) {
    auto start = Clock::now();
    act();
    rt.drain();
    paint(details->viewport());
    paint(path_line);
    return ms_since(start);
  };
  struct Figures {
    double select = 0, drill = 0, click = 0, double_click = 0, up = 0, tick = 0, resize = 0, export_request = 0;
  };
  auto figures_at = [&](const std::string& folder, const std::string& above) {
    Figures f;
    f.select = timed([&] { rt.post(Message::SelectChangeFolder{above}); });
    f.drill = timed([&] { rt.post(Message::OpenChangeFolder{folder}); });
    f.click = timed([&] { rt.post(Message::ChangeRowClicked{ChangeRowKey{true, folder}}); });
    // The second click of a double click opens the row's folder.
    f.double_click = timed([&] {
      rt.post(Message::SelectChangeFolder{above});
      rt.post(Message::ChangeRowClicked{ChangeRowKey{true, folder}});
      rt.post(Message::ChangeRowClicked{ChangeRowKey{true, folder}});
    });
    f.up = timed([&] { rt.post(Message::ChangeGoUp{}); });
    rt.post(Message::OpenChangeFolder{folder});
    rt.drain();
    std::vector<double> ticks;
    for (int i = 0; i < 20; ++i) ticks.push_back(timed([&] { rt.post(Message::Tick{}); }));
    f.tick = median(ticks);
    f.resize = timed([&] {
      rt.window()->resize(900, 600);
      QCoreApplication::processEvents();
      rt.window()->resize(1280, 800);
      QCoreApplication::processEvents();
    });
    s.snapshot_a = DailySnapshot{};
    s.snapshot_b = DailySnapshot{};
    // The request alone: the save dialog that the task opens is no part of it.
    f.export_request = timed([&] { (void)update(s, Message::ExportReport{}); });
    s.export_pending.reset();
    s.export_rx.reset();
    return f;
  };
  Figures top = figures_at("cc", "cc");
  Figures deep = figures_at(deepest, parent);
  bool met = true;
  auto line = [&](const char* what, double shallow_ms, double deep_ms) {
    // The depth may add less than a frame to what the action costs on the top folder.
    bool ok = deep_ms < shallow_ms + 16;
    met = met && ok;
    fmt::print("chain {:<28} top {:8.2f} ms, deepest {:8.2f} ms  {}\n", what, shallow_ms, deep_ms, ok ? "met" : "MISSED");
  };
  fmt::print("chain comparison: {} levels\n", CHAIN_DEPTH);
  line("select folder", top.select, deep.select);
  line("open folder (drill)", top.drill, deep.drill);
  line("click row", top.click, deep.click);
  line("double-click row", top.double_click, deep.double_click);
  line("go up", top.up, deep.up);
  line("idle Tick", top.tick, deep.tick);
  line("resize and back", top.resize, deep.resize);
  line("export request", top.export_request, deep.export_request);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp bench_app(argc, argv);
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();

  s.comparison = big_comparison();
  fmt::print("comparison: {} changed folders ({} top-level), {} changed files\n", s.comparison->dir_changes.size(),
             TOP_LEVEL, s.comparison->file_changes.size());
  s.timeline_key = "_bench";
  s.snapshot_keys = {"_bench"};
  for (uint64_t i = 0; i < 30; ++i) {
    s.snapshots.push_back({1'700'000'000 - i * 86'400, "/bench/_bench.snap"});
    s.trend_labels.push_back(fmt::format("snapshot {}", i));
    s.trend_sizes.push_back((500 + (i * 37) % 100) * (1ull << 30));
  }
  s.snapshot_pick_a = 0;
  s.snapshot_pick_b = 29;
  s.snapshot_a = DailySnapshot{};
  s.snapshot_b = DailySnapshot{};

  auto* tab = static_cast<HistoryTab*>(rt.window()->findChild<QWidget*>(QStringLiteral("history_tab")));
  ChangeRowsArea* ranking = tab->history()->ranking();
  ChangeRowsArea* details = tab->details()->rows();

  {
    auto t0 = Clock::now();
    ChangeRanking r = rank_top_level_changes(*s.comparison);
    fmt::print("rank_top_level_changes alone: {:8.2f} ms ({} rows)\n", ms_since(t0), r.rows.size());
    t0 = Clock::now();
    ChangeDetailItems d = change_detail_items(*s.comparison, "folder_000000");
    fmt::print("change_detail_items alone:    {:8.2f} ms ({} rows)\n", ms_since(t0), d.items.size());
  }
  // Opening the tab: the render that builds the ranking, then its painted rows.
  auto start = Clock::now();
  s.main_view = MainTab::History;
  rt.post(Message::Tick{});
  rt.drain();
  double open_render = ms_since(start);
  paint(ranking->viewport());
  double open_total = ms_since(start);
  size_t ranked = ranking->context() ? ranking->context()->count : 0;
  auto painted = ranking->last_painted_rows();
  fmt::print("open tab: render {:8.2f} ms, with the ranking painted {:8.2f} ms ({} ranked, rows {}..{} painted)\n",
             open_render, open_total, ranked, painted.first, painted.second);

  // Selecting the folder with 100,000 changed files.
  start = Clock::now();
  rt.post(Message::SelectChangeFolder{"folder_000000"});
  rt.drain();
  double select_render = ms_since(start);
  paint(details->viewport());
  double select_total = ms_since(start);
  size_t listed = details->context() ? details->context()->count : 0;
  painted = details->last_painted_rows();
  fmt::print("select folder: render {:8.2f} ms, with the details painted {:8.2f} ms ({} rows, {}..{} painted)\n",
             select_render, select_total, listed, painted.first, painted.second);

  // Hover moves over the chart, each a different point or none.
  TimelineChart* chart = tab->history()->chart();
  std::vector<double> moves;
  for (int i = 0; i < 500; ++i) {
    QPointF at(40 + (i * 7) % std::max(1, chart->width() - 40), 20 + (i * 13) % 100);
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    start = Clock::now();
    QCoreApplication::sendEvent(chart, &move);
    moves.push_back(ms_since(start));
  }
  start = Clock::now();
  paint(chart);
  double chart_paint = ms_since(start);
  fmt::print("chart hover move (median of 500): {:8.4f} ms (max {:.4f}); chart paint {:.2f} ms\n", median(moves),
             *std::max_element(moves.begin(), moves.end()), chart_paint);

  std::vector<double> ticks;
  for (int i = 0; i < 200; ++i) {
    start = Clock::now();
    rt.post(Message::Tick{});
    rt.drain();
    ticks.push_back(ms_since(start));
  }
  fmt::print("idle Tick + render on the tab (median of 200): {:8.3f} ms\n", median(ticks));

  fmt::print("targets: open + ranking < 50 ms ({}), select + details < 100 ms ({}), hover move < 1 ms ({})\n",
             verdict(open_total, 50), verdict(select_total, 100), verdict(median(moves), 1));
  bool met = open_total < 50 && select_total < 100 && median(moves) < 1;
  met = deep_chain(rt, tab) && met;
  return met ? 0 : 1;
}
