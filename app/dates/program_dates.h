// The program's dates: the process-wide date format every date shown as text follows, the
// one form dates take inside SQL text, and the one clock "today" comes from, which tests
// can set.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/date_time.h"

namespace korvadin {

// Date separator "." and short date format "dd.mm.yyyy", so a date the framework turns into
// text reads 17.09.2026 whatever the user's regional settings are.
void ApplyProgramDateFormat();

// 'yyyy-MM-dd' between single quotes ('2026-09-17'): the only way a date enters SQL text.
std::string SqlDateLiteral(zplat::TDateTime Date);

// Today's date (no time of day) from the program's clock.
zplat::TDateTime ProgramToday();

// Puts Clock in place of the system's clock for the guard's lifetime.
class TProgramClockOverride {
 public:
  explicit TProgramClockOverride(std::function<zplat::TDateTime()> Clock);
  ~TProgramClockOverride();
  TProgramClockOverride(const TProgramClockOverride&) = delete;
  TProgramClockOverride& operator=(const TProgramClockOverride&) = delete;

 private:
  std::function<zplat::TDateTime()> FPrevious;
};

}  // namespace korvadin
