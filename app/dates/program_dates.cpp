/*
 * Sets the date format for display, writes dates for SQL and supplies today's date. ProgramToday
 * asks the replaceable clock first and the system's date only when none is set.
 */
#include "app/dates/program_dates.h"

#include <cmath>
#include <utility>

#include "platform/rtl/date_time_format.h"
#include "platform/rtl/format_settings.h"

namespace korvadin {

namespace {

// The static is made on first use and returned by reference, so the override guard can swap it in
// place.
std::function<zplat::TDateTime()>& Clock() {
  static std::function<zplat::TDateTime()> clock;
  return clock;
}

}  // namespace

void ApplyProgramDateFormat() {
  zplat::TFormatSettings& settings = zplat::FormatSettings();
  settings.DateSeparator = '.';
  settings.ShortDateFormat = "dd.mm.yyyy";
}

std::string SqlDateLiteral(zplat::TDateTime Date) {
  // The pattern's own "-" is copied as it is, never replaced by a date separator.
  return "'" + zplat::FormatDateTime("yyyy-mm-dd", Date) + "'";
}

zplat::TDateTime ProgramToday() {
  // The whole part of a date value is the day: 46282.75 becomes 46282.
  if (Clock()) return std::trunc(Clock()());
  return zplat::Today();
}

// The previous clock is kept and put back by the destructor, so guards may nest if they end in
// reverse order.
TProgramClockOverride::TProgramClockOverride(std::function<zplat::TDateTime()> Clock)
    : FPrevious(std::exchange(korvadin::Clock(), std::move(Clock))) {}

TProgramClockOverride::~TProgramClockOverride() { korvadin::Clock() = std::move(FPrevious); }

}  // namespace korvadin
