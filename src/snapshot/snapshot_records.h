// The snapshot records: what one scheduled scan of a folder leaves behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One row of per-folder totals; `rel_path` joins the components below the root with "\".
struct DirSizeEntry {
  std::string rel_path;
  uint64_t total_size = 0;
  uint64_t file_count = 0;

  bool operator==(const DirSizeEntry&) const = default;
};

// One kept file (only files at or above the snapshot file threshold are kept).
struct SnapFile {
  std::string name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;  // Unix seconds

  bool operator==(const SnapFile&) const = default;
};

// One folder of the stored tree with its whole subtree.
struct SnapDir {
  std::string name;
  uint64_t size = 0;  // total over the subtree, as stored; never recomputed
  std::optional<uint64_t> modified;
  std::vector<SnapDir> children;  // scan order
  std::vector<SnapFile> files;    // kept own files, scan order

  bool operator==(const SnapDir&) const = default;
};

// One snapshot of one scanned root. Field order is the order of the stored formats.
struct DailySnapshot {
  std::string drive;  // the root's snapshot key
  uint64_t timestamp = 0;
  uint64_t total_size = 0;
  uint32_t skipped = 0;
  int32_t skipped_code = 0;  // HRESULT of the first folder that could not be opened
  std::vector<DirSizeEntry> entries;  // folders down to three levels below the root, pre-order
  std::vector<SnapDir> tree;          // the root's subfolders; the root's own files are not kept

  bool operator==(const DailySnapshot&) const = default;
};

// Deepest folder nesting the readers accept: deeper data is refused as an error instead of
// recursing without bound. The comparison recurses over loaded trees only, so this bounds it too.
inline constexpr size_t MAX_SNAPSHOT_DEPTH = 4096;
