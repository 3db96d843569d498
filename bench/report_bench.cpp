// Times the HTML report of a large comparison (100,000 changed folders, 500,000 changed files)
// and measures the heap it takes while it is built, against the page's own size.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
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
  static std::deque<std::string> texts;  // the rows' texts, which the rows only view
  std::mt19937_64 rng(42);
  ReportRequest r;
  r.snapshot_key = "home_ann_projects";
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
    c.path = texts.emplace_back(std::move(path));
    c.name = c.path.substr(c.path.rfind('\\') == std::string::npos ? 0 : c.path.rfind('\\') + 1);
    c.old_size = rng() % (1ull << 34);
    c.new_size = rng() % (1ull << 34);
    c.delta = static_cast<int64_t>(c.new_size) - static_cast<int64_t>(c.old_size);
    c.delta_pct = c.old_size == 0 ? 0 : static_cast<double>(c.delta) / static_cast<double>(c.old_size) * 100;
    r.comparison.dir_changes.push_back(std::move(c));
  }
  r.comparison.file_changes.reserve(files);
  for (size_t i = 0; i < files; ++i) {
    FileChange f;
    f.dir_path = std::string(r.comparison.dir_changes[rng() % folders].path);
    f.name = "file_" + std::to_string(i) + (i % 7 == 0 ? " <draft> & \"copy\".docx" : ".bin");
    f.old_size = i % 5 == 0 ? 0 : rng() % (1ull << 30);
    f.new_size = i % 11 == 0 ? 0 : rng() % (1ull << 30);
    f.delta = static_cast<int64_t>(f.new_size) - static_cast<int64_t>(f.old_size);
    r.comparison.file_changes.push_back(std::move(f));
  }
  for (int i = 0; i < 365; ++i) r.trend.emplace_back("2024-01-01 10:00  –  1.00 GB", (800ull << 30) + rng() % (100ull << 30));
  for (int i = 0; i < 40; ++i) {
    r.answers[std::string(r.comparison.dir_changes[static_cast<size_t>(i) * 997 % folders].path)] = ServerResponse{std::string(2000, 'a'), "m"};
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

int main(int argc, char** argv) {
  size_t folders = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
  size_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500'000;
  ReportRequest request = large_request(folders, files);
  double best = 1e9;
  size_t page_bytes = 0;
  size_t peak_extra = 0;
  for (int run = 0; run < 3; ++run) {
    size_t before = g_live.load();
    g_peak.store(before);
    auto start = std::chrono::steady_clock::now();
    std::string page = build_history_report(request);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    page_bytes = page.size();
    peak_extra = g_peak.load() - before;
  }
  double ratio = static_cast<double>(peak_extra) / static_cast<double>(page_bytes);
  bool ok = best < 1.0 && ratio < 3.0;
  std::printf("report: %zu folders, %zu files: page %.1f MB, best of 3 %.3f s (target < 1 s), "
              "peak heap while building %.1f MB = %.2fx the page (target < 3x): %s\n",
              folders, files, static_cast<double>(page_bytes) / 1e6, best, static_cast<double>(peak_extra) / 1e6,
              ratio, ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
