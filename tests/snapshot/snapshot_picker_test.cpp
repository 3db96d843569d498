/*
 * Tests the snapshot picker's time handling and its view of the list. Local seconds and day
 * numbers come from UTC seconds and a bias in minutes, where UTC+8 has bias −480. Day numbers
 * become civil dates, and items are filtered by period against a given today and grouped by local
 * day. The tests also check the size change against the next older snapshot and the time-of-day
 * labels. The last test sets a process time zone and passes LOCAL_ZONE in place of a bias, to
 * check that daylight saving applies at each instant.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "snapshot/snapshot_picker.h"
#include "support/time_zone.h"
#include "utils/time_format.h"

namespace {

constexpr int64_t DAY = 86'400;
// 2024-03-15 00:00 UTC, a Friday.
constexpr int64_t MAR_15 = 1'710'460'800;

// Each test item carries only its list index and timestamp, with size 0 and an empty label.
SnapshotPickerItem item(size_t index, int64_t ts) { return {index, static_cast<uint64_t>(ts), 0, ""}; }

std::vector<size_t> indices(const std::vector<SnapshotPickerItem>& items) {
  std::vector<size_t> out;
  for (const auto& i : items) out.push_back(i.index);
  return out;
}

}  // namespace

TEST(SnapshotPicker, LocalDaysFollowTheBiasAndRoundDown) {
  // With bias 0 the local day is the UTC day, the seconds divided by 86,400.
  EXPECT_EQ(local_day_number(MAR_15, 0), MAR_15 / DAY);
  // UTC+8 has bias −480: 16:00 UTC is already the next local day.
  EXPECT_EQ(local_day_number(MAR_15 + 16 * 3600, -480), MAR_15 / DAY + 1);
  // UTC−5: the first hours of the epoch are local day −1, not 0.
  EXPECT_EQ(local_day_number(3600, 300), -1);
  // local_seconds saturates: adding eight hours to the largest uint64 clamps at INT64_MAX, and
  // taking a minute from INT64_MIN stays at INT64_MIN.
  EXPECT_EQ(local_seconds(std::numeric_limits<uint64_t>::max(), -480), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(local_seconds(std::numeric_limits<int64_t>::min(), 1), std::numeric_limits<int64_t>::min());

  EXPECT_EQ(calendar_date(0), (CivilDate{1970, 1, 1}));
  EXPECT_EQ(calendar_date(MAR_15 / DAY), (CivilDate{2024, 3, 15}));
  // Fifteen days before 15 March 2024 is 29 February, which checks the leap day.
  EXPECT_EQ(calendar_date(MAR_15 / DAY - 15), (CivilDate{2024, 2, 29}));
  EXPECT_EQ(calendar_date(-1), (CivilDate{1969, 12, 31}));
  EXPECT_EQ(snapshot_time_of_day(MAR_15 + 13 * 3600 + 7 * 60 + 59), "13:07");
  // A negative time shows dashes in place of a clock.
  EXPECT_EQ(snapshot_time_of_day(-1), "--:--");
}

TEST(SnapshotPicker, PeriodsKeepListOrderAndDropNegativeLocalTimes) {
  int64_t today = MAR_15 / DAY;
  std::vector<SnapshotPickerItem> items = {
      item(0, MAR_15 + 5 * DAY),       // a later day: counts as 0 days ago
      item(1, MAR_15 + 10),            // today
      item(2, MAR_15 - 6 * DAY),       // 6 days ago, still March
      item(3, MAR_15 - 7 * DAY),       // 7 days ago
      item(4, MAR_15 - 15 * DAY),      // February 29
      item(5, MAR_15 - 366 * DAY),     // March of the year before
      item(6, 60),                     // 1970, but negative local time in UTC−5
  };
  struct Case {
    SnapshotPeriod period;
    int64_t bias;
    std::vector<size_t> kept;
  };
  // ThisWeek keeps up to 6 days ago and drops 7, so it counts back from today. ThisMonth keeps 8
  // March but drops 29 February and the March of the year before. Under bias 300, item 6's local
  // time is below zero, so even All drops it.
  const Case cases[] = {
      {SnapshotPeriod::All, 0, {0, 1, 2, 3, 4, 5, 6}},
      {SnapshotPeriod::All, 300, {0, 1, 2, 3, 4, 5}},
      {SnapshotPeriod::Today, 0, {1}},
      {SnapshotPeriod::ThisWeek, 0, {0, 1, 2}},
      {SnapshotPeriod::ThisMonth, 0, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indices(filter_snapshots_by_period(items, c.period, today, c.bias)), c.kept)
        << static_cast<int>(c.period) << " bias " << c.bias;
  }
}

TEST(SnapshotPicker, ItemsTakeTrendValuesByIndexAndGroupByLocalDay) {
  std::vector<SnapshotListEntry> list;
  // Nine snapshots an hour apart, newest first, from 20:00 down to 12:00 UTC on 15 March.
  for (int i = 0; i < 9; ++i) list.push_back({static_cast<uint64_t>(MAR_15 + 20 * 3600 - i * 3600), {}});
  // Trend sizes and labels are matched by index and may be shorter than the list; an item past the
  // end of either vector gets 0 or an empty label.
  auto items = snapshot_picker_items(list, {10, 20}, {"a"});
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[1], (SnapshotPickerItem{1, list[1].timestamp, 20, ""}));
  EXPECT_EQ(items[0].label, "a");
  EXPECT_EQ(items[2].size, 0u);

  // In UTC all nine fall on 15 March; in UTC+8 the first five (from 16:00 UTC) fall on the 16th.
  auto utc = group_snapshots_by_day(items, 0);
  ASSERT_EQ(utc.size(), 1u);
  EXPECT_EQ(utc[0].items.size(), 9u);
  // Groups come newest day first: the 16th, with five items, comes before the 15th.
  auto east = group_snapshots_by_day(items, -480);
  ASSERT_EQ(east.size(), 2u);
  EXPECT_EQ(east[0].date, (CivilDate{2024, 3, 16}));
  EXPECT_EQ(east[0].items.size(), 5u);
  EXPECT_EQ(east[1].items.size(), 4u);
}

TEST(SnapshotPicker, ChangeLineAgainstTheNextOlderSize) {
  const uint64_t GB = 1ull << 30;
  // Sizes run newest first, each item is compared with the one after it, and 0 means unknown.
  std::vector<uint64_t> sizes = {3 * GB, 2 * GB, 2 * GB, 0, 5 * GB};
  auto grew = snapshot_change(sizes, 0);
  ASSERT_TRUE(grew);
  // 3 GB against an older 2 GB: +1 GB, which is 50% of the older size.
  EXPECT_EQ(grew->text, "+1.00 GB (50.0%)");
  EXPECT_TRUE(grew->larger);
  auto same = snapshot_change(sizes, 1);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->text, "0 B (0.0%)");
  EXPECT_FALSE(same->larger);
  EXPECT_FALSE(snapshot_change(sizes, 2));  // the older size is unknown
  EXPECT_FALSE(snapshot_change(sizes, 3));  // its own size is unknown
  EXPECT_FALSE(snapshot_change(sizes, 4));  // the oldest has nothing to compare with
  EXPECT_FALSE(snapshot_change(sizes, 9));
  auto shrank = snapshot_change({GB, 4 * GB}, 0);
  ASSERT_TRUE(shrank);
  // 1 GB against 4 GB: −3 GB is 75% of the older size, and the percentage carries no sign.
  EXPECT_EQ(shrank->text, "-3.00 GB (75.0%)");
}

TEST(SnapshotPicker, EntriesOfOneMinuteShowTheirSeconds) {
  const int64_t at = MAR_15 + 13 * 3600 + 7 * 60;  // 13:07:00 UTC
  struct Case {
    std::string_view name;
    std::vector<int64_t> times;
    int64_t bias;
    std::vector<std::string> shown;
  };
  // Seconds show only when another item shares the same displayed minute, so 13:08:15 stays 13:08.
  // The shown minute decides, not the gap: 13:59:50 and 14:00:10 are twenty seconds apart yet show
  // no seconds. Times negative locally show dashes even when they share a minute.
  const Case cases[] = {
      {"minutes of their own", {at + 60, at}, 0, {"13:08", "13:07"}},
      {"two of one minute, one apart", {at + 75, at + 59, at + 5}, 0, {"13:08", "13:07:59", "13:07:05"}},
      {"the same minute in UTC+5:30", {at + 59, at + 5}, -330, {"18:37:59", "18:37:05"}},
      {"a minute apart across the hour", {at + 53 * 60 + 10, at + 52 * 60 + 50}, 0, {"14:00", "13:59"}},
      {"two before 1970 locally", {100, 110}, 300, {"--:--", "--:--"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SnapshotPickerItem> items;
    for (size_t i = 0; i < c.times.size(); ++i) items.push_back(item(i, c.times[i]));
    EXPECT_EQ(snapshot_times_of_day(items, c.bias), c.shown);
  }
}

// Shown times and the period filter follow the zone's own rules, daylight saving included.
TEST(SnapshotPicker, TheLocalZoneAppliesDaylightSavingAtEachInstant) {
  SKIP_UNLESS_TZ_SETS_THE_ZONE();
  // The POSIX TZ string sets one hour east of UTC, with summer time from the last Sunday of March
  // until 03:00 on the last Sunday of October.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-07-01 22:30 UTC is 00:30 on 2 July in summer time; 2024-01-15 22:30 UTC is 23:30.
  const int64_t summer = 1'719'873'000;
  const int64_t winter = 1'705'357'800;
  EXPECT_EQ(format_timestamp(summer), "2024-07-02 00:30");
  EXPECT_EQ(format_timestamp(winter), "2024-01-15 23:30");
  EXPECT_EQ(snapshot_time_of_day(local_seconds(summer, LOCAL_ZONE)), "00:30");

  std::vector<SnapshotPickerItem> items = {{0, static_cast<uint64_t>(summer), 1, ""}};
  // An hour later is still 2 July locally, so the summer item counts as today only because the
  // zone adds two hours in July; a fixed one-hour bias would put it on 1 July.
  int64_t today = local_day_number(summer + 3600, LOCAL_ZONE);  // 2 July, local
  EXPECT_EQ(filter_snapshots_by_period(items, SnapshotPeriod::Today, today, LOCAL_ZONE), items);
  auto groups = group_snapshots_by_day(items, LOCAL_ZONE);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].date, (CivilDate{2024, 7, 2}));
}
