// Comparing two snapshots: both loaded side by side into the form the comparison reads, and the worker.
#include "snapshot/snapshot_compare.h"

#include <exception>
#include <expected>

#include "snapshot/compare_detail.h"
#include "snapshot/compared_snapshot.h"
#include "snapshot/snapshot_diff.h"
#include "snapshot/snapshot_store.h"
#include "utils/parallel.h"

using compare_detail::ComparedSnapshot;
using compare_detail::ComparedSnapshotBuilder;
using compare_detail::compare_prepared;
using compare_detail::percent_of;
using compare_detail::signed_difference;

SnapshotComparison compare_loaded_snapshots(const DailySnapshot& newer, const DailySnapshot& older) {
  ComparedSnapshot new_side, old_side;
  // Both sides are filled on two tasks at once; each task writes only its own ComparedSnapshot, so
  // they share no state until compare_prepared reads both.
  parallel::invoke(
      [&] {
        ComparedSnapshotBuilder builder(new_side);
        visit_snapshot_records(newer.entries, newer.tree, builder);
        new_side.paths.finish();
      },
      [&] {
        ComparedSnapshotBuilder builder(old_side);
        visit_snapshot_records(older.entries, older.tree, builder);
        old_side.paths.finish();
      });
  SnapshotComparison c = compare_prepared(new_side, old_side);
  // The totals come from the snapshots' own header totals, not from the rows: newer 150 and older
  // 100 give a delta of 50, and percent_of takes it against the older 100.
  c.total_delta = signed_difference(newer.total_size, older.total_size);
  c.total_delta_pct = percent_of(c.total_delta, older.total_size);
  return c;
}

namespace {

// Loads both files side by side straight into their comparison form and compares them.
ComparisonReply load_and_compare(const std::filesystem::path& new_path, const std::filesystem::path& old_path) {
  ComparedSnapshot new_side, old_side;
  // The file results live outside the tasks so that both loads run to the end before either is
  // checked.
  std::expected<DailySnapshot, std::string> newer, older;
  parallel::invoke(
      [&] {
        ComparedSnapshotBuilder builder(new_side);
        // visit_snapshot streams the file's records into the builder and returns the snapshot's
        // header fields, or the reason it could not be read.
        newer = visit_snapshot(new_path, builder);
        new_side.paths.finish();
      },
      [&] {
        ComparedSnapshotBuilder builder(old_side);
        older = visit_snapshot(old_path, builder);
        old_side.paths.finish();
      });
  // The newer file is checked first, so it is the one named when both fail.
  if (!newer) return ComparisonReply{ComparisonReply::Failed{new_path, std::move(newer.error())}};
  if (!older) return ComparisonReply{ComparisonReply::Failed{old_path, std::move(older.error())}};
  SnapshotComparison c = compare_prepared(new_side, old_side);
  c.total_delta = signed_difference(newer->total_size, older->total_size);
  c.total_delta_pct = percent_of(c.total_delta, older->total_size);
  return ComparisonReply{ComparisonReply::Loaded{std::move(*newer), std::move(*older), std::move(c)}};
}

}  // namespace

void compare_snapshots_worker(Sender<ComparisonReply> reply, std::filesystem::path new_path,
                              std::filesystem::path old_path) {
  // The try covers loading and comparing; a Failed reply with an empty path marks a comparison
  // that failed rather than a file.
  try {
    reply.send(load_and_compare(new_path, old_path));
  } catch (const std::exception& ex) {
    // Out of memory on a huge pair of snapshots: the comparison fails, the program goes on.
    reply.send(ComparisonReply{ComparisonReply::Failed{{}, ex.what()}});
  } catch (...) {
    // An exception not derived from std::exception carries no text, so a fixed reason is sent.
    reply.send(ComparisonReply{ComparisonReply::Failed{{}, "the comparison could not be completed"}});
  }
}
