// Local date and time texts.
#include "utils/time_format.h"

#include <fmt/format.h>

#include "platform/platform.h"

namespace {

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day number counted from 1970-01-01 (days >= 0).
CivilDate civil_from_days(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = z / 146097;
  auto doe = static_cast<uint64_t>(z - era * 146097);
  uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = static_cast<int64_t>(yoe) + era * 400;
  uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  uint64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {month <= 2 ? year + 1 : year, month, day};
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

}  // namespace

std::string format_timestamp_at(int64_t seconds, int64_t offset_seconds) {
  int64_t t = saturating_add(seconds, offset_seconds);
  if (t < 0) return "-";
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  CivilDate d = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", d.year, d.month, d.day, rest / 3600, (rest % 3600) / 60);
}

namespace {

// Seconds east of UTC for the bias: the real local offset at that instant for LOCAL_ZONE.
int64_t offset_east(int64_t unix_secs, int64_t bias_minutes) {
  if (bias_minutes == LOCAL_ZONE) return platform::local_utc_offset_seconds(unix_secs);
  int64_t west = 0;
  if (__builtin_mul_overflow(bias_minutes, int64_t{60}, &west)) return bias_minutes < 0 ? INT64_MAX : INT64_MIN;
  return west == INT64_MIN ? INT64_MAX : -west;
}

}  // namespace

int64_t local_wall_seconds(int64_t unix_secs, int64_t bias_minutes) {
  return saturating_add(unix_secs, offset_east(unix_secs, bias_minutes));
}

std::string format_local_timestamp(int64_t seconds, int64_t bias_minutes) {
  return format_timestamp_at(seconds, offset_east(seconds, bias_minutes));
}

std::string format_timestamp(int64_t seconds) { return format_local_timestamp(seconds, LOCAL_ZONE); }

std::pair<std::string, std::string> format_date_time_parts(std::optional<int64_t> modified) {
  if (!modified || *modified == 0) return {};
  std::string text = format_timestamp(*modified);
  auto space = text.find(' ');
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), text.substr(space + 1)};
}
