// Calendar arithmetic behind the SQL date functions: Monday-based weekdays, day of the
// year, ISO 8601 weeks, and the parts of a millisecond interval. Dates are date-time values
// (whole days since 1899-12-30, the time as the fraction).
#pragma once

#include <cstdint>

#include "platform/rtl/date_time.h"

namespace zeltim {

// 1 for Monday through 7 for Sunday.
int32_t MondayBasedDayOfWeek(zplat::TDateTime Date);
// 1 for 1 January through 365 or 366.
int32_t DayNumberInYear(zplat::TDateTime Date);
// The Monday of the week that holds 4 January of Year. Years 0 and 10000 (the neighbours of
// the calendar's range) are served; other years count as the nearest of 0 and 10000.
zplat::TDateTime FirstISOWeekStart(int32_t Year);
// 1 to 53; the first days of January may belong to the last week of the previous year and
// the last days of December to week 1 of the next.
int32_t ISOWeekOfYear(zplat::TDateTime Date);

// A millisecond count taken apart with divisions that cut toward zero, each part from what
// the larger parts leave; years have 365 days, leap days play no part.
constexpr int64_t MSECS_PER_YEAR = 31536000000;
int64_t MSecsWholeYears(int64_t MSecs);
int64_t MSecsRemainingDays(int64_t MSecs);
int64_t MSecsRemainingHours(int64_t MSecs);
int64_t MSecsRemainingMinutes(int64_t MSecs);
int64_t MSecsRemainingSeconds(int64_t MSecs);
int64_t MSecsRemainingMSecs(int64_t MSecs);

}  // namespace zeltim
