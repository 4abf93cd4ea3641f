/*
 * Builds a locale record from the Windows locale data and exchanges it with the process-wide
 * format settings that zplat::FormatSettings() returns. FLocaleSection guards those shared
 * settings here, while DefaultLocaleSettings works on its own record and needs no lock.
 * TLocaleSettingsGuard ties the parts together: it computes the defaults, takes the section, saves
 * the current settings and installs the new ones, then puts the saved ones back and releases the
 * section when it is destroyed.
 */
#include "engine/storage/locale_settings.h"

#include <charconv>
#include <mutex>
#include <type_traits>
#include <utility>

#include "engine/storage/data_engine.h"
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
  // Keeps one char only, so a separator of several characters is cut to its first: ". " becomes
  // '.'.
  char FirstChar(uint32_t Kind, char Fallback) const {
    const std::string value = zplat::GetLocaleInfoText(FLocaleID, Kind);
    return value.empty() ? Fallback : value[0];
  }
  // Missing when the locale has no value; NotNumber when the value is not a whole number.
  int32_t Number(uint32_t Kind, int32_t Missing, int32_t NotNumber) const {
    const std::string value = zplat::GetLocaleInfoText(FLocaleID, Kind);
    if (value.empty()) return Missing;
    int32_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // The whole text must parse: "2" gives 2, while "2;0" stops at the semicolon and gives
    // NotNumber, as does a value too large for int32_t.
    return error == std::errc() && end == value.data() + value.size() ? result : NotNumber;
  }

 private:
  int32_t FLocaleID;
};

}  // namespace

