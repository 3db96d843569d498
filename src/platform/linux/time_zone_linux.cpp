// The local time zone's standard offset and its real offset at a given instant.
#include <time.h>

#include <mutex>

#include "platform/platform.h"

namespace platform {

namespace {
// tzset and the globals it fills are process wide, so every call that uses them is serialised.
std::mutex g_tz_mutex;
}  // namespace

int64_t time_zone_standard_bias_minutes() {
  // tzset fills the global `timezone` (seconds west of UTC, standard time).
  std::lock_guard lock(g_tz_mutex);
  tzset();
  return static_cast<int64_t>(timezone) / 60;
}

int64_t standard_utc_offset_seconds() { return -time_zone_standard_bias_minutes() * 60; }

int64_t local_utc_offset_seconds(int64_t unix_secs) {
  std::lock_guard lock(g_tz_mutex);
  // localtime_r reads TZ only once per process unless tzset runs first.
  tzset();
  time_t t = static_cast<time_t>(unix_secs);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int64_t>(local.tm_gmtoff);
}

}  // namespace platform
