// What a deep item costs the window, against a shallow tree of the same counts in the same run:
// a chain of folders (default 60,000 levels; names of one byte, four of them shown otherwise
// than stored: a bidi mark, a zero-width space, a line break, bytes that are not UTF-8) with a
// document in every folder, and as many folders side by side in one folder, each with its
// document. Both are made on disk too, so that the Delete key's checks and a folder's opening
// meet real folders, and held in memory as a scan leaves them. The real window, offscreen,
// takes each through: the statistics search typed key by key, Shift+click ranges over the
// documents (a thousand, then all of them, each in its own folder) with the Delete key, its
// dialog, Ctrl+C and a click that clears after each, opening the deepest folder (past
// the system's path limit on the chain) and then its document as a double-click does, the Delete key on an item just
// under the path limit and on the deepest one with the dialog then held open over ticks, the
// context menu with deep favourites held open over ticks, and the path bar edited on the
// deepest folder (entering, ticks, a key, a repaint of the field). Per action it prints the
// longest stall of the UI thread (`StallProbe`, a 5 ms timer) and the UI thread's CPU time.
// Targets: no stall of 50 ms or more on the deep tree, and its CPU time at most twice the
// shallow tree's or a frame (16 ms) more; for the range over every document, which is as many
// folders on both trees, its stall too. Exits non-zero when a target is missed.
//
//   deep_item_bench [--levels N]
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "file_ops/file_system_ops.h"
#include "ui/files/content_view.h"
#include "ui/runtime.h"
#include "ui/stall_probe.h"
#include "ui/statistics/category_stats_view.h"
#include "bench_window.h"

