// The candidates of the snapshot picker: local days, the period filter, groups by day and
// the change line of each entry. Pure functions; the caller supplies the zone's bias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/snapshot_period.h"
#include "snapshot/snapshot_store.h"
#include "utils/calendar.h"
#include "utils/time_format.h"

// One candidate: its position in the History list, the snapshot's time, and the trend's size
// and label at the same position (0 and empty where the trend list is shorter).
struct SnapshotPickerItem {
  size_t index = 0;
  uint64_t timestamp = 0;
  uint64_t size = 0;
  std::string label;

  bool operator==(const SnapshotPickerItem&) const = default;
};

// The local day number: local seconds divided by 86,400, rounded towards minus infinity.
int64_t local_day_number(int64_t unix_secs, int64_t bias_minutes);

// One candidate per History entry, in list order.
std::vector<SnapshotPickerItem> snapshot_picker_items(const std::vector<SnapshotListEntry>& snapshots,
                                                      const std::vector<uint64_t>& trend_sizes,
                                                      const std::vector<std::string>& trend_labels);

// The items, in order, whose local day falls in `period` as seen from the local day `today`:
// All keeps every item, Today those of today, This Week those less than 7 days before today
// (a later day counts as 0 days), This Month those of today's year and month. An item whose
// local time is negative is dropped in every period.
std::vector<SnapshotPickerItem> filter_snapshots_by_period(const std::vector<SnapshotPickerItem>& items,
                                                           SnapshotPeriod period, int64_t today,
                                                           int64_t bias_minutes);

// Consecutive items of the same local day; `date` is empty for a negative local time.
struct SnapshotDayGroup {
  std::optional<CivilDate> date;
  std::vector<SnapshotPickerItem> items;
};
std::vector<SnapshotDayGroup> group_snapshots_by_day(const std::vector<SnapshotPickerItem>& items,
                                                     int64_t bias_minutes);

// "HH:MM" of the local time of day ("HH:MM:SS" with `seconds`), or "--:--" for a negative
// local time.
std::string snapshot_time_of_day(int64_t local_secs, bool seconds = false);

// The time of day each item shows, in order: "HH:MM", with the seconds where another item
// falls in the same local minute, so that no two entries of a day read alike by the minute.
std::vector<std::string> snapshot_times_of_day(const std::vector<SnapshotPickerItem>& items,
                                               int64_t bias_minutes);

// The change against the next older snapshot: "+1.5 GB (12.0%)", "-…" or, for equal sizes,
// with no sign. Present only when the trend has a size after `index` and both sizes are
// non-zero. `larger` tells whether the entry grew.
struct SnapshotChange {
  std::string text;
  bool larger = false;
};
std::optional<SnapshotChange> snapshot_change(const std::vector<uint64_t>& trend_sizes, size_t index);
