// Turning a scanned size tree into a snapshot, and the thread body that saves one.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scan/dir_node.h"
#include "snapshot/snapshot_records.h"
#include "snapshot/snapshot_store.h"
#include "utils/channel.h"

// What a save reports: success, or the system's description of the failure.
using SnapshotSaveReport = std::expected<void, std::string>;

// The snapshot of a finished scan of `root_path`: its key, the time `now` in whole seconds
// (1 for a clock before 1970), the rows of the folders down to three levels, and the tree of
// the root's subfolders keeping files of at least `threshold_mb` MiB. The caller reads the
// threshold from the settings. Any thread: the tree is shared and read only.
DailySnapshot build_daily_snapshot(const DirNode& root, std::string_view root_path, uint32_t skipped,
                                   int32_t skipped_code, uint64_t threshold_mb,
                                   std::chrono::system_clock::time_point now =
                                       std::chrono::system_clock::now());

// Appends the folder with its whole subtree to `into`, keeping the files of at least
// `threshold_bytes`. Names are stored by `snapshot_name` (snapshot_names.h).
void snapdir_from_node(const DirNode& node, uint64_t threshold_bytes, SnapTree& into);

// Appends a row per folder below `node` (the walk's root), pre-order, `depth` levels deep.
// `rel_path` joins the names below the root with "\", each stored by `snapshot_name` and
// written by `snapshot_path_component`. `lower_prefix` is the lower-cased root prefix and
// `prefix_len` its byte length before lower-casing; a folder whose path does not begin with
// the prefix gets its own name as `rel_path`.
void collect_dir_size_entries(const DirNode& node, std::string_view lower_prefix, size_t prefix_len,
                              uint32_t depth, std::vector<DirSizeEntry>& out);

// Body of the save thread: creates `dir` with its parents, notes `root_folder` (the path that
// was scanned) in the folder's record of roots, writes the snapshot there under its file name
// (replacing a file of the same name, never leaving a torn one), and sends one report. A
// report whose receiver is gone is dropped.
void save_snapshot_worker(DailySnapshot snapshot, std::string root_folder, Sender<SnapshotSaveReport> reply,
                          std::filesystem::path dir = snapshots_dir());
