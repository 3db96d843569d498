// Times as the file list, the details pane and the statistics lists show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Unix seconds as local "YYYY-MM-DD HH:MM" at the zone's standard offset (read once per
// process, daylight saving never applied); "-" for a time before 1970 locally. Any thread.
std::string format_timestamp(int64_t seconds);

// The same at a given offset in seconds east of UTC.
std::string format_timestamp_at(int64_t seconds, int64_t offset_seconds);

// (date, time) of a modification time: two empty texts when absent or 0, ("-", "") for a
// time before 1970.
std::pair<std::string, std::string> format_date_time_parts(std::optional<int64_t> modified);
