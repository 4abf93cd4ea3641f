// The engine object's access to the process-wide format settings: read and replace them as a
// locale's settings record, under the locale section, and the guard that swaps them for one
// conversion.
#include <mutex>
#include <type_traits>
#include <utility>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"

namespace zeltim {

void TDataEngine::LockLocaleSettings() { FLocaleSection.lock(); }

void TDataEngine::UnlockLocaleSettings() { FLocaleSection.unlock(); }

void TDataEngine::GetDefaultLocaleSettings(int32_t LocaleID,
                                           TLocaleSettings& LocaleSettings) const {
  LocaleSettings = DefaultLocaleSettings(LocaleID);
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& LocaleSettings) {
  std::lock_guard guard(FLocaleSection);
  const zplat::TFormatSettings& current = zplat::FormatSettings();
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
  zplat::FormatSettings() = std::move(next);
}

static_assert(std::is_nothrow_move_assignable_v<zplat::TFormatSettings>);

TLocaleSettingsGuard::TLocaleSettingsGuard(TDataEngine& Engine, int32_t LocaleID)
    : FEngine(Engine) {
  // The defaults read no shared settings, so they are found before the section is taken.
  TLocaleSettings settings;
  FEngine.GetDefaultLocaleSettings(LocaleID, settings);
  FEngine.LockLocaleSettings();
  try {
    FSaved = zplat::FormatSettings();
    FEngine.SetLocaleSettings(settings);
  } catch (...) {
    FEngine.UnlockLocaleSettings();
    throw;
  }
}

TLocaleSettingsGuard::~TLocaleSettingsGuard() {
  zplat::FormatSettings() = std::move(FSaved);
  FEngine.UnlockLocaleSettings();
}

}  // namespace zeltim
