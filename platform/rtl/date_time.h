// The run-time library's date-time value and its calendar arithmetic. A date-time value is a
// double: whole days since 1899-12-30 as its integral part, the time of day as the fraction.
// Before that day the value is negative and so is its fraction: -1.25 is 1899-12-29 06:00.
// Dates are proleptic Gregorian, years 1 to 9999.
#pragma once

#include <cstdint>

namespace zplat {

using TDateTime = double;

// Days between 0001-01-01 (day 1 of the engine's day numbers) and 1899-12-30.
constexpr int32_t DATE_DELTA = 693594;
constexpr int32_t MSECS_PER_DAY = 86400000;

bool IsLeapYear(int32_t Year);
// 28 to 31; 0 for a month outside 1..12.
int32_t DaysInMonth(int32_t Year, int32_t Month);

// Day number of a date, day 1 = 0001-01-01; false when the parts are no valid date.
bool TryEncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, int32_t& DayNumber);
// Splits a day number (any value, also below 1) into proleptic Gregorian parts.
void DecodeDayNumber(int32_t DayNumber, int32_t& Year, int32_t& Month, int32_t& Day);

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date);
// Throws EConvertError for parts that are no valid date.
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day);

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time);
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);
void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec);

// 1 for Sunday through 7 for Saturday, as the platform counts.
int32_t DayOfWeek(TDateTime Date);

// Day number and milliseconds of the day of a date-time value: value × 86,400,000 rounded to
// whole milliseconds, split into days (plus DATE_DELTA) and the rest. The value must be
// finite and within the day numbers of 32 bits.
void DateTimeToDayAndMSecs(TDateTime Value, int32_t& DayNumber, int32_t& MSecs);
TDateTime DayAndMSecsToDateTime(int32_t DayNumber, int32_t MSecs);

// A date (whole days) with a time of day (a fraction of 0 or more): the time is added, or
// subtracted from a date before 1899-12-30, whose value carries its time negatively.
TDateTime CombineDateTime(TDateTime Date, TDateTime Time);

// The local date and time of the clock, and its date alone.
TDateTime Now();
TDateTime Today();

}  // namespace zplat
