// EXTRACT, which takes a Date, Time or Timestamp apart into its calendar and clock parts, and
// the functions that take a count of milliseconds apart into years, days, hours, minutes,
// seconds and milliseconds.
#include <cmath>
#include <string>

#include "engine/expr/eval/argument_values.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/number_arguments.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/storage/values/calendar_routines.h"
#include "engine/storage/values/convert_error.h"
#include "platform/rtl/date_time.h"

namespace zeltim {
namespace {

using zplat::MSECS_PER_DAY;

// The day number of 9999-12-31, the last day of the calendar.
constexpr int32_t LAST_DAY_NUMBER = 3652059;

// A date-time value as a day number and the milliseconds of that day.
struct TDayAndMSecs {
  int64_t Day = 0;
  int64_t MSecs = 0;
};

[[noreturn]] void RaiseInvalidTimestamp(const TDayAndMSecs& Value) {
  RaiseConvertError(SInvalidTimestamp, {std::to_string(Value.Day), std::to_string(Value.MSecs)});
}

// A Timestamp rounded to whole milliseconds and split by truncating division, so a value
// below one day keeps its milliseconds in the message ("'0.5000'"). A value that is no number
// or lies past any day number has no parts to report: it reads as day 0.
TDayAndMSecs SplitTimestamp(double Value) {
  const long double msecs = std::round(static_cast<long double>(Value));
  if (!(msecs > -0x1p62L && msecs < 0x1p62L)) return {};
  const int64_t whole = static_cast<int64_t>(msecs);
  return {whole / MSECS_PER_DAY, whole % MSECS_PER_DAY};
}

// The argument as day number and time of day: a Date at midnight, a Time on day 1
// (0001-01-01), a Timestamp by its milliseconds. Anything outside the calendar's days or a
// day's milliseconds raises the conversion error "'%d.%d' is not a valid timestamp".
TDayAndMSecs Decompose(const TExpToken& Argument) {
  TDayAndMSecs value;
  switch (Argument.DataType()) {
    case dtDate:
      value.Day = Int32Value(Argument);
      break;
    case dtTime:
      value.Day = 1;
      value.MSecs = Int32Value(Argument);
      break;
    default:
      value = SplitTimestamp(DoubleValue(Argument));
      break;
  }
  if (value.Day < 1 || value.Day > LAST_DAY_NUMBER || value.MSecs < 0 ||
      value.MSecs >= MSECS_PER_DAY) {
    RaiseInvalidTimestamp(value);
  }
  return value;
}

int32_t CalendarPart(TExpOperator Operator, int32_t DayNumber) {
  // The calendar routines take date-time values: days counted from 1899-12-30.
  const zplat::TDateTime date = DayNumber - zplat::DATE_DELTA;
  switch (Operator) {
    case eoEXTRACTWEEK:
      return ISOWeekOfYear(date);
    case eoEXTRACTDAYOFWEEK:
      return MondayBasedDayOfWeek(date);
    case eoEXTRACTDAYOFYEAR:
      return DayNumberInYear(date);
    default:
      break;
  }
  int32_t year = 0, month = 0, day = 0;
  zplat::DecodeDayNumber(DayNumber, year, month, day);
  return Operator == eoEXTRACTYEAR ? year : Operator == eoEXTRACTMONTH ? month : day;
}

int32_t ClockPart(TExpOperator Operator, int32_t MSecs) {
  switch (Operator) {
    case eoEXTRACTHOUR:
      return MSecs / 3600000;
    case eoEXTRACTMINUTE:
      return MSecs / 60000 % 60;
    case eoEXTRACTSECOND:
      return MSecs / 1000 % 60;
    default:
      return MSecs % 1000;
  }
}

bool IsClockPart(TExpOperator Operator) {
  return Operator >= eoEXTRACTHOUR && Operator <= eoEXTRACTMSECOND;
}

int64_t MSecsPart(TExpOperator Operator, int64_t MSecs) {
  switch (Operator) {
    case eoMSECSYEARS:
      return MSecsWholeYears(MSecs);
    case eoMSECSDAYS:
      return MSecsRemainingDays(MSecs);
    case eoMSECSHOURS:
      return MSecsRemainingHours(MSecs);
    case eoMSECSMINS:
      return MSecsRemainingMinutes(MSecs);
    case eoMSECSSECS:
      return MSecsRemainingSeconds(MSecs);
    default:
      return MSecsRemainingMSecs(MSecs);
  }
}

}  // namespace

void EvaluateDatePart(const TExpToken& Argument, TExpToken& Extract) {
  if (Argument.IsNull()) {
    WriteNullResult(Extract);
    return;
  }
  const TDayAndMSecs value = Decompose(Argument);
  const TExpOperator part = Extract.TokenOperator();
  const uint8_t type = Argument.DataType();
  int32_t result = 0;
  // A Date has no clock parts and a Time no calendar parts: those read 0.
  if (IsClockPart(part)) {
    if (type != dtDate) result = ClockPart(part, static_cast<int32_t>(value.MSecs));
  } else if (type != dtTime) {
    result = CalendarPart(part, static_cast<int32_t>(value.Day));
  }
  WriteIntegerResult(Extract, result);
}

void EvaluateExtract(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* argument = EvaluateArgumentSlot(Token, 0, Context);
  if (argument == nullptr) {
    WriteNullResult(Token);
    return;
  }
  EvaluateDatePart(*argument, Token);
}

void EvaluateMSecsFunction(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* argument = EvaluateArgumentSlot(Token, 0, Context);
  if (IsNullArgument(argument)) {
    WriteNullResult(Token);
    return;
  }
  const int64_t msecs = CheckedInt64(std::trunc(ValueAsFloat(*argument)));
  // Every part fits the Integer result: the years of the largest count are about 292 million.
  WriteIntegerResult(Token, static_cast<int32_t>(MSecsPart(Token.TokenOperator(), msecs)));
}

}  // namespace zeltim
