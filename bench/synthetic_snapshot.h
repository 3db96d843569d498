// Synthetic snapshots for the snapshot benchmarks: a drive-like tree of a given folder count.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "snapshot/snapshot_records.h"

// `folders` folders below the root, up to eight subfolders each, names of 8 to 24 bytes, one
// kept file in about every third folder. A non-zero `changes` makes a later scan of the same
// drive: every tenth folder changed size, every 500th renamed (one removal, one addition).
inline DailySnapshot synthetic_snapshot(size_t folders, uint32_t changes = 0) {
  std::mt19937_64 rng(42);
  DailySnapshot s;
  s.drive = "c";
  s.timestamp = 1'700'000'000 + changes * 86'400;
  std::deque<std::pair<SnapDir*, int>> open;  // folder, depth
  std::vector<SnapDir> top;
  top.reserve(24);
  size_t made = 0, serial = 0;
  auto make = [&](std::vector<SnapDir>& into, int depth) {
    std::string name = "folder_" + std::to_string(made) + std::string(rng() % 16, 'x');
    uint64_t size = rng() % (1ull << 32);
    ++serial;
    if (changes != 0 && serial % 500 == 0) name += "_renamed";
    if (changes != 0 && serial % 10 == 0) size += 4096 * changes;
    SnapDir& d = into.emplace_back(SnapDir{std::move(name), size, 1'600'000'000 + rng() % 1'000'000, {}, {}});
    if (rng() % 3 == 0) d.files.push_back({"file_" + std::to_string(made) + ".bin", size / 2, 1'650'000'000});
    ++made;
    open.emplace_back(&d, depth);
  };
  for (int i = 0; i < 24 && made < folders; ++i) make(top, 1);
  while (made < folders && !open.empty()) {
    auto [dir, depth] = open.front();
    open.pop_front();
    size_t count = std::min<size_t>(rng() % 9, folders - made);
    dir->children.reserve(count);  // pointers into the list stay valid while it fills
    for (size_t i = 0; i < count; ++i) make(dir->children, depth + 1);
    if (depth <= 3) s.entries.push_back({dir->name, dir->size, 1});
  }
  s.total_size = 1ull << 40;
  // Built breadth-first as separate records, kept in the flat form a scan or a file gives.
  s.tree = top;
  return s;
}
