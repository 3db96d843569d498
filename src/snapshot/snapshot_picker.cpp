// The snapshot picker's candidates, filter, day groups and change lines.
#include "snapshot/snapshot_picker.h"

#include <fmt/format.h>

#include <map>

#include "utils/format.h"
#include "utils/saturating.h"

int64_t local_day_number(int64_t unix_secs, int64_t bias_minutes) {
  return day_number(local_seconds(unix_secs, bias_minutes));
}

std::vector<SnapshotPickerItem> snapshot_picker_items(const std::vector<SnapshotListEntry>& snapshots,
                                                      const std::vector<uint64_t>& trend_sizes,
                                                      const std::vector<std::string>& trend_labels) {
  std::vector<SnapshotPickerItem> items;
  items.reserve(snapshots.size());
  for (size_t i = 0; i < snapshots.size(); ++i) {
    items.push_back({i, snapshots[i].timestamp, i < trend_sizes.size() ? trend_sizes[i] : 0,
                     i < trend_labels.size() ? trend_labels[i] : std::string()});
  }
  return items;
}

std::vector<SnapshotPickerItem> filter_snapshots_by_period(const std::vector<SnapshotPickerItem>& items,
                                                           SnapshotPeriod period, int64_t today,
                                                           int64_t bias_minutes) {
  CivilDate today_date = calendar_date(today);
  std::vector<SnapshotPickerItem> out;
  for (const SnapshotPickerItem& item : items) {
    int64_t local = local_seconds(item.timestamp, bias_minutes);
    // Negative local times are dropped before dividing because `/` rounds towards zero, so a local
    // time of -1 would otherwise land on day 0 instead of day -1.
    if (local < 0) continue;
    int64_t day = local / SECONDS_PER_DAY;
    bool keep = true;
    switch (period) {
      case SnapshotPeriod::All: break;
      case SnapshotPeriod::Today: keep = day == today; break;
      case SnapshotPeriod::ThisWeek: {
        // A later day (clock skew, a bias change) counts as 0 days ago and is kept. For example,
        // with today 100, day 94 gives 6 and is kept, day 93 gives 7 and is dropped, and day 102
        // gives 0 and is kept.
        int64_t ago = day > today ? 0 : saturating_sub(today, day);
        keep = ago < 7;
        break;
      }
      case SnapshotPeriod::ThisMonth: {
        // Comparing calendar months rather than a day count means that on the 1st of a month only
        // that day's items pass.
        CivilDate d = calendar_date(day);
        keep = d.year == today_date.year && d.month == today_date.month;
        break;
      }
    }
    if (keep) out.push_back(item);
  }
  return out;
}

std::vector<SnapshotDayGroup> group_snapshots_by_day(const std::vector<SnapshotPickerItem>& items,
                                                     int64_t bias_minutes) {
  std::vector<SnapshotDayGroup> groups;
  for (const SnapshotPickerItem& item : items) {
    int64_t local = local_seconds(item.timestamp, bias_minutes);
    std::optional<CivilDate> date;
    if (local >= 0) date = calendar_date(local / SECONDS_PER_DAY);
    // Only neighbours merge, so a date that comes back after another date opens a second group.
    // Two consecutive negative times share one group because both dates are empty and compare
    // equal.
    if (groups.empty() || groups.back().date != date) groups.push_back({date, {}});
    groups.back().items.push_back(item);
  }
  return groups;
}

std::string snapshot_time_of_day(int64_t local_secs, bool seconds) {
  if (local_secs < 0) return "--:--";
  // `local_secs` is non-negative here, so the remainder is in 0..86,399. For example, 3,725 gives
  // "01:02:05" with seconds and "01:02" without.
  int64_t in_day = local_secs % SECONDS_PER_DAY;
  if (seconds) return fmt::format("{:02}:{:02}:{:02}", in_day / 3'600, in_day % 3'600 / 60, in_day % 60);
  return fmt::format("{:02}:{:02}", in_day / 3'600, in_day % 3'600 / 60);
}

std::vector<std::string> snapshot_times_of_day(const std::vector<SnapshotPickerItem>& items,
                                               int64_t bias_minutes) {
  // The first pass counts items per absolute local minute. Two items share a key only on the same
  // day and minute, whatever their order in `items`.
  std::map<int64_t, size_t> per_minute;
  for (const SnapshotPickerItem& item : items) {
    int64_t local = local_seconds(item.timestamp, bias_minutes);
    if (local >= 0) ++per_minute[local / 60];
  }
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const SnapshotPickerItem& item : items) {
    int64_t local = local_seconds(item.timestamp, bias_minutes);
    // The `local >= 0` test comes first so a negative time never inserts a key. For example,
    // 10:15:05 and 10:15:40 share a minute and read "10:15:05" and "10:15:40", while a lone
    // 10:16:00 reads "10:16".
    out.push_back(snapshot_time_of_day(local, local >= 0 && per_minute[local / 60] > 1));
  }
  return out;
}

std::optional<SnapshotChange> snapshot_change(const std::vector<uint64_t>& trend_sizes, size_t index) {
  // Covers an empty list and the last index, which has no older neighbour at `index + 1`.
  if (index + 1 >= trend_sizes.size()) return std::nullopt;
  uint64_t size = trend_sizes[index];
  uint64_t older = trend_sizes[index + 1];
  // A zero size gives no change line, which also keeps the division below away from zero.
  if (size == 0 || older == 0) return std::nullopt;
  bool larger = size > older;
  uint64_t diff = larger ? size - older : older - size;
  const char* sign = larger ? "+" : (size < older ? "-" : "");
  // For example, size 1,150 and older 1,000 give diff 150, sign "+" and 15.0%. Equal sizes give
  // diff 0, no sign and `larger` false.
  double percent = static_cast<double>(diff) / static_cast<double>(older) * 100.0;
  return SnapshotChange{fmt::format("{}{} ({:.1f}%)", sign, format_size(diff), percent), larger};
}