namespace {

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The system's operations but for the opener, which a bench must not start: it says why nothing
// opened, as an opener that failed does.
class NoOpener : public FileSystemOps {
 public:
  std::expected<void, std::string> open_path(const std::filesystem::path&) const override {
    return std::unexpected(std::string("not opened by a benchmark"));
  }
};

// The longest UI-thread stall and the UI thread's CPU time of one action (for ticks, the
// worst tick).
struct Cost {
  double stall_ms = 0;
  double cpu_ms = 0;
};

// The name of the chain's folder at `level` (1 up to `levels`).
std::string chain_name(size_t level, size_t levels) {
  if (level == levels / 4) return "c\u200Fc";
  if (level == levels / 2) return "c\u200Bc";
  if (level == levels / 4 * 3) return "c\nc";
  if (level == levels - 10) return "c\xff\xfe" "c";
  return "c";
}

std::string doc_name(size_t n) { return fmt::format("doc_{}.txt", n); }

// Makes the file `name` in the open folder `dir`.
void make_file(int dir, const std::string& name) {
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// One tree, on disk and in memory; `folders[i]` holds the document numbered i + 1. The folders
// are kept as nodes and their paths made when asked for: the paths of every level of a chain
// would take a square of its depth (tens of gigabytes at 60,000 levels).
struct Tree {
  std::string root;
  DirNodePtr node;
  std::vector<const DirNode*> folders;  // the chain's levels, or the side-by-side folders
  std::vector<size_t> lengths;          // the bytes of each one's path

  std::filesystem::path folder(size_t i) const { return place_path(folders[i]->place()); }
};

// Removes the chain under `root` (its folders named `chain_name`, each with its document): a
// path past the system's limit cannot be removed by name, so each level is emptied and the one
// below moved up in its place, relative to the open root.
void remove_chain(const std::string& root, size_t levels) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::string top = chain_name(1, levels);
  for (size_t level = 1; level <= levels; ++level) {
    int sub = ::openat(dir, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) break;
    ::unlinkat(sub, doc_name(level).c_str(), 0);
    std::string moved = level % 2 == 0 ? "up_a" : "up_b";
    bool more = level < levels && ::renameat(sub, chain_name(level + 1, levels).c_str(), dir, moved.c_str()) == 0;
    ::close(sub);
    ::unlinkat(dir, top.c_str(), AT_REMOVEDIR);
    if (!more) break;
    top = moved;
  }
  ::close(dir);
}

// The chain, made relative to open folders: its paths pass the system's limit.
Tree make_chain(const std::string& root, size_t levels) {
  Tree t{root, nullptr, {}, {}};
  ::mkdir(root.c_str(), 0755);
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>(std::filesystem::path(root))};
  size_t length = root.size();
  for (size_t level = 1; level <= levels; ++level) {
    std::string name = chain_name(level, levels);
    ::mkdirat(dir, name.c_str(), 0755);
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    make_file(dir, doc_name(level));
    chain.push_back(std::make_shared<DirNode>(*chain.back(), name));
    chain.back()->add_file(doc_name(level), 1000 + level, 1'600'000'000);
    length += 1 + name.size();
    t.folders.push_back(chain.back().get());
    t.lengths.push_back(length);
  }
  if (dir >= 0) ::close(dir);
  for (size_t level = levels; level > 0; --level) chain[level - 1]->add_child(chain[level]);
  t.node = chain.front();
  return t;
}

// As many folders side by side, each with its document.
Tree make_flat(const std::string& root, size_t count) {
  Tree t{root, std::make_shared<DirNode>(std::filesystem::path(root)), {}, {}};
  ::mkdir(root.c_str(), 0755);
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto node = std::const_pointer_cast<DirNode>(t.node);
  for (size_t i = 1; i <= count; ++i) {
    std::string name = fmt::format("d{}", i);
    ::mkdirat(dir, name.c_str(), 0755);
    int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    make_file(sub, doc_name(i));
    ::close(sub);
    auto child = std::make_shared<DirNode>(*node, name);
    child->add_file(doc_name(i), 1000 + i, 1'600'000'000);
    t.folders.push_back(child.get());
    t.lengths.push_back(root.size() + 1 + name.size());
    node->add_child(std::move(child));
  }
  ::close(dir);
  return t;
}

struct Bench {
  Runtime& rt;
  AppState& s;
  ContentView* content;
  StallProbe& probe;

  // Runs `action`, then the event loop until `done` (bounded), and paints the window.
  Cost measure(const std::function<void()>& action, const std::function<bool()>& done = [] { return true; }) {
    probe.reset();
    double start = thread_cpu_ms();
    auto deadline = Clock::now() + std::chrono::seconds(120);
    action();
    rt.drain();
    // Waiting for a worker sleeps until an event (the probe's timer at the latest): a busy wait
    // would count as the window thread's CPU time.
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (!done() && Clock::now() < deadline);
    QImage image(rt.window()->size(), QImage::Format_ARGB32_Premultiplied);
    rt.window()->QWidget::render(&image);
    return {probe.longest_ms(), thread_cpu_ms() - start};
  }

  Cost post(Message m, const std::function<bool()>& done = [] { return true; }) {
    return measure([&] { rt.post(std::move(m)); }, done);
  }

  // The worst of `n` ticks, each rendered and painted, as while work runs.
  Cost ticks(int n) {
    Cost worst;
    for (int i = 0; i < n; ++i) {
      Cost c = post(Message::Tick{});
      worst = {std::max(worst.stall_ms, c.stall_ms), std::max(worst.cpu_ms, c.cpu_ms)};
    }
    return worst;
  }

  bool stats_settled() const {
    if (s.stats_tab != FilesSubview::Categories || !s.shown_stats()) return false;
    const StatsDetailList& d = s.stats_details[0];
    if (d.computing()) return false;
    const DetailRowsContext* ctx = content->categories()->detail()->rows()->context();
    return d.files == nullptr || (ctx != nullptr && ctx->data && ctx->data->files == d.files);
  }
};

// A step's figures and whether its target is the shallow tree's own cost (a step bound by a
// count the two trees share) rather than a stall under 50 ms.
struct Row {
  std::string name;
  Cost cost;
  bool count_bound = false;
};

struct Figures {
  std::vector<Row> rows;
  bool opened_in_list = false;
  std::vector<size_t> range_picked;
};


Figures run(Bench& b, const Tree& t) {
  Figures f;
  auto add = [&](std::string name, Cost c, bool count_bound = false) { f.rows.push_back({std::move(name), c, count_bound}); };
  // The tree as a scan of its root leaves it.
  b.rt.post(Message::ShowFiles{});
  b.s.stats_cache.clear();
  b.s.stats_search.clear();
  b.s.current_path = t.root;
  b.s.path_bar_text = t.root;
  b.s.scan_tree = t.node;
  b.s.rows_sorted = false;
  b.rt.drain();
  add("open Categories", b.post(Message::SetFilesSubview{FilesSubview::Categories}, [&] { return b.stats_settled(); }));
  Cost worst_key;
  const std::string text = "doc_12";
  std::vector<std::string> steps;
  for (size_t i = 1; i <= text.size(); ++i) steps.push_back(text.substr(0, i));
  for (size_t i = text.size(); i-- > 0;) steps.push_back(text.substr(0, i));
  for (const std::string& typed : steps) {
    Cost c = b.post(Message::CategorySearchChanged{typed}, [&] { return b.stats_settled(); });
    worst_key = {std::max(worst_key.stall_ms, c.stall_ms), std::max(worst_key.cpu_ms, c.cpu_ms)};
  }
  add("search, worst key", worst_key);

  // Ranges of documents, each in its own folder: anchored on the first row (the largest, the
  // deepest on the chain), picked with Shift to a row below, then the Delete key and its dialog
  // held open, Ctrl+C, and a click that clears. A thousand rows of the chain share its whole
  // way down; every row of it is as many folders as the shallow tree's rows, which bounds both.
  {
    const StatsDetailList& d = b.s.stats_details[0];
    const CategoryStats& stats = *d.key->stats;
    auto row_item = [&](size_t row) {
      CategoryFileRef ref = (*d.files)[row];
      return ItemPath::from_text(stats.folders[ref.folder]->files[ref.index].path_text());
    };
    for (size_t rows : {std::min<size_t>(1000, d.files->size()), d.files->size()}) {
      bool all = rows == d.files->size();
      ItemPath first = row_item(0), last = row_item(rows - 1);
      b.s.modifiers = 0;
      b.post(Message::RowClicked{first});
      b.s.modifiers = MOD_SHIFT;
      add(all ? "Shift+click over every document" : "Shift+click over 1,000 documents", b.post(Message::RowClicked{last}), all);
      b.s.modifiers = 0;
      f.range_picked.push_back(b.s.selection.size());
      add("  Delete key", b.post(Message::DeleteSelection{}), all);
      add("  dialog open, worst of 20 ticks", b.ticks(20), all);
      b.post(Message::CloseDialog{});
      add("  Ctrl+C", b.post(Message::CopySelection{}), all);
      add("  a click that clears", b.post(Message::RowClicked{first}), all);
    }
  }
  b.post(Message::ShowFiles{});

  const std::filesystem::path deepest = t.folder(t.folders.size() - 1);
  add("open the last folder (double-click)", b.post(Message::OpenItem{deepest}));
  f.opened_in_list = b.s.current_path == deepest.string() && b.s.open_rxs.empty();
  // A document there is no folder: on the chain its path is too long to open, which is said.
  const size_t last = t.folders.size() - 1;
  add("open the last document (double-click)",
      b.post(Message::OpenItem{ItemPath(t.folder(last) / doc_name(last + 1))}, [&] { return b.s.open_rxs.empty(); }));

  // The Delete key on an item just under the path limit, then on the last one.
  size_t near = 0;
  while (near + 1 < t.folders.size() && t.lengths[near + 1] + 16 < 4096) ++near;
  for (const auto& [name, index] : {std::pair{"under the path limit", near}, std::pair{"last", t.folders.size() - 1}}) {
    ItemPath item(t.folder(index) / doc_name(index + 1));
    b.post(Message::RowClicked{item});
    add(fmt::format("Delete key, {} item", name), b.post(Message::DeleteSelection{}));
    add("  dialog open, worst of 20 ticks", b.ticks(20));
    b.post(Message::CloseDialog{});
  }

  // Favourites: the last folder and seven above it, spread over the chain. The sidebar shows
  // them before the menu opens: its rows are the favourites' cost, not the menu's.
  b.s.favorites.clear();
  for (size_t k = 0; k < 8; ++k) {
    b.s.favorites.push_back({fmt::format("f{}", k), place_text(t.folders[t.folders.size() - 1 - k * (t.folders.size() / 8)]->place())});
  }
  b.s.sidebar_version += 1;
  b.post(Message::Tick{});
  // The menu as a right press on a row opens it: on the last folder (past the system's path
  // limit, so not asked about on disk), and on a folder under the limit, which offers the
  // favourite entry and so compares its path with every favourite.
  for (const auto& [name, index] : {std::pair{"the last folder", t.folders.size() - 1}, std::pair{"a folder under the limit", near}}) {
    ItemPath folder = ItemPath::from_text(place_text(t.folders[index]->place()));
    add(fmt::format("context menu on {}", name), b.post(Message::ShowContextMenu{folder}));
    add("  menu open, worst of 20 ticks", b.ticks(20));
    b.post(Message::CloseContextMenu{});
  }

  auto* input = b.rt.window()->findChild<QLineEdit*>(QStringLiteral("path_bar_input"));
  add("path bar: edit the last folder", b.post(Message::StartPathEdit{}));
  add("  editing, worst of 20 ticks", b.ticks(20));
  add("  a key typed", b.measure([&] {
    input->end(false);
    QTest::keyClick(input, Qt::Key_X);
  }));
  add("  the field repainted (cursor blink)", b.measure([&] {
    QImage image(input->size(), QImage::Format_ARGB32_Premultiplied);
    input->render(&image);
  }));
  b.post(Message::PathInputFocusChanged{false});
  b.s.favorites.clear();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp bench_app(argc, argv);
  size_t levels = 60'000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--levels") levels = std::max<size_t>(100, std::strtoul(argv[i + 1], nullptr, 10));
  }
  QTemporaryDir disk;
  const std::string base = disk.path().toStdString();
  Tree flat = make_flat(base + "/flat", levels);
  Tree deep = make_chain(base + "/chain", levels);
  fmt::print("{} folders with a document each: side by side, and a chain (deepest path {} bytes)\n", levels,
             deep.lengths.back());

  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();
  s.file_system = std::make_shared<NoOpener>();
  rt.drain();
  auto* content = static_cast<ContentView*>(rt.window()->findChild<QWidget*>(QStringLiteral("content_view")));
  StallProbe probe(5);
  Bench b{rt, s, content, probe};
  Figures shallow = run(b, flat);
  Figures chain = run(b, deep);

  fmt::print("\n  {:<40} {:>22} {:>22}\n", "", "shallow: stall / CPU", "deep: stall / CPU");
  std::vector<size_t> ranges{std::min<size_t>(1000, levels), levels};
  bool met = chain.opened_in_list && shallow.opened_in_list && chain.range_picked == ranges && shallow.range_picked == ranges;
  for (size_t i = 0; i < chain.rows.size(); ++i) {
    const Cost& a = shallow.rows[i].cost;
    const Cost& d = chain.rows[i].cost;
    bool stall_ok = chain.rows[i].count_bound ? d.stall_ms <= std::max(2 * a.stall_ms, a.stall_ms + 16) : d.stall_ms < 50;
    bool ok = stall_ok && d.cpu_ms <= std::max(2 * a.cpu_ms, a.cpu_ms + 16);
    met = met && ok;
    fmt::print("  {:<40} {:8.1f} / {:8.1f} ms {:8.1f} / {:8.1f} ms {}\n", chain.rows[i].name, a.stall_ms, a.cpu_ms, d.stall_ms,
               d.cpu_ms, ok ? "" : "MISSED");
  }
  fmt::print("  the last folder opened in the list, nothing handed to the desktop: {}\n",
             chain.opened_in_list ? "met" : "MISSED");
  fmt::print("  the ranges picked {} and {} documents on the shallow tree, {} and {} on the chain\n", shallow.range_picked[0],
             shallow.range_picked[1], chain.range_picked[0], chain.range_picked[1]);
  fmt::print("deep item costs what a shallow one does (no stall >= 50 ms, CPU within 2x or a frame): {}\n",
             met ? "met" : "MISSED");
  remove_chain(base + "/chain", levels);
  return met ? 0 : 1;
}
