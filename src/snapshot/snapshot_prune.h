// Pruning snapshots that changed too little, and the size of the snapshot folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "snapshot/snapshot_store.h"

// For every key of `dir`, walks its snapshots oldest first and deletes each one whose
// name-carried size differs from its newer neighbour's by less than `threshold_mb` MiB; the
// newest is never deleted, and a snapshot without a readable size is neither deleted nor
// compared across. Deletes regular files only, and with a ".snap" file its ".json" twin.
// Returns the number of snapshots actually removed. UI thread.
uint64_t prune_snapshots(uint64_t threshold_mb, const std::filesystem::path& dir = snapshots_dir());

// Sum of the sizes the listing reports for the entries directly in `dir`, the temporary files
// of writes into it left out; 0 when it cannot be listed. Subfolders are not entered.
uint64_t snapshots_dir_size(const std::filesystem::path& dir = snapshots_dir());

// Whether `name` is that of a temporary file this program's writes into a snapshot folder
// make: of a snapshot file or of roots.txt, named as `write_file_replacing` names them.
bool is_snapshot_write_temporary(std::string_view name);

// Removes the temporary files that saves into the snapshot folder `dir` left when their
// process was killed mid-write; nothing else. Only while no save into `dir` is running. Returns
// how many were removed. Any thread.
size_t remove_stale_snapshot_temporaries(const std::filesystem::path& dir);
