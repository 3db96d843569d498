// Times the HTML report of a large comparison (100,000 changed folders, 500,000 changed files),
// in CPU time beside wall time, both as the export writes it (piece by piece) and whole in
// memory, and measures the heap the whole page takes while it is built, against its size.
// With --save FILE it also writes the page, to compare two builds byte for byte.
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <new>
#include <random>
#include <span>
#include <string>

#include "export/history_report.h"

namespace {

// Live and peak heap bytes, counted by the replaced operator new and delete below.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void note_alloc(void* p) {
  size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

ReportRequest large_request(size_t folders, size_t files) {
  static RowPathStore paths;  // the rows' paths and names, which the rows only view
  std::mt19937_64 rng(42);
  ReportRequest r;
  r.root_path = "home_ann_projects";
  r.newer.timestamp = 1709200800;
  r.newer.total_size = 900ull << 30;
  r.older.timestamp = 1709028000;
  r.older.total_size = 880ull << 30;
  r.comparison.total_delta = 20ll << 30;
  r.comparison.total_delta_pct = 2.27;
  // Folders four levels deep: 20 top-level folders, 50 below each, and so on.
  r.comparison.dir_changes.reserve(folders);
  for (size_t i = 0; i < folders; ++i) {
    std::string path = "top" + std::to_string(i % 20);
    if (i >= 20) path += "\\sub" + std::to_string(i / 20 % 50);
    if (i >= 1000) path += "\\deep" + std::to_string(i / 1000);
    if (i >= 20000) path += "\\leaf_" + std::to_string(i);
    DirChange c;
    c.path = paths.path(path);
    c.name = c.path.node()->piece_text();
    c.old_size = rng() % (1ull << 34);
    c.new_size = rng() % (1ull << 34);
    c.delta = static_cast<int64_t>(c.new_size) - static_cast<int64_t>(c.old_size);
    c.delta_pct = c.old_size == 0 ? 0 : static_cast<double>(c.delta) / static_cast<double>(c.old_size) * 100;
    r.comparison.dir_changes.push_back(std::move(c));
  }
  r.comparison.file_changes.reserve(files);
  for (size_t i = 0; i < files; ++i) {
    FileChange f;
    f.dir_path = r.comparison.dir_changes[rng() % folders].path;
    f.name = "file_" + std::to_string(i) + (i % 7 == 0 ? " <draft> & \"copy\".docx" : ".bin");
    f.old_size = i % 5 == 0 ? 0 : rng() % (1ull << 30);
    f.new_size = i % 11 == 0 ? 0 : rng() % (1ull << 30);
    f.delta = static_cast<int64_t>(f.new_size) - static_cast<int64_t>(f.old_size);
    r.comparison.file_changes.push_back(std::move(f));
  }
  for (int i = 0; i < 365; ++i) r.trend.emplace_back("2024-01-01 10:00  –  1.00 GB", (800ull << 30) + rng() % (100ull << 30));
  for (int i = 0; i < 40; ++i) {
    r.answers[r.comparison.dir_changes[static_cast<size_t>(i) * 997 % folders].path.text()] = ServerResponse{std::string(2000, 'a'), "m"};
  }
  // A logo of the real one's size (about 700 KB of PNG).
  r.logo_png.resize(700 * 1024);
  for (char& ch : r.logo_png) ch = static_cast<char>(rng());
  return r;
}

}  // namespace

// These are the allocation functions themselves, so freeing what they allocated is right.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

// CPU time of the calling thread: the page is built on one thread, and CPU time moves less
// than wall time on a busy machine.
struct CpuTime {
  double user = 0;
  double system = 0;
  long faults = 0;

  double total() const { return user + system; }
  CpuTime operator-(const CpuTime& o) const { return {user - o.user, system - o.system, faults - o.faults}; }
};

CpuTime thread_cpu() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

// Best of three runs of `build`, which returns the page's size.
struct Runs {
  double wall = 1e9;
  CpuTime cpu{1e9, 0, 0};
  size_t page_bytes = 0;
  size_t peak_extra = 0;
};

template <class Build>
Runs best_of_three(Build build) {
  Runs best;
  for (int run = 0; run < 3; ++run) {
    size_t before = g_live.load();
    g_peak.store(before);
    CpuTime cpu_start = thread_cpu();
    auto start = std::chrono::steady_clock::now();
    best.page_bytes = build(run);
    best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    CpuTime used = thread_cpu() - cpu_start;
    if (used.total() < best.cpu.total()) best.cpu = used;
    best.peak_extra = g_peak.load() - before;
  }
  return best;
}

int main(int argc, char** argv) {
  const char* save = nullptr;
  if (argc > 2 && std::strcmp(argv[argc - 2], "--save") == 0) {
    save = argv[argc - 1];
    argc -= 2;
  }
  size_t folders = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
  size_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500'000;
  ReportRequest request = large_request(folders, files);
  // A fixed time of building, so that saved pages of two builds compare byte for byte.
  constexpr int64_t NOW = 1709300000;

  // As the export writes it: piece by piece to the file. The pieces go nowhere here (or to
  // the --save file on the first run), so that only the page's making is measured.
  Runs streamed = best_of_three([&](int run) {
    std::ofstream saved;
    if (save != nullptr && run == 0) saved.open(save, std::ios::binary);
    size_t bytes = 0;
    write_history_report(request, NOW, [&](std::span<const uint8_t> piece) {
      bytes += piece.size();
      if (saved.is_open()) saved.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    });
    return bytes;
  });
  // The whole page in one string.
  Runs whole = best_of_three([&](int) { return build_history_report(request, NOW).size(); });

  auto mb = [](size_t bytes) { return static_cast<double>(bytes) / 1e6; };
  bool same_size = streamed.page_bytes == whole.page_bytes;
  double ratio = static_cast<double>(whole.peak_extra) / static_cast<double>(whole.page_bytes);
  bool ok = streamed.cpu.total() < 1.0 && ratio < 3.0 && same_size;
  std::printf("report: %zu folders, %zu files, page %.1f MB\n", folders, files, mb(whole.page_bytes));
  for (auto [name, r] : {std::pair{"written in pieces", streamed}, std::pair{"whole in memory", whole}}) {
    std::printf("  %s: best of 3 %.3f s wall, %.3f s CPU (%.3f s user + %.3f s system, %ld page faults), "
                "peak heap while building %.1f MB\n",
                name, r.wall, r.cpu.total(), r.cpu.user, r.cpu.system, r.cpu.faults, mb(r.peak_extra));
  }
  std::printf("targets: written in pieces < 1 s CPU (%.3f s), whole page's peak heap < 3x the page (%.2fx), "
              "both pages of one size (%s): %s\n",
              streamed.cpu.total(), ratio, same_size ? "yes" : "no", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
