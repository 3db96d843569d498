// The proleptic Gregorian calendar over day numbers counted from 1970-01-01.
#pragma once

#include <cstdint>

// A calendar day.
struct CivilDate {
  int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;

  bool operator==(const CivilDate&) const = default;
};

inline constexpr int64_t SECONDS_PER_DAY = 86'400;

// The day number of a count of seconds from 1970-01-01 00:00, rounded towards minus infinity.
int64_t day_number(int64_t seconds);

// The calendar day of a day number counted from 1970-01-01 (negative before it).
CivilDate calendar_date(int64_t days);
