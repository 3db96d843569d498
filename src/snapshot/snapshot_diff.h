// The rows of a comparison made from two snapshots in the form it reads them.
#pragma once

#include "snapshot/compared_snapshot.h"
#include "snapshot/snapshot_compare.h"

namespace compare_detail {

// The whole comparison; the trees' shapes are dropped as soon as they are done with, before
// the folder rows are made. The rows read their paths and names from the snapshots' names,
// which the comparison keeps.
SnapshotComparison compare_prepared(ComparedSnapshot& newer, ComparedSnapshot& older);

}  // namespace compare_detail
