// Scans a tree with the program's own walker and, in the same run, with `du` and `gdu`;
// prints wall time, files per second, peak memory and the ratios against the targets.
//
//   scan_bench DIR [--runs N] [--no-compare]
//
// Warm cache: every tool scans once before its timed runs; the best of N runs counts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "scan/scan_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0;
  long peak_rss_kb = 0;
};

long current_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

long peak_rss_kb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

struct OwnScan {
  double seconds = 0;
  uint64_t files = 0;
  uint64_t dirs = 0;
  uint64_t bytes = 0;
};

OwnScan scan_once(const std::string& dir) {
  auto [tx, rx] = make_channel<ScanEvent>();
  auto start = Clock::now();
  start_scan(dir, std::move(tx));
  OwnScan out;
  while (auto event = rx.recv()) {
    const DirNode* tree = nullptr;
    if (auto* done = std::get_if<ScanEvent::Done>(&event->value)) tree = &done->tree;
    if (auto* skipped = std::get_if<ScanEvent::DoneWithSkipped>(&event->value)) tree = &skipped->tree;
    if (tree != nullptr) {
      out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      out.files = tree->file_count;
      out.dirs = tree->dir_count + 1;
      out.bytes = tree->total_size;
    }
  }
  return out;
}

std::optional<Figures> run_command(std::vector<std::string> args) {
  std::fflush(stdout);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) < 0) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return std::nullopt;
  return Figures{std::chrono::duration<double>(Clock::now() - start).count(), ru.ru_maxrss};
}

std::optional<Figures> best_of(int runs, const std::vector<std::string>& args) {
  if (!run_command(args)) return std::nullopt;  // warm-up, and is the tool there at all
  std::optional<Figures> best;
  for (int i = 0; i < runs; ++i) {
    auto f = run_command(args);
    if (!f) return std::nullopt;
    if (!best || f->seconds < best->seconds) best = f;
  }
  return best;
}

// One scan in this fresh process; prints "seconds files dirs bytes peak_kb baseline_kb".
int child_main(const std::string& dir) {
  long baseline_kb = current_rss_kb();
  OwnScan s = scan_once(dir);
  std::printf("%.6f %llu %llu %llu %ld %ld\n", s.seconds, static_cast<unsigned long long>(s.files),
              static_cast<unsigned long long>(s.dirs), static_cast<unsigned long long>(s.bytes),
              peak_rss_kb(), baseline_kb);
  return 0;
}

struct ChildResult {
  OwnScan scan;
  long peak_kb = 0;
  long baseline_kb = 0;
};

std::optional<ChildResult> run_child(const char* self, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, "--child", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FILE* p = fdopen(fds[0], "r");
  if (p == nullptr) return std::nullopt;
  ChildResult r;
  unsigned long long files = 0, dirs = 0, bytes = 0;
  int n = std::fscanf(p, "%lf %llu %llu %llu %ld %ld", &r.scan.seconds, &files, &dirs, &bytes,
                      &r.peak_kb, &r.baseline_kb);
  std::fclose(p);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n != 6 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  r.scan.files = files;
  r.scan.dirs = dirs;
  r.scan.bytes = bytes;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child_main(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench DIR [--runs N] [--no-compare]\n");
    return 2;
  }
  std::string dir = argv[1];
  int runs = 3;
  bool compare = true;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--no-compare") compare = false;
  }

  // Each scan runs in a fresh child, so its peak memory is that of one tree.
  std::optional<ChildResult> best;
  for (int i = 0; i <= runs; ++i) {
    auto r = run_child(argv[0], dir);
    if (!r) {
      std::fprintf(stderr, "scan_bench: the scan child failed\n");
      return 1;
    }
    if (i > 0 && (!best || r->scan.seconds < best->scan.seconds)) best = r;
  }
  long peak_kb = best->peak_kb;
  long baseline_kb = best->baseline_kb;
  OwnScan& own = best->scan;
  uint64_t entries = own.files + own.dirs;
  double bytes_per_entry = static_cast<double>(peak_kb - baseline_kb) * 1024.0 / static_cast<double>(entries);

  std::printf("tree: %llu files, %llu folders, %.1f GiB logical\n",
              static_cast<unsigned long long>(own.files), static_cast<unsigned long long>(own.dirs),
              static_cast<double>(own.bytes) / (1 << 30));
  std::printf("zorvilane: %.3f s, %.0f files/s, peak RSS %.1f MiB (%.1f MiB above start), %.0f bytes/entry\n",
              own.seconds, static_cast<double>(own.files) / own.seconds, peak_kb / 1024.0,
              (peak_kb - baseline_kb) / 1024.0, bytes_per_entry);
  if (!compare) return 0;

  auto du = best_of(runs, {"du", "-s", "--apparent-size", dir});
  auto gdu = best_of(runs, {"gdu", "-n", "-p", "-c", dir});
  auto show = [&](const char* name, const std::optional<Figures>& f) {
    if (!f) {
      std::printf("%s: not available\n", name);
      return;
    }
    std::printf("%s: %.3f s, %.0f files/s, peak RSS %.1f MiB, %.0f bytes/entry; zorvilane time ratio %.2f\n",
                name, f->seconds, static_cast<double>(own.files) / f->seconds, f->peak_rss_kb / 1024.0,
                static_cast<double>(f->peak_rss_kb) * 1024.0 / static_cast<double>(entries),
                own.seconds / f->seconds);
  };
  show("du", du);
  show("gdu", gdu);
  if (gdu) {
    bool time_ok = own.seconds <= gdu->seconds / 2;
    bool mem_ok = bytes_per_entry <= 150.0;
    std::printf("target wall time <= half of gdu's: %s (%.3f s vs %.3f s)\n", time_ok ? "met" : "MISSED",
                own.seconds, gdu->seconds / 2);
    std::printf("target memory <= 150 bytes/entry: %s (%.0f)\n", mem_ok ? "met" : "MISSED", bytes_per_entry);
  }
  return 0;
}
