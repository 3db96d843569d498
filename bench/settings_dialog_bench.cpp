// The Settings dialog over a snapshot folder of 30,000 files, driven through the real window's
// event loop offscreen with the Tick running as in the program (a scheduler channel held open):
// the longest stall of the UI thread over a few seconds with the dialog closed, then with it
// open and five scheduled folders that never scanned (whose rows show their newest snapshot),
// plus its openings: the first, which also builds its widgets, and later ones, against the same
// over an empty snapshot folder. Prints the figures against the targets and exits non-zero when
// one is missed. `--files N` changes the number of snapshot files.
#include <QElapsedTimer>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "bench_window.h"
#include "snapshot/snapshot_store.h"
#include "ui/stall_probe.h"

namespace {

constexpr int WATCHED = 5;
constexpr int SECONDS = 3;

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

std::string root_of(int i) { return fmt::format("/bench/root_{:04}", i); }

// `files` empty snapshot files, a hundred per root, the first roots being the watched folders.
void write_snapshots(const std::filesystem::path& dir, size_t files) {
  std::filesystem::create_directories(dir);
  for (size_t n = 0; n < files; ++n) {
    DailySnapshot header;
    header.drive = snapshot_key_for_path(root_of(static_cast<int>(n / 100)));
    header.timestamp = 1'600'000'000 + (n % 100) * 3600;
    header.total_size = n * 1'000'003;
    std::ofstream(dir / snapshot_file_name(header));
  }
}

// Runs the event loop for `seconds` and gives the longest stall meanwhile.
double longest_stall(StallProbe& probe, int seconds) {
  probe.reset();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return probe.longest_ms();
}

}  // namespace

int main(int argc, char** argv) {
  size_t files = 30'000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::strtoull(argv[i + 1], nullptr, 10);
  }
  BenchApp bench_app(argc, argv);
  BenchWindow bench;
  Runtime& rt = *bench.rt;
  AppState& s = rt.state_for_tests();

  write_snapshots(s.default_snapshot_dir(), files);
  for (int i = 0; i < WATCHED; ++i) {
    s.schedule.entries.push_back({static_cast<uint64_t>(i + 1), root_of(i), ScheduleInterval::Hour1, true, std::nullopt});
  }
  s.schedule_draft = s.schedule;
  // The program's scheduler keeps its channel open for the whole run, and the Tick with it.
  auto [scheduler_tx, scheduler_rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
  s.scheduler_rx = std::move(scheduler_rx);
  set_busy();
  fmt::print("{} snapshot files, {} scheduled folders without a scan, {} s per phase\n", files, WATCHED, SECONDS);

  StallProbe probe(5);
  (void)longest_stall(probe, 1);  // the window's first layouts and paints
  double closed = longest_stall(probe, SECONDS);
  fmt::print("dialog closed: longest stall {:8.2f} ms\n", closed);

  // Opens the dialog and runs the loop until the worker's read has been taken: the longest
  // stall meanwhile, and how long the read took.
  auto open_dialog = [&](const char* what) {
    probe.reset();
    QElapsedTimer opening;
    opening.start();
    rt.post(Message::OpenSettings{});
    rt.drain();
    while (s.schedule_snapshots_rx) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    double stall = probe.longest_ms();
    fmt::print("{}: longest stall {:8.2f} ms; the folder read on a worker in {} ms\n", what, stall, opening.elapsed());
    return stall;
  };
  // The first opening also builds the dialog's widgets; a later one only asks for the read.
  double first = open_dialog("first opening (builds the dialog)");
  double open = longest_stall(probe, SECONDS);
  fmt::print("dialog open:   longest stall {:8.2f} ms\n", open);
  // Later openings, over the 30,000 files and then over an empty folder: the median of five of
  // each, so that what the opening itself draws weighs alike in both.
  auto reopenings = [&](const char* what) {
    std::vector<double> stalls;
    for (int i = 0; i < 5; ++i) {
      rt.post(Message::CloseSettings{});
      rt.drain();
      (void)longest_stall(probe, 1);
      stalls.push_back(open_dialog(what));
    }
    return median(stalls);
  };
  double reopening = reopenings("opening again");
  size_t shown = s.schedule_newest_snapshots.size();
  fmt::print("rows dated from the read: {} of {}\n", shown, WATCHED);
  std::filesystem::rename(s.default_snapshot_dir(), s.data_dir / "snapshots-aside");
  double reopening_empty = reopenings("opening again over an empty folder");
  fmt::print("opening again (median of 5): {:8.2f} ms over {} files, {:8.2f} ms over none\n", reopening, files,
             reopening_empty);
  (void)first;

  // A frame is 16 ms; the closed window's own stalls (the machine's load) and the same opening
  // over an empty folder are the yardsticks.
  bool open_met = open < closed + 16;
  bool reopen_met = reopening < reopening_empty + 16;
  bool rows_met = shown == static_cast<size_t>(WATCHED);
  fmt::print("targets: open within a frame of closed ({}), opening again within a frame of the same over an empty "
             "folder ({}), every row dated ({})\n",
             verdict(open_met), verdict(reopen_met), verdict(rows_met));
  return open_met && reopen_met && rows_met ? 0 : 1;
}
