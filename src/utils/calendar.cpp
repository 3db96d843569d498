// Day numbers to calendar days.
#include "utils/calendar.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

int64_t day_number(int64_t seconds) { return floor_div(seconds, SECONDS_PER_DAY); }

CivilDate calendar_date(int64_t days) {
  // Days are shifted to an era starting on 0000-03-01 so leap days fall at the end of a year.
  int64_t z = days + 719'468;
  int64_t era = floor_div(z, 146'097);
  int64_t doe = z - era * 146'097;
  int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}
