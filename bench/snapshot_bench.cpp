// Encode and decode throughput of the ".snap" body for drive-sized snapshots.
#include <benchmark/benchmark.h>

#include <map>

#include "snapshot/snapshot_binary.h"
#include "synthetic_snapshot.h"

namespace {

const DailySnapshot& cached(size_t folders) {
  static std::map<size_t, DailySnapshot> cache;
  auto it = cache.find(folders);
  if (it == cache.end()) it = cache.emplace(folders, synthetic_snapshot(folders)).first;
  return it->second;
}

// Encoding as a save does it: the body goes out in pieces, never held whole.
void BM_Encode(benchmark::State& state) {
  const DailySnapshot& s = cached(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    write_snapshot_binary(s, [&](std::span<const uint8_t> piece) {
      benchmark::DoNotOptimize(piece.data());
      bytes += piece.size();
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["body_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Decode(benchmark::State& state) {
  const auto body = write_snapshot_binary(cached(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    auto s = read_snapshot_binary(body);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(body.size() * state.iterations()));
}

}  // namespace

BENCHMARK(BM_Encode)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
