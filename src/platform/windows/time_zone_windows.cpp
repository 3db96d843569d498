// The local time zone's standard bias and its real offset at a given instant, from the
// system's zone settings as they stand at each call.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/win32_files.h"

namespace platform {
namespace {

using win32::TICKS_PER_SECOND;
using win32::ticks_of;
using win32::UNIX_EPOCH_TICKS;

FILETIME filetime_of(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

}  // namespace

int64_t time_zone_standard_bias_minutes() {
  TIME_ZONE_INFORMATION tzi{};
  if (::GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return 0;
  return static_cast<int64_t>(tzi.Bias) + tzi.StandardBias;
}

int64_t standard_utc_offset_seconds() { return -time_zone_standard_bias_minutes() * 60; }

int64_t local_utc_offset_seconds(int64_t unix_secs) {
  int64_t ticks = unix_secs * TICKS_PER_SECOND + UNIX_EPOCH_TICKS;
  if (ticks < 0) return standard_utc_offset_seconds();
  FILETIME utc_ft = filetime_of(ticks);
  SYSTEMTIME utc, local;
  FILETIME local_ft;
  if (!::FileTimeToSystemTime(&utc_ft, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &local_ft)) {
    return standard_utc_offset_seconds();
  }
  return (ticks_of(local_ft) - ticks) / TICKS_PER_SECOND;
}

}  // namespace platform
