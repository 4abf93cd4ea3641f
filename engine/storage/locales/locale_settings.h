// TLocaleSettings, the formatting settings of one locale (currency layout, separators, date and
// time formats, month and day names), the defaults of every locale the engine offers, and a
// guard that puts a locale's settings in force process-wide for a while, under the engine's
// locale section.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/format_settings.h"

namespace zeltim {

// A default-constructed record holds the fixed settings of locale 0, "ANSI Standard".
struct TLocaleSettings {
  std::string CurrencyString;
  int32_t CurrencyFormat = 0;
  int32_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  int32_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm dd, yyyy";
  char TimeSeparator = ':';
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:mm";
  std::string LongTimeFormat = "hh:mm:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  bool operator==(const TLocaleSettings&) const = default;
};

// The settings a locale formats with by default: the fixed record for locale 0; for any other
// ID the locale's own data, each value missing from it (every value, for a locale the engine
// does not offer) replaced by its English default.
TLocaleSettings DefaultLocaleSettings(int32_t LocaleID);

}  // namespace zeltim
