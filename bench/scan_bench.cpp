// Scans a tree with the program's own walker and, in the same run, with a peer walk that
// keeps nothing (8 threads, getdents64 + fstatat, folders opened relative to their parent),
// `du` and `gdu`; prints wall time, CPU time (user + system of every thread), page faults and
// context switches of the program's walk and of the peer, files per second, peak memory,
// skipped folders and the ratios against the targets.
//
//   scan_bench DIR [--runs N] [--no-compare] [--no-tools] [--deep] [--no-large-pages]
//
// --deep takes the targets of deep trees (long chains): wall time at most du's, at most 120
// bytes per entry. Otherwise: at most 1.2 times the peer walk, at most 80 bytes per entry,
// at most a quarter of gdu's time. On both: CPU time at most 1.2 times the peer's and page
// faults at most 3 times the peer's, figures that load elsewhere on the machine moves little
// (page faults not at all). --no-tools leaves du and gdu out. --no-large-pages runs every
// child with large pages turned off for the process, as on a system that cannot supply them.
//
// Warm cache: a first round before the N timed ones; the best round of each tool counts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "platform/platform.h"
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

// What the kernel counted for this process, every thread included.
struct Usage {
  double cpu_seconds = 0;  // user + system
  long faults = 0;         // minor + major page faults
  long switches = 0;       // voluntary + involuntary context switches
};

Usage usage_now() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_minflt + ru.ru_majflt, ru.ru_nvcsw + ru.ru_nivcsw};
}

Usage operator-(const Usage& a, const Usage& b) {
  return {a.cpu_seconds - b.cpu_seconds, a.faults - b.faults, a.switches - b.switches};
}

// Each figure's median on its own.
Usage median_usage(std::vector<Usage> rounds) {
  if (rounds.empty()) return {};
  auto middle = [&](auto field) {
    std::vector<std::remove_cvref_t<decltype(rounds[0].*field)>> values;
    for (const Usage& u : rounds) values.push_back(u.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&Usage::cpu_seconds), middle(&Usage::faults), middle(&Usage::switches)};
}

struct OwnScan {
  double seconds = 0;
  Usage usage;  // from the start of the walk to its result, not the process's start or end
  uint64_t files = 0;
  uint64_t dirs = 0;
  uint64_t bytes = 0;
  uint64_t skipped = 0;
};

