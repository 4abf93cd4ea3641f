/*
 * Builds the formatting record of a locale by asking Windows for one value after another and
 * putting an English default where the answer is empty. TLocaleValues does the asking and the
 * fallback; DefaultLocaleSettings assigns the results and composes the time formats itself. No
 * state outlives a call, so each call queries the system afresh.
 */
#include "engine/storage/locales/locale_settings.h"

#include <charconv>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/win/locale_info.h"

namespace zeltim {
namespace {

// The values of one locale with the fallbacks for what is missing.
class TLocaleValues {
 public:
  explicit TLocaleValues(int32_t LocaleID) : FLocaleID(LocaleID) {}

  std::string Text(uint32_t Kind, const std::string& Fallback) const {
    std::string value = zplat::GetLocaleInfoText(FLocaleID, Kind);
    return value.empty() ? Fallback : value;
  }
  // A separator of several characters is cut to its first, because the record holds a single char.
  char FirstChar(uint32_t Kind, char Fallback) const {
    const std::string value = zplat::GetLocaleInfoText(FLocaleID, Kind);
    return value.empty() ? Fallback : value[0];
  }
  // Missing when the locale has no value; NotNumber when the value is not a whole number.
  int32_t Number(uint32_t Kind, int32_t Missing, int32_t NotNumber) const {
    const std::string value = zplat::GetLocaleInfoText(FLocaleID, Kind);
    if (value.empty()) return Missing;
    int32_t result = 0;
    // from_chars stops quietly at the first character that is not a digit, so the end is checked
    // too: "2" gives 2, while "2x" gives NotNumber, as does a value too large for 32 bits.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    return error == std::errc() && end == value.data() + value.size() ? result : NotNumber;
  }

 private:
  int32_t FLocaleID;
};

}  // namespace

TLocaleSettings DefaultLocaleSettings(int32_t LocaleID) {
  TLocaleSettings settings;
  // Only ID 0 keeps the fixed record. Another ID with no data at all still gets the defaults
  // below, for instance "M/d/yyyy" rather than "yyyy-mm-dd".
  if (LocaleID == 0) return settings;
  const TLocaleValues values(LocaleID);
  settings.CurrencyString = values.Text(zplat::LOCALE_SCURRENCY, "$");
  settings.CurrencyFormat = values.Number(zplat::LOCALE_ICURRENCY, 0, 0);
  settings.NegCurrFormat = values.Number(zplat::LOCALE_INEGCURR, 0, 0);
  settings.ThousandSeparator = values.FirstChar(zplat::LOCALE_STHOUSAND, ',');
  settings.DecimalSeparator = values.FirstChar(zplat::LOCALE_SDECIMAL, '.');
  // The two fallbacks differ: a missing value gives 0 decimals, an unreadable one gives 2.
  settings.CurrencyDecimals = values.Number(zplat::LOCALE_ICURRDIGITS, 0, 2);
  settings.DateSeparator = values.FirstChar(zplat::LOCALE_SDATE, '/');
  settings.ShortDateFormat = values.Text(zplat::LOCALE_SSHORTDATE, "M/d/yyyy");
  settings.LongDateFormat = values.Text(zplat::LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy");
  settings.TimeSeparator = values.FirstChar(zplat::LOCALE_STIME, ':');
  settings.TimeAMString = values.Text(zplat::LOCALE_S1159, "AM");
  settings.TimePMString = values.Text(zplat::LOCALE_S2359, "PM");
  // The time formats are put together from two flags, leading zero and 24-hour clock. Flags 1 and
  // 0 give "hh:mm AMPM", 0 and 1 give "h:mm", and with both missing the result is "h:mm AMPM".
  const std::string hour = values.Number(zplat::LOCALE_ITLZERO, 0, 0) != 0 ? "hh" : "h";
  const std::string suffix = values.Number(zplat::LOCALE_ITIME, 0, 0) != 0 ? "" : " AMPM";
  settings.ShortTimeFormat = hour + ":mm" + suffix;
  settings.LongTimeFormat = hour + ":mm:ss" + suffix;
  // The English names of the fixed record are the fallbacks.
  for (uint32_t m = 0; m < 12; ++m) {
    // The Windows identifiers of the twelve months are consecutive, so adding m reaches the right
    // one. The name already in the record is read as the fallback before it is overwritten.
    settings.ShortMonthNames[m] =
        values.Text(zplat::LOCALE_SABBREVMONTHNAME1 + m, settings.ShortMonthNames[m]);
    settings.LongMonthNames[m] =
        values.Text(zplat::LOCALE_SMONTHNAME1 + m, settings.LongMonthNames[m]);
  }
  // Sunday first here, Monday first in the locale data (Sunday is its seventh day).
  for (uint32_t d = 0; d < 7; ++d) {
    // Day 0, Sunday, maps to offset 6, day 1, Monday, to offset 0, and day 6, Saturday, to offset
    // 5.
    const uint32_t day = d == 0 ? 6 : d - 1;
    settings.ShortDayNames[d] =
        values.Text(zplat::LOCALE_SABBREVDAYNAME1 + day, settings.ShortDayNames[d]);
    settings.LongDayNames[d] = values.Text(zplat::LOCALE_SDAYNAME1 + day, settings.LongDayNames[d]);
  }
  return settings;
}

}  // namespace zeltim
