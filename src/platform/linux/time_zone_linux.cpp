// The local zone's standard offset, from the C library's zone data.
#include <ctime>

#include "platform/platform.h"

namespace platform {

int64_t standard_utc_offset_seconds() {
  // `timezone` holds the standard (not daylight) offset west of UTC once tzset has run.
  tzset();
  return -static_cast<int64_t>(timezone);
}

}  // namespace platform
