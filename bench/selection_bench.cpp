// What a folder of 200,000 items and a selection of them cost the window's thread: a click on
// the folder's row in its parent's list and opening it, selecting its rows with a Shift+click,
// sorting and copying with them selected, a Ctrl+click that takes one out and the cut of the
// rest, the Delete key's recycle-bin check with its confirmation, and the click that clears
// them; then a recycle of 5,000 files. Beside each, in the same run, the peer: what the same work
// costs done item by item the plain way, or on a small folder.

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/message.h"
#include "bench_window.h"
#include "file_ops/file_operations.h"
#include "platform/mounts.h"
#include "utils/item_path.h"

namespace {

constexpr size_t ITEMS = 200'000;
constexpr size_t FOLDERS = 2'000;
constexpr size_t RECYCLED = 5'000;
constexpr double TARGET_MS = 100;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The name of the file listed `i`-th: numbered out of order, as a real folder lists its files in
// no order of their names, so that a sort by name has to move them.
std::string file_name(size_t i) { return fmt::format("file{:06}.txt", (i * 7'919) % ITEMS); }

// A folder of `files` files and `folders` empty subfolders held in memory as `name` in `parent`
// (whose path exists, so that its mount can be looked up; the files need not).
std::shared_ptr<DirNode> folder_of(const DirNode& parent, const std::string& name, size_t files, size_t folders) {
  auto root = std::make_shared<DirNode>(parent, name);
  for (size_t i = 0; i < folders; ++i) root->add_child(std::make_shared<DirNode>(*root, fmt::format("dir{:05}", i)));
  uint64_t x = 88172645463325252ull;  // xorshift: varied but repeatable sizes
  for (size_t i = 0; i < files; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    root->add_file(file_name(i), x % 10'000'000ull, 1'500'000'000);
  }
  return root;
}

struct Step {
  double wall_ms = 0;
  double cpu_ms = 0;
};

// Posts the messages and lets the runtime take them with their render, as the window does.
Step run(Runtime& rt, std::initializer_list<Message> messages) {
  auto start = Clock::now();
  double cpu = thread_cpu_ms();
  for (const Message& m : messages) rt.post(m);
  rt.drain();
  return {ms_since(start), thread_cpu_ms() - cpu};
}

// A column header's click (or a folder opened): the message with the Tick that follows it, then
// Ticks until the rows are shown in the new order. The step is the longest single turn of the
// window's thread; how long the rows took to show is printed beside it.
Step sort_step(Runtime& rt, const Message& click, double& shown_after_ms) {
  AppState& s = rt.state_for_tests();
  auto start = Clock::now();
  Step longest = run(rt, {click, Message::Tick{}});
  while (!s.rows_sorted && ms_since(start) < 60'000) {
    Step tick = run(rt, {Message::Tick{}});
    if (tick.wall_ms > longest.wall_ms) longest = tick;
  }
  shown_after_ms = ms_since(start);
  return longest;
}

void report(const char* what, const Step& step, std::optional<double> peer_ms = std::nullopt) {
  std::string peer = peer_ms ? fmt::format("   peer {:9.1f} ms", *peer_ms) : std::string();
  fmt::print("{:<44} {:8.1f} ms wall {:8.1f} ms CPU  {}{}\n", what, step.wall_ms, step.cpu_ms,
             step.wall_ms < TARGET_MS ? "met   " : "MISSED", peer);
}

std::vector<std::filesystem::path> make_files(const std::filesystem::path& dir, size_t n) {
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(dir / fmt::format("file{:06}.txt", i));
    std::ofstream(out.back()) << "x";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  BenchApp bench_app(argc, argv);
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();
  QTemporaryDir work;
  const std::string big = (std::filesystem::path(work.path().toStdString()) / "big").string();
  std::filesystem::create_directories(big);

  // The folder and a small one beside it, in the list of their parent.
  auto parent = std::make_shared<DirNode>(std::filesystem::path(work.path().toStdString()));
  DirNodePtr folder = folder_of(*parent, "big", ITEMS, FOLDERS);
  parent->add_child(folder);
  parent->add_child(folder_of(*parent, "small", 10, 2));
  s.current_path = work.path().toStdString();
  s.show_node(parent);
  while (!s.rows_sorted) run(rt, {Message::Tick{}});
  auto item = [&](size_t i) { return ItemPath(std::filesystem::path(big) / file_name(i)); };
  fmt::print("one folder of {} files and {} subfolders in memory; the stall target is {} ms per step\n", ITEMS,
             FOLDERS, TARGET_MS);

  // A click on its row in the parent's list shows its details with its largest items; the peer
  // is the same click on the small folder's row. Then the folder opened as a double-click opens
  // it; the peer is the sort of its rows by size on this thread, as opening it once did.
  std::filesystem::path small_path = std::filesystem::path(work.path().toStdString()) / "small";
  run(rt, {Message::RowClicked{ItemPath(small_path)}});
  Step small_click = run(rt, {Message::RowClicked{ItemPath(small_path)}});
  report("click on the folder's row", run(rt, {Message::RowClicked{ItemPath(big)}}), small_click.wall_ms);
  auto start = Clock::now();
  (void)build_sort_order(*folder, SortColumn::Size, false);
  double open_peer = ms_since(start);
  double shown_ms = 0;
  report("open it (double-click)", sort_step(rt, Message::OpenItem{ItemPath(big)}, shown_ms), open_peer);
  fmt::print("  rows shown after {:.1f} ms: {}\n", shown_ms, s.sorted_files->size() + s.sorted_dirs->size());

  // The peers of the sorts: the same sorts with nothing selected, back to the order by size.
  Step sort_peer = sort_step(rt, Message::SortByName{}, shown_ms);
  fmt::print("{:<44} {:8.1f} ms wall {:8.1f} ms CPU  (rows shown after {:.1f} ms)\n", "peer: sort by name, nothing selected",
             sort_peer.wall_ms, sort_peer.cpu_ms, shown_ms);
  Step size_peer = sort_step(rt, Message::SortBySize{}, shown_ms);
  fmt::print("{:<44} {:8.1f} ms wall {:8.1f} ms CPU  (rows shown after {:.1f} ms)\n", "peer: sort by size, nothing selected",
             size_peer.wall_ms, size_peer.cpu_ms, shown_ms);

  // The peer of a selection: the set of the same items, built directly.
  start = Clock::now();
  {
    std::set<ItemPath> all;
    for (size_t i = 0; i < ITEMS; ++i) all.insert(item(i));
  }
  double set_peer = ms_since(start);

  // The first and the last row as shown (the subfolders first, then the files largest first).
  auto row = [&](size_t position) {
    if (position < FOLDERS) {
      return ItemPath(std::filesystem::path(big) / std::string(folder->children[(*s.sorted_dirs)[position]]->raw_name()));
    }
    return ItemPath(std::filesystem::path(big) / std::string(folder->files[(*s.sorted_files)[position - FOLDERS]].raw_name));
  };
  const size_t rows = ITEMS + FOLDERS;
  run(rt, {Message::RowClicked{row(0)}});
  report("Shift+click over every row", run(rt, {Message::ModifiersChanged{MOD_SHIFT}, Message::RowClicked{row(rows - 1)},
                                                Message::ModifiersChanged{0}}),
         set_peer);
  fmt::print("  selected: {}\n", s.selection.size());
  // The longest turn of the window's thread from the click until the rows show in the new order.
  report("sort by name with them selected", sort_step(rt, Message::SortByName{}, shown_ms), sort_peer.wall_ms);
  fmt::print("  rows shown after {:.1f} ms, selected: {}\n", shown_ms, s.selection.size());
  report("sort by size with them selected", sort_step(rt, Message::SortBySize{}, shown_ms), size_peer.wall_ms);
  fmt::print("  rows shown after {:.1f} ms, selected: {}\n", shown_ms, s.selection.size());
  report("Ctrl+C", run(rt, {Message::CopySelection{}}));
  // One row taken out of them, and the cut of the rest: its rows are drawn dimmed.
  report("Ctrl+click one row out of them", run(rt, {Message::ModifiersChanged{MOD_CTRL}, Message::RowClicked{row(rows / 2)},
                                                    Message::ModifiersChanged{0}}));
  fmt::print("  selected: {}, copied: {}\n", s.selection.size(), s.clipboard.items.size());
  report("Ctrl+X", run(rt, {Message::CutSelection{}}));

  // The peer of the check: each item's mount looked up alone, as for one item at a time.
  constexpr size_t SAMPLE = 2'000;
  start = Clock::now();
  for (size_t i = 0; i < SAMPLE; ++i) (void)platform::mount_of(item(i).path());
  double check_peer = ms_since(start) * (static_cast<double>(ITEMS) / SAMPLE);
  report("Delete: the check and the confirmation", run(rt, {Message::DeleteSelection{}}), check_peer);
  fmt::print("  confirmation open: {} ({} items)\n", s.dialog.has_value() ? "yes" : "NO",
             s.dialog ? std::visit([](const auto& d) {
               if constexpr (requires { d.items; }) return d.items.size();
               else return size_t{0};
             }, s.dialog->kind) : 0);
  report("Escape (the confirmation closed)", run(rt, {Message::CloseDialog{}}));
  report("a click that clears them", run(rt, {Message::RowClicked{item(7)}}));

  // A recycle of real files, then its peer: the same recycle run where the update runs.
  const std::filesystem::path root(work.path().toStdString());
  auto ops = std::make_shared<FileSystemOps>(root / "data");
  s.file_system = ops;
  auto files = make_files(root / "recycled", RECYCLED);
  auto peer_files = make_files(root / "recycled-peer", RECYCLED);
  s.dialog = ModalDialog{ModalDialog::RecycleConfirm{files}};
  rt.drain();
  start = Clock::now();
  report("Recycle of 5,000 files: the confirm", run(rt, {Message::ConfirmDialog{}}));
  while (s.file_op_rx && ms_since(start) < 600'000) run(rt, {Message::Tick{}});
  fmt::print("  done on the worker after {:.1f} ms: \"{}\"\n", ms_since(start), s.info_text.value_or(s.error_text.value_or("")));
  start = Clock::now();
  RecycleOutcome peer = recycle_items(*ops, peer_files, Language::English);
  fmt::print("{:<44} {:8.1f} ms wall ({} moved)\n", "peer: the same recycle where the update runs", ms_since(start),
             peer.moved);
  return 0;
}
