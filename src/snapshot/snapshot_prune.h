// Pruning snapshots that changed too little, and the size of the snapshot folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include "snapshot/snapshot_store.h"

// For every key of `dir`, walks its snapshots oldest first and deletes each one whose
// name-carried size differs from its newer neighbour's by less than `threshold_mb` MiB; the
// newest is never deleted, and a snapshot without a readable size is neither deleted nor
// compared across. Deletes regular files only, and with a ".snap" file its ".json" twin.
// Returns the number of snapshots actually removed. UI thread.
uint64_t prune_snapshots(uint64_t threshold_mb, const std::filesystem::path& dir = snapshots_dir());

// Sum of the sizes the listing reports for the entries directly in `dir`; 0 when it cannot
// be listed. Subfolders are not entered.
uint64_t snapshots_dir_size(const std::filesystem::path& dir = snapshots_dir());