OwnScan scan_once(const std::string& dir) {
  auto [tx, rx] = make_channel<ScanEvent>();
  Usage before = usage_now();
  auto start = Clock::now();
  start_scan(dir, std::move(tx));
  OwnScan out;
  while (auto event = rx.recv()) {
    const DirNode* tree = nullptr;
    if (auto* done = std::get_if<ScanEvent::Done>(&event->value)) tree = &done->tree;
    if (auto* skipped = std::get_if<ScanEvent::DoneWithSkipped>(&event->value)) {
      tree = &skipped->tree;
      out.skipped = skipped->skipped;
    }
    if (tree != nullptr) {
      out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      out.usage = usage_now() - before;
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

// The best run of an outside tool, or nothing once a run failed (the tool is not there).
class BestRun {
 public:
  explicit BestRun(std::vector<std::string> args) : m_args(std::move(args)) {}

  void run(bool timed) {
    if (m_failed) return;
    auto f = run_command(m_args);
    if (!f) {
      m_failed = true;
      return;
    }
    if (timed && (!m_best || f->seconds < m_best->seconds)) m_best = f;
  }
  std::optional<Figures> best() const { return m_failed ? std::nullopt : m_best; }

 private:
  std::vector<std::string> m_args;
  std::optional<Figures> m_best;
  bool m_failed = false;
};

// The peer walk's counts.
struct PeerCount {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> dirs{1};
  std::atomic<uint64_t> bytes{0};
};

// A folder descriptor, closed when the last task that opens a subfolder through it is done.
struct SharedFd {
  int fd;
  explicit SharedFd(int f) : fd(f) {}
  SharedFd(const SharedFd&) = delete;
  SharedFd& operator=(const SharedFd&) = delete;
  ~SharedFd() { ::close(fd); }
};

// Lists one open folder: stats every entry, counts files, and hands each subfolder to the
// pool as a task that opens it relative to this folder. Keeps nothing.
void peer_walk(const std::shared_ptr<SharedFd>& dir, tbb::task_group& tasks, PeerCount& count) {
  alignas(8) char buffer[32 * 1024];
  uint64_t files = 0, bytes = 0;
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir->fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      auto* d = reinterpret_cast<const struct dirent64*>(buffer + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st;
      if (::fstatat(dir->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(st.st_mode)) {
        // A link to a folder is not followed and is no file either, as in the program's walk.
        struct stat target;
        if (S_ISLNK(st.st_mode) && ::fstatat(dir->fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) continue;
        ++files;
        bytes += static_cast<uint64_t>(st.st_size);
        continue;
      }
      tasks.run([dir, sub = std::string(name), &tasks, &count] {
        int fd = ::openat(dir->fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        count.dirs.fetch_add(1, std::memory_order_relaxed);
        peer_walk(std::make_shared<SharedFd>(fd), tasks, count);
      });
    }
  }
  count.files.fetch_add(files, std::memory_order_relaxed);
  count.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

OwnScan peer_once(const std::string& dir) {
  PeerCount count;
  Usage before = usage_now();
  auto start = Clock::now();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    tbb::task_arena arena(8);
    tbb::task_group tasks;
    arena.execute([&] {
      peer_walk(std::make_shared<SharedFd>(fd), tasks, count);
      tasks.wait();
    });
  }
  OwnScan out;
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.usage = usage_now() - before;
  out.files = count.files;
  out.dirs = count.dirs;
  out.bytes = count.bytes;
  return out;
}

// One scan in this fresh process; prints "seconds files dirs bytes skipped peak_kb baseline_kb
// cpu_seconds faults switches".
int child_main(const std::string& mode, const std::string& dir) {
  platform::raise_open_file_limit(65536);
  long baseline_kb = current_rss_kb();
  OwnScan s = mode == "--peer" ? peer_once(dir) : scan_once(dir);
  std::printf("%.6f %llu %llu %llu %llu %ld %ld %.6f %ld %ld\n", s.seconds, static_cast<unsigned long long>(s.files),
              static_cast<unsigned long long>(s.dirs), static_cast<unsigned long long>(s.bytes),
              static_cast<unsigned long long>(s.skipped), peak_rss_kb(), baseline_kb, s.usage.cpu_seconds,
              s.usage.faults, s.usage.switches);
  return 0;
}

struct ChildResult {
  OwnScan scan;
  long peak_kb = 0;
  long baseline_kb = 0;
};

std::optional<ChildResult> run_child(const char* self, const char* mode, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, mode, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FILE* p = fdopen(fds[0], "r");
  if (p == nullptr) return std::nullopt;
  ChildResult r;
  unsigned long long files = 0, dirs = 0, bytes = 0, skipped = 0;
  int n = std::fscanf(p, "%lf %llu %llu %llu %llu %ld %ld %lf %ld %ld", &r.scan.seconds, &files, &dirs, &bytes,
                      &skipped, &r.peak_kb, &r.baseline_kb, &r.scan.usage.cpu_seconds, &r.scan.usage.faults,
                      &r.scan.usage.switches);
  std::fclose(p);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n != 10 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  r.scan.skipped = skipped;
  r.scan.files = files;
  r.scan.dirs = dirs;
  r.scan.bytes = bytes;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "--child" || std::string(argv[1]) == "--peer")) {
    return child_main(argv[1], argv[2]);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench DIR [--runs N] [--no-compare] [--no-tools] [--deep] [--no-large-pages]\n");
    return 2;
  }
  std::string dir = argv[1];
  int runs = 3;
  bool compare = true;
  bool deep = false;
  bool tools = true;
  bool large_pages = true;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--no-compare") compare = false;
    if (a == "--deep") deep = true;
    if (a == "--no-tools") tools = false;
    if (a == "--no-large-pages") large_pages = false;
  }
  // Kept across fork and exec: every child runs without large pages.
  if (!large_pages && ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
    std::perror("scan_bench: prctl(PR_SET_THP_DISABLE)");
    return 1;
  }
  std::printf("large pages: %s\n", large_pages ? "as the system grants them" : "off for every child");

  // Each scan runs in a fresh child, so its peak memory is that of one tree. Every round runs
  // the program's walk, the peer walk, du and gdu one after the other, so that all four see the
  // same machine even when other load on it comes and goes. Round 0 only warms the cache.
  std::optional<ChildResult> best, peer;
  std::vector<Usage> own_usage, peer_usage;  // of every timed round
  BestRun du({"du", "-s", "--apparent-size", dir});
  BestRun gdu({"gdu", "-n", "-p", "-c", dir});
  for (int i = 0; i <= runs; ++i) {
    auto r = run_child(argv[0], "--child", dir);
    auto p = compare ? run_child(argv[0], "--peer", dir) : std::nullopt;
    if (!r || (compare && !p)) {
      std::fprintf(stderr, "scan_bench: a scan child failed\n");
      return 1;
    }
    if (i > 0 && (!best || r->scan.seconds < best->scan.seconds)) best = r;
    if (i > 0 && p && (!peer || p->scan.seconds < peer->scan.seconds)) peer = p;
    if (i > 0) own_usage.push_back(r->scan.usage);
    if (i > 0 && p) peer_usage.push_back(p->scan.usage);
    if (compare && tools) {
      du.run(i > 0);
      gdu.run(i > 0);
    }
  }
  long peak_kb = best->peak_kb;
  long baseline_kb = best->baseline_kb;
  OwnScan& own = best->scan;
  uint64_t entries = own.files + own.dirs;
  double bytes_per_entry = static_cast<double>(peak_kb - baseline_kb) * 1024.0 / static_cast<double>(entries);

  std::printf("tree: %llu files, %llu folders, %.1f GiB logical\n",
              static_cast<unsigned long long>(own.files), static_cast<unsigned long long>(own.dirs),
              static_cast<double>(own.bytes) / (1 << 30));
  std::printf("zorvilane: %.3f s, %.0f files/s, peak RSS %.1f MiB (%.1f MiB above start), %.0f bytes/entry, "
              "%llu skipped folders\n",
              own.seconds, static_cast<double>(own.files) / own.seconds, peak_kb / 1024.0,
              (peak_kb - baseline_kb) / 1024.0, bytes_per_entry, static_cast<unsigned long long>(own.skipped));
  Usage own_median = median_usage(own_usage);
  std::printf("zorvilane, median of %zu rounds: CPU %.3f s, %ld page faults, %ld context switches\n",
              own_usage.size(), own_median.cpu_seconds, own_median.faults, own_median.switches);
  if (!compare) return 0;
  Usage peer_median = median_usage(peer_usage);
  std::printf("peer walk, median of %zu rounds: CPU %.3f s, %ld page faults, %ld context switches; "
              "zorvilane ratios: CPU %.2f, page faults %.2f, context switches %.2f\n",
              peer_usage.size(), peer_median.cpu_seconds, peer_median.faults, peer_median.switches,
              own_median.cpu_seconds / peer_median.cpu_seconds,
              static_cast<double>(own_median.faults) / static_cast<double>(std::max(1L, peer_median.faults)),
              static_cast<double>(own_median.switches) / static_cast<double>(std::max(1L, peer_median.switches)));
  std::printf("peer walk (8 threads, getdents64+fstatat, keeps nothing): %.3f s, %llu files, %llu folders; "
              "zorvilane time ratio %.2f\n",
              peer->scan.seconds, static_cast<unsigned long long>(peer->scan.files),
              static_cast<unsigned long long>(peer->scan.dirs), own.seconds / peer->scan.seconds);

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
  if (tools) {
    show("du", du.best());
    show("gdu", gdu.best());
  }
  auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
  bool complete = own.files == peer->scan.files && own.dirs == peer->scan.dirs;
  std::printf("every file and folder the peer found: %s (%llu/%llu files, %llu/%llu folders)\n", verdict(complete),
              static_cast<unsigned long long>(own.files), static_cast<unsigned long long>(peer->scan.files),
              static_cast<unsigned long long>(own.dirs), static_cast<unsigned long long>(peer->scan.dirs));
  std::printf("target CPU time <= 1.2 x the peer walk's: %s (%.3f s vs %.3f s)\n",
              verdict(own_median.cpu_seconds <= 1.2 * peer_median.cpu_seconds), own_median.cpu_seconds,
              1.2 * peer_median.cpu_seconds);
  std::printf("target page faults <= 3 x the peer walk's: %s (%ld vs %ld)\n",
              verdict(own_median.faults <= 3 * peer_median.faults), own_median.faults, 3 * peer_median.faults);
  if (deep) {
    if (auto d = du.best()) {
      std::printf("target wall time <= du's: %s (%.3f s vs %.3f s)\n", verdict(own.seconds <= d->seconds),
                  own.seconds, d->seconds);
    }
    std::printf("target memory <= 120 bytes/entry: %s (%.0f)\n", verdict(bytes_per_entry <= 120.0), bytes_per_entry);
    return 0;
  }
  std::printf("target wall time <= 1.2 x the peer walk: %s (%.3f s vs %.3f s)\n",
              verdict(own.seconds <= 1.2 * peer->scan.seconds), own.seconds, 1.2 * peer->scan.seconds);
  if (auto g = gdu.best()) {
    std::printf("target wall time <= 0.25 x gdu's: %s (%.3f s vs %.3f s)\n", verdict(own.seconds <= g->seconds / 4),
                own.seconds, g->seconds / 4);
  }
  std::printf("target memory <= 80 bytes/entry: %s (%.0f)\n", verdict(bytes_per_entry <= 80.0), bytes_per_entry);
  return 0;
}
