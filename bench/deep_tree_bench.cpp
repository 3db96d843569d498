// What follows a scan, on a comb (every level holds an empty folder beside the one that goes
// on) against a flat tree of as many folders and files: statistics, a detail-list search,
// building, writing and reading a snapshot, comparing two snapshots and the HTML report. Each
// tree is made in memory and taken through every step in a fresh child process, so that its
// peak memory is its own; each step prints its wall and CPU time per entry.
//
//   deep_tree_bench [levels]            # default 30,000: 60,000 folders and 30,000 files each
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/history_report.h"
#include "scan/dir_node.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_builder.h"
#include "snapshot/snapshot_compare.h"
#include "stats/category_stats.h"
#include "stats/detail_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// `levels` nested folders "d", each with a file "f" of `size` bytes and an empty folder "e".
std::shared_ptr<DirNode> comb(size_t levels, uint64_t size) {
  std::vector<std::shared_ptr<DirNode>> chain{std::make_shared<DirNode>(std::filesystem::path("/data"))};
  std::vector<std::shared_ptr<DirNode>> sides;
  for (size_t i = 0; i < levels; ++i) {
    sides.push_back(std::make_shared<DirNode>(*chain.back(), "e"));
    chain.push_back(std::make_shared<DirNode>(*chain.back(), "d"));
    chain.back()->add_file("f", size, 1'700'000'000);
  }
  for (size_t i = levels; i > 0; --i) {
    chain[i - 1]->add_child(sides[i - 1]);
    chain[i - 1]->add_child(chain[i]);
  }
  return chain[0];
}

// As many folders and files two levels deep: groups of folders, each folder with a file and
// an empty folder.
std::shared_ptr<DirNode> flat(size_t levels, uint64_t size) {
  auto root = std::make_shared<DirNode>(std::filesystem::path("/data"));
  const auto per_group = static_cast<size_t>(std::sqrt(static_cast<double>(levels))) + 1;
  for (size_t first = 0; first < levels; first += per_group) {
    auto group = std::make_shared<DirNode>(*root, "g" + std::to_string(first));
    for (size_t i = first; i < std::min(levels, first + per_group); ++i) {
      auto folder = std::make_shared<DirNode>(*group, "d" + std::to_string(i));
      folder->add_file("f", size, 1'700'000'000);
      folder->add_child(std::make_shared<DirNode>(*folder, "e"));
      group->add_child(folder);
    }
    root->add_child(group);
  }
  return root;
}

void run_shape(const char* shape, size_t levels) {
  auto make = std::string(shape) == "comb" ? comb : flat;
  std::shared_ptr<DirNode> older = make(levels, 100), newer = make(levels, 200);
  const double entries = static_cast<double>(newer->dir_count + newer->file_count);
  std::printf("%s: %.0f entries\n", shape, entries);
  auto step = [&](const char* name, const std::function<void()>& body) {
    auto t = Clock::now();
    double cpu = cpu_seconds();
    body();
    double wall = std::chrono::duration<double>(Clock::now() - t).count();
    std::printf("  %-26s %8.3f s  %7.2f us/entry  CPU %7.2f us/entry\n", name, wall, wall / entries * 1e6,
                (cpu_seconds() - cpu) / entries * 1e6);
    std::fflush(stdout);
  };
  std::shared_ptr<CategoryStats> stats;
  step("statistics", [&] { stats = std::make_shared<CategoryStats>(compute_category_stats(newer)); });
  step("detail list by name", [&] {
    DetailListKey key{stats, DetailSource{DetailSource::Kind::Category, static_cast<uint8_t>(FileCategory::Other), {}},
                      {}, DetailSort::Name};
    (void)compute_detail_list(key, nullptr);
  });
  step("detail list search", [&] {
    DetailListKey key{stats, DetailSource{DetailSource::Kind::Category, static_cast<uint8_t>(FileCategory::Other), {}},
                      {}, DetailSort::Size};
    key.filter.query = "/f";
    (void)compute_detail_list(key, nullptr);
  });
  DailySnapshot old_snapshot, new_snapshot;
  step("snapshot build", [&] {
    old_snapshot = build_daily_snapshot(*older, "/data", 0, 0, 0);
    new_snapshot = build_daily_snapshot(*newer, "/data", 0, 0, 0);
  });
  step("snapshot write and read", [&] {
    auto back = read_snapshot_binary(write_snapshot_binary(new_snapshot));
    if (!back) std::printf("  read failed: %s\n", back.error().c_str());
  });
  SnapshotComparison comparison;
  step("comparison", [&] { comparison = compare_loaded_snapshots(new_snapshot, old_snapshot); });
  step("report", [&] {
    ReportRequest r;
    r.root_path = "/data";
    r.newer = new_snapshot;
    r.older = old_snapshot;
    r.comparison = comparison;
    (void)build_history_report(r, 0);
  });
  stats.reset();
  step("freeing the trees", [&] {
    older.reset();
    newer.reset();
  });
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("  peak RSS %.1f MiB, %.0f bytes/entry\n", static_cast<double>(u.ru_maxrss) / 1024.0,
              static_cast<double>(u.ru_maxrss) * 1024.0 / entries);
}

}  // namespace

int main(int argc, char** argv) {
  size_t levels = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 30'000;
  int failed = 0;
  for (const char* shape : {"flat", "comb"}) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      run_shape(shape, levels);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%s: the child failed\n", shape);
      failed = 1;
    }
  }
  return failed;
}
