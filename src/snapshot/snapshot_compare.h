// Comparing two snapshots of one root, folder by folder and file by file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "snapshot/row_path.h"
#include "snapshot/snapshot_records.h"
#include "utils/channel.h"

// One folder path known to either snapshot. "old" is the Older pick, "new" the Newer pick.
struct DirChange {
  std::optional<uint64_t> old_modified;  // none when the path is no folder of the old tree
  std::optional<uint64_t> new_modified;
  RowPath path;
  // The folder's own name: the last component of `path` with its escapes undone. It may hold
  // bytes that are no UTF-8, to be shown lossily. A view into the same storage as `path`'s.
  std::string_view name;
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  int64_t delta = 0;       // new_size - old_size, two's complement
  double delta_pct = 0.0;  // of old_size; 0 when old_size is 0

  bool operator==(const DirChange&) const = default;
};

// One kept file that differs (or is kept with size 0 on both sides).
struct FileChange {
  std::optional<uint64_t> old_modified;  // none for a new file
  std::optional<uint64_t> new_modified;  // none for a deleted file
  // The folder's `DirChange::path`. In a comparison's rows a path text has one node, so the
  // rows of one folder share it.
  RowPath dir_path;
  std::string name;  // the file's own name, which may hold bytes that are no UTF-8
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  int64_t delta = 0;

  bool operator==(const FileChange&) const = default;
};

struct SnapshotComparison {
  std::vector<DirChange> dir_changes;    // by new_size, descending
  std::vector<FileChange> file_changes;  // by the magnitude of delta, descending
  int64_t total_delta = 0;
  double total_delta_pct = 0.0;
  // What the rows' paths and names are read from; shared by copies, so a row stays readable
  // in any of them.
  std::shared_ptr<const void> texts;

  // Compares the rows and totals; where the texts are stored does not matter.
  bool operator==(const SnapshotComparison& other) const {
    return dir_changes == other.dir_changes && file_changes == other.file_changes &&
           total_delta == other.total_delta && total_delta_pct == other.total_delta_pct;
  }
};

// The one message of the comparison worker.
struct ComparisonReply {
  struct Loaded {
    // The header fields as loaded; their folder rows and trees are not kept (the comparison
    // holds all that is read of them), which halves the memory a drive's comparison takes.
    DailySnapshot new_snapshot;
    DailySnapshot old_snapshot;
    SnapshotComparison comparison;
  };
  // The first file that could not be loaded (the newer one when both fail) and why; no file
  // when the comparison itself failed.
  struct Failed {
    std::filesystem::path file;
    std::string reason;
  };

  std::variant<Loaded, Failed> value;
};

// The file rows of two trees, at every depth, matched by exact name; no folder rows.
SnapshotComparison diff_snapshot_trees(const SnapTree& new_tree, const SnapTree& old_tree, std::string_view prefix);

// The text after the last "/" or "\"; empty when it ends in one.
std::string last_path_component(std::string_view path);

// The whole comparison of two loaded snapshots. Any thread.
SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older);

// Thread body: loads both files side by side on the worker pool, compares them and sends one
// reply, Failed with the file and the reason when either cannot be loaded. A reply whose receiver is gone is dropped.
void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path);
