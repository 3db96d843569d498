// Times as the file list, the details pane and the statistics lists show them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

// The bias that stands for the local zone's own rules at each instant, daylight saving
// included: what every time shown to the user is given. Any other bias is a fixed one, in
// minutes west of UTC (tests).
inline constexpr int64_t LOCAL_ZONE = std::numeric_limits<int64_t>::min();

// Local wall-clock seconds since 1970-01-01 00:00 of a Unix time, at the zone's real offset
// for that instant (LOCAL_ZONE) or at a fixed bias; saturating. Any thread.
int64_t local_wall_seconds(int64_t unix_secs, int64_t bias_minutes = LOCAL_ZONE);

// Local seconds: Unix seconds minus the standard bias (minutes, UTC = local + bias), both
// steps saturating at the 64-bit limits.
int64_t local_seconds(int64_t unix_secs, int64_t bias_minutes);
int64_t local_seconds(uint64_t unix_secs, int64_t bias_minutes);

// Unix seconds as local "YYYY-MM-DD HH:MM" at the zone's real offset for that instant (TZ is
// read on every call); "-" for a time before 1970 locally. Any thread.
std::string format_timestamp(int64_t seconds);

// The same at a bias in minutes west of UTC, or LOCAL_ZONE.
std::string format_local_timestamp(int64_t seconds, int64_t bias_minutes);

// The same at a given offset in seconds east of UTC.
std::string format_timestamp_at(int64_t seconds, int64_t offset_seconds);

// (date, time) of a modification time: two empty texts when absent or 0, ("-", "") for a
// time before 1970.
std::pair<std::string, std::string> format_date_time_parts(std::optional<int64_t> modified);
