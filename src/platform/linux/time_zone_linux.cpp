// The local time zone's standard offset.
#include <time.h>

#include <mutex>

#include "platform/platform.h"

namespace platform {

int64_t time_zone_standard_bias_minutes() {
  // tzset fills the global `timezone` (seconds west of UTC, standard time); both are process
  // wide, so calls are serialised.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  tzset();
  return static_cast<int64_t>(timezone) / 60;
}

}  // namespace platform
