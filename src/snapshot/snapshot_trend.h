// The points of the usage trend: one label and one size per snapshot of a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/snapshot_store.h"
#include "utils/channel.h"

struct SnapshotTrend {
  std::vector<std::string> labels;
  std::vector<uint64_t> sizes;  // 0: size unknown
};

// Unix seconds as local "YYYY-MM-DD HH:MM" at a bias in minutes west of UTC, or at the zone's
// real offset for that instant with LOCAL_ZONE; "-" when the local time is before 1970.
std::string format_local_datetime(int64_t unix_secs, int64_t bias_minutes);

// The size a file name carries for the trend: the stem's last "_" field with a trailing "GB"
// dropped, read as a size label (`snapshot_size_from_label`). Nothing when it is not one, a
// name that ends in its timestamp included.
std::optional<uint64_t> trend_size_from_name(const std::filesystem::path& path);

// The "total_size" of a snapshot header text: an object (other members skipped, none
// repeated) or an array whose one element is the size.
std::optional<uint64_t> parse_snapshot_header(std::string_view text);

// The exact total size a snapshot file's header holds: the first bytes of a ".snap" file, the
// "total_size" of a legacy file (read whole, at most MAX_LEGACY_SNAPSHOT_BYTES). Nothing when
// the file or its header cannot be read. Any thread.
std::optional<uint64_t> snapshot_header_total_size(const std::filesystem::path& path);

// The trend of a snapshot list, newest first as given: the header's exact total, else the
// size the name carries (to 0.01 GiB), else 0. The label is the local time, with the seconds
// when another snapshot of the list falls in the same minute, and, for a known size, "  –  "
// and the size.
SnapshotTrend compute_snapshot_trend(const std::vector<SnapshotListEntry>& snapshots,
                                     int64_t bias_minutes);

// Moves a trend computed for the list `from` onto the list `to`, entry by entry through their
// files: an entry of `to` that `from` does not hold gets an empty label and the size 0 until
// its own trend comes. So a label is never shown for another snapshot than its own.
void align_trend(const std::vector<SnapshotListEntry>& from, std::vector<std::string>& labels,
                 std::vector<uint64_t>& sizes, const std::vector<SnapshotListEntry>& to);

// Thread body: computes the trend with the local zone's bias and sends it once.
void trend_worker(std::vector<SnapshotListEntry> snapshots, Sender<SnapshotTrend> tx);
