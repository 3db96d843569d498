// Local date and time texts.
#include "utils/time_format.h"

#include <fmt/format.h>

#include "platform/platform.h"
#include "utils/calendar.h"
#include "utils/saturating.h"

std::string format_timestamp_at(int64_t seconds, int64_t offset_seconds) {
  int64_t t = saturating_add(seconds, offset_seconds);
  // Before the local epoch the time prints as "-", so `rest` below is never negative.
  if (t < 0) return "-";
  // Seconds into the local day: t = 90061 gives rest 3661, which prints as 01:01.
  int64_t rest = t % SECONDS_PER_DAY;
  CivilDate d = calendar_date(day_number(t));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", d.year, d.month, d.day, rest / 3600, (rest % 3600) / 60);
}

namespace {

// Seconds east of UTC for the bias: the real local offset at that instant for LOCAL_ZONE.
int64_t offset_east(int64_t unix_secs, int64_t bias_minutes) {
  // LOCAL_ZONE is INT64_MIN, so it is matched first; otherwise it would overflow the
  // multiplication below.
  if (bias_minutes == LOCAL_ZONE) return platform::local_utc_offset_seconds(unix_secs);
  int64_t west = 0;
  // A bias too large for seconds saturates: a negative (eastern) bias goes to the largest offset,
  // a positive one to the smallest.
  if (__builtin_mul_overflow(bias_minutes, int64_t{60}, &west)) return bias_minutes < 0 ? INT64_MAX : INT64_MIN;
  // Negating INT64_MIN would overflow, so it maps to INT64_MAX; a bias of 60 gives west 3600 and
  // an offset of -3600.
  return west == INT64_MIN ? INT64_MAX : -west;
}

}  // namespace

int64_t local_wall_seconds(int64_t unix_secs, int64_t bias_minutes) {
  return saturating_add(unix_secs, offset_east(unix_secs, bias_minutes));
}

int64_t local_seconds(int64_t unix_secs, int64_t bias_minutes) { return local_wall_seconds(unix_secs, bias_minutes); }

int64_t local_seconds(uint64_t unix_secs, int64_t bias_minutes) {
  constexpr auto I64_MAX = std::numeric_limits<int64_t>::max();
  // An unsigned time above INT64_MAX clamps to it instead of turning negative.
  int64_t secs = unix_secs > static_cast<uint64_t>(I64_MAX) ? I64_MAX : static_cast<int64_t>(unix_secs);
  return local_seconds(secs, bias_minutes);
}

std::string format_local_timestamp(int64_t seconds, int64_t bias_minutes) {
  return format_timestamp_at(seconds, offset_east(seconds, bias_minutes));
}

std::string format_timestamp(int64_t seconds) { return format_local_timestamp(seconds, LOCAL_ZONE); }

std::pair<std::string, std::string> format_date_time_parts(std::optional<int64_t> modified) {
  // A time of 0 counts as none and gives two empty texts, like an absent one.
  if (!modified || *modified == 0) return {};
  std::string text = format_timestamp(*modified);
  auto space = text.find(' ');
  // The "-" of a time before 1970 has no space, so it lands here as ("-", "").
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), text.substr(space + 1)};
}