TLocaleSettings DefaultLocaleSettings(int32_t LocaleID) {
  TLocaleSettings settings;
  // Locale 0 asks the system nothing and yields the record's built-in values.
  if (LocaleID == 0) return settings;
  const TLocaleValues values(LocaleID);
  settings.CurrencyString = values.Text(zplat::LOCALE_SCURRENCY, "$");
  settings.CurrencyFormat = values.Number(zplat::LOCALE_ICURRENCY, 0, 0);
  settings.NegCurrFormat = values.Number(zplat::LOCALE_INEGCURR, 0, 0);
  settings.ThousandSeparator = values.FirstChar(zplat::LOCALE_STHOUSAND, ',');
  settings.DecimalSeparator = values.FirstChar(zplat::LOCALE_SDECIMAL, '.');
  // The two fallbacks differ here: no value at all gives 0 decimals, a value that is not a number
  // gives 2.
  settings.CurrencyDecimals = values.Number(zplat::LOCALE_ICURRDIGITS, 0, 2);
  settings.DateSeparator = values.FirstChar(zplat::LOCALE_SDATE, '/');
  settings.ShortDateFormat = values.Text(zplat::LOCALE_SSHORTDATE, "M/d/yyyy");
  settings.LongDateFormat = values.Text(zplat::LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy");
  settings.TimeSeparator = values.FirstChar(zplat::LOCALE_STIME, ':');
  settings.TimeAMString = values.Text(zplat::LOCALE_S1159, "AM");
  settings.TimePMString = values.Text(zplat::LOCALE_S2359, "PM");
  // A non-zero ITLZERO selects the two-digit hour and a non-zero ITIME drops the AM/PM marker: 1
  // and 0 give "hh:mm AMPM", 0 and 1 give "h:mm".
  const std::string hour = values.Number(zplat::LOCALE_ITLZERO, 0, 0) != 0 ? "hh" : "h";
  const std::string suffix = values.Number(zplat::LOCALE_ITIME, 0, 0) != 0 ? "" : " AMPM";
  settings.ShortTimeFormat = hour + ":mm" + suffix;
  settings.LongTimeFormat = hour + ":mm:ss" + suffix;
  // The English names of the fixed record are the fallbacks.
  for (uint32_t m = 0; m < 12; ++m) {
    settings.ShortMonthNames[m] =
        values.Text(zplat::LOCALE_SABBREVMONTHNAME1 + m, settings.ShortMonthNames[m]);
    settings.LongMonthNames[m] =
        values.Text(zplat::LOCALE_SMONTHNAME1 + m, settings.LongMonthNames[m]);
  }
  // Sunday first here, Monday first in the locale data (Sunday is its seventh day).
  for (uint32_t d = 0; d < 7; ++d) {
    // d = 0 reads day name 1 + 6, the Sunday entry; d = 1 reads day name 1 + 0, Monday.
    const uint32_t day = d == 0 ? 6 : d - 1;
    settings.ShortDayNames[d] =
        values.Text(zplat::LOCALE_SABBREVDAYNAME1 + day, settings.ShortDayNames[d]);
    settings.LongDayNames[d] = values.Text(zplat::LOCALE_SDAYNAME1 + day, settings.LongDayNames[d]);
  }
  return settings;
}

// Each call needs a matching UnlockLocaleSettings on the same thread; until then other threads
// wait in GetLocaleSettings and SetLocaleSettings, which take the same section.
void TDataEngine::LockLocaleSettings() { FLocaleSection.lock(); }

void TDataEngine::UnlockLocaleSettings() { FLocaleSection.unlock(); }

void TDataEngine::GetDefaultLocaleSettings(int32_t LocaleID,
                                           TLocaleSettings& LocaleSettings) const {
  LocaleSettings = DefaultLocaleSettings(LocaleID);
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& LocaleSettings) {
  // Held for the whole copy, so a concurrent SetLocaleSettings cannot replace the strings while
  // they are being read.
  std::lock_guard guard(FLocaleSection);
  const zplat::TFormatSettings& current = zplat::FormatSettings();
  // Collected in a local record first, so the caller's record keeps its old contents if copying a
  // string throws.
  TLocaleSettings result;
  result.CurrencyString = current.CurrencyString;
  result.CurrencyFormat = current.CurrencyFormat;
  result.NegCurrFormat = current.NegCurrFormat;
  result.ThousandSeparator = current.ThousandSeparator;
  result.DecimalSeparator = current.DecimalSeparator;
  result.CurrencyDecimals = current.CurrencyDecimals;
  result.DateSeparator = current.DateSeparator;
  result.ShortDateFormat = current.ShortDateFormat;
  result.LongDateFormat = current.LongDateFormat;
  result.TimeSeparator = current.TimeSeparator;
  result.TimeAMString = current.TimeAMString;
  result.TimePMString = current.TimePMString;
  result.ShortTimeFormat = current.ShortTimeFormat;
  result.LongTimeFormat = current.LongTimeFormat;
  result.ShortMonthNames = current.ShortMonthNames;
  result.LongMonthNames = current.LongMonthNames;
  result.ShortDayNames = current.ShortDayNames;
  result.LongDayNames = current.LongDayNames;
  LocaleSettings = std::move(result);
}

void TDataEngine::SetLocaleSettings(const TLocaleSettings& NewLocaleSettings) {
  std::lock_guard guard(FLocaleSection);
  // Filled as a copy and moved in whole, so a failed copy leaves the settings as they were;
  // the fields the record does not hold stay.
  zplat::TFormatSettings next = zplat::FormatSettings();
  next.CurrencyString = NewLocaleSettings.CurrencyString;
  next.CurrencyFormat = static_cast<uint8_t>(NewLocaleSettings.CurrencyFormat);
  next.NegCurrFormat = static_cast<uint8_t>(NewLocaleSettings.NegCurrFormat);
  next.ThousandSeparator = NewLocaleSettings.ThousandSeparator;
  next.DecimalSeparator = NewLocaleSettings.DecimalSeparator;
  next.CurrencyDecimals = static_cast<uint8_t>(NewLocaleSettings.CurrencyDecimals);
  next.DateSeparator = NewLocaleSettings.DateSeparator;
  next.ShortDateFormat = NewLocaleSettings.ShortDateFormat;
  next.LongDateFormat = NewLocaleSettings.LongDateFormat;
  next.TimeSeparator = NewLocaleSettings.TimeSeparator;
  next.TimeAMString = NewLocaleSettings.TimeAMString;
  next.TimePMString = NewLocaleSettings.TimePMString;
  next.ShortTimeFormat = NewLocaleSettings.ShortTimeFormat;
  next.LongTimeFormat = NewLocaleSettings.LongTimeFormat;
  next.ShortMonthNames = NewLocaleSettings.ShortMonthNames;
  next.LongMonthNames = NewLocaleSettings.LongMonthNames;
  next.ShortDayNames = NewLocaleSettings.ShortDayNames;
  next.LongDayNames = NewLocaleSettings.LongDayNames;
  // The only write to the shared settings in this method; everything that can throw has happened
  // by now.
  zplat::FormatSettings() = std::move(next);
}

// Both the final step of SetLocaleSettings and the restore in the guard's destructor rely on this:
// a throw in the first could leave the settings half replaced, and one in the second would end the
// program.
static_assert(std::is_nothrow_move_assignable_v<zplat::TFormatSettings>);

TLocaleSettingsGuard::TLocaleSettingsGuard(TDataEngine& Engine, int32_t LocaleID)
    : FEngine(Engine) {
  // The defaults read no shared settings, so they are found before the section is taken.
  TLocaleSettings settings;
  FEngine.GetDefaultLocaleSettings(LocaleID, settings);
  FEngine.LockLocaleSettings();
  // A constructor that throws gets no destructor call, so the section has to be released here or
  // it would stay locked.
  try {
    // Saved before the new settings go in, and under the section, so the destructor restores
    // exactly what was in force.
    FSaved = zplat::FormatSettings();
    // SetLocaleSettings locks FLocaleSection again on this thread, so the section has to allow
    // re-entry by its holder.
    FEngine.SetLocaleSettings(settings);
  } catch (...) {
    FEngine.UnlockLocaleSettings();
    throw;
  }
}

// Restores before unlocking, so no thread that takes the section sees the temporary settings.
// Nested guards on one thread must end in reverse order, each handing back what the one outside it
// had installed.
TLocaleSettingsGuard::~TLocaleSettingsGuard() {
  zplat::FormatSettings() = std::move(FSaved);
  FEngine.UnlockLocaleSettings();
}

}  // namespace zeltim
