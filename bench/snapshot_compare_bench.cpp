// Times a full comparison of two 1M-folder snapshot files and reports its CPU time, page
// faults and peak memory. The files are generated first; the comparison then runs in a fresh
// child process so that these figures are its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_compare.h"
#include "synthetic_snapshot.h"

namespace fs = std::filesystem;

namespace {

int compare(const char* new_path, const char* old_path) {
  auto [tx, rx] = make_channel<ComparisonReply>();
  auto start = std::chrono::steady_clock::now();
  compare_snapshots_worker(std::move(tx), new_path, old_path);
  auto reply = rx.recv();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto* loaded = reply ? std::get_if<ComparisonReply::Loaded>(&reply->value) : nullptr;
  if (loaded == nullptr) {
    auto* failed = reply ? std::get_if<ComparisonReply::Failed>(&reply->value) : nullptr;
    std::fprintf(stderr, "comparison failed: %s\n", failed ? failed->reason.c_str() : "no reply");
    return 1;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  // CPU time moves less than wall time on a busy machine, and the count of page faults not
  // at all; each fault grows dear when the machine is busy.
  const long faults = usage.ru_minflt + usage.ru_majflt;
  const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double cpu_total = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  std::printf("compare: %.3f s (CPU %.2f s = %.2f s user + %.2f s system), %ld page faults (target < 100,000), "
              "peak RSS %.0f MB (target < 500 MB), %zu folder rows, %zu file rows: %s\n",
              seconds, cpu_total, cpu(usage.ru_utime), cpu(usage.ru_stime), faults, peak_mb,
              loaded->comparison.dir_changes.size(), loaded->comparison.file_changes.size(),
              faults < 100'000 && peak_mb < 500 ? "PASS" : "FAIL");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--compare") return compare(argv[2], argv[3]);
  // "--keep DIR" leaves the pair in DIR, for a profiler to run "--compare" on.
  const bool keep = argc > 2 && std::string(argv[1]) == "--keep";
  size_t folders = !keep && argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  fs::path dir = keep ? fs::path(argv[2])
                      : fs::temp_directory_path() / ("zorvilane_compare_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path older = dir / "c_1700000000_1024D00.snap", newer = dir / "c_1700086400_1024D00.snap";
  for (auto [path, changes] : {std::pair{older, 0u}, std::pair{newer, 1u}}) {
    auto body = write_snapshot_binary(synthetic_snapshot(folders, changes));
    std::printf("%s: %zu folders, %.1f MB\n", path.filename().c_str(), folders,
                static_cast<double>(body.size()) / 1e6);
    if (!write_file_replacing(path, body)) return 1;
  }
  if (keep) return 0;
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", argv[0], "--compare", newer.c_str(), older.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(dir);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
