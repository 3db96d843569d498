// format_size and display_path run for every visible row on every frame.
#include <benchmark/benchmark.h>

#include "utils/format.h"
#include "utils/paths.h"

static void BM_FormatSize(benchmark::State& state) {
  uint64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_size(n));
    n = n * 3 + 7;
  }
}
BENCHMARK(BM_FormatSize);

static void BM_DisplayPath(benchmark::State& state) {
  std::filesystem::path p = "/home/user/projects/zorvilane/build/some/deep/folder/file.txt";
  for (auto _ : state) benchmark::DoNotOptimize(display_path(p));
}
BENCHMARK(BM_DisplayPath);

BENCHMARK_MAIN();
