// Times compute_category_stats on a synthetic in-memory tree of a million files and compares
// the peak memory it adds with the memory of the tree itself.
#include <fmt/core.h>

#include <chrono>
#include <fstream>
#include <string>

#include "scan/dir_node.h"
#include "stats/category_stats.h"

namespace {

constexpr int TOP_FOLDERS = 100;
constexpr int SUB_FOLDERS = 500;
constexpr int FILES_PER_FOLDER = 20;  // 100 × 500 × 20 = 1,000,000 files

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
  // Reads the Linux per-process status file line by line; a field that never appears gives -1.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The field must open the line and be followed by a colon; std::stol skips the padding after
    // it and stops at the " kB" unit.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Resets the peak RSS to the current RSS.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

DirNodePtr build_tree() {
  // Twenty extensions in mixed case, one of them empty, so that some files carry no extension at
  // all.
  static const char* const EXTENSIONS[] = {"mp4", "JPG", "png", "pdf", "docx", "txt", "zip",
                                           "gz",  "mp3", "exe", "dll", "cpp",  "h",   "json",
                                           "log", "dat", "bin", "",    "tmp",  "Md"};
  auto root = std::make_shared<DirNode>("/bench");
  uint64_t n = 0;
  for (int t = 0; t < TOP_FOLDERS; ++t) {
    auto top = std::make_shared<DirNode>(fmt::format("/bench/top_{:03}", t));
    for (int s = 0; s < SUB_FOLDERS; ++s) {
      auto sub = std::make_shared<DirNode>(fmt::format("{}/folder_{:03}", top->path().native(), s));
      sub->files.reserve(FILES_PER_FOLDER, FILES_PER_FOLDER * 16);
      for (int f = 0; f < FILES_PER_FOLDER; ++f, ++n) {
        // 7919 leaves 19 over 20, which shares no factor with 20, so every 20 consecutive files
        // take each extension once: n = 0, 1, 2, 3 give "mp4", "Md", "tmp" and "".
        const char* ext = EXTENSIONS[(n * 7919) % std::size(EXTENSIONS)];
        std::string name = *ext ? fmt::format("file_{:06}.{}", n % 1000000, ext)
                                : fmt::format("file_{:06}", n % 1000000);
        // Sizes fall below 50,000,000; n is 64-bit, so the product cannot overflow for a million
        // files.
        sub->add_file(name, (n * 2654435761u) % 50'000'000, static_cast<int64_t>(n));
      }
      top->add_child(std::move(sub));
    }
    root->add_child(std::move(top));
  }
  return root;
}

}  // namespace

int main() {
  long base = status_kib("VmRSS");
  DirNodePtr tree = build_tree();
  long with_tree = status_kib("VmRSS");
  // The tree's memory is taken as the rise in resident memory across its build.
  double tree_mib = (with_tree - base) / 1024.0;

  double best = 1e9;
  long worst_extra = 0;
  for (int run = 0; run < 3; ++run) {
    // Each run clears the peak first, so that VmHWM minus the RSS just before it is what this run
    // alone added.
    reset_peak();
    long before = status_kib("VmRSS");
    auto start = std::chrono::steady_clock::now();
    CategoryStats stats = compute_category_stats(tree);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long peak = status_kib("VmHWM");
    // Only the fastest time and the largest extra memory over the three runs are kept.
    best = std::min(best, secs);
    worst_extra = std::max(worst_extra, peak - before);
    if (stats.total_files != 1'000'000) {
      fmt::print(stderr, "unexpected file count {}\n", stats.total_files);
      return 1;
    }
  }
  double extra_mib = worst_extra / 1024.0;
  fmt::print("files: 1000000, folders: {}\n", tree->dir_count + 1);
  fmt::print("tree: {:.1f} MiB\n", tree_mib);
  fmt::print("compute_category_stats: best {:.3f} s of 3 (target < 1 s)\n", best);
  fmt::print("peak extra memory: {:.1f} MiB = {:.1f} % of the tree (target < 25 %)\n", extra_mib,
             100.0 * extra_mib / tree_mib);
  return 0;
}
