// The guard that converts values under a table's locale: it puts the locale's format
// settings in force for the process under the engine's locale section, and the saved ones
// back when it ends.
#pragma once

#include <cstdint>

#include "engine/storage/locales/locale_settings.h"
#include "platform/rtl/format_settings.h"

namespace zeltim {

class TDataEngine;

// Converts values under a table's locale: takes the locale section, saves the process-wide
// format settings and puts the defaults of LocaleID in force; the destructor puts the saved
// settings back and leaves the section, also when the conversion throws.
class TLocaleSettingsGuard {
 public:
  TLocaleSettingsGuard(TDataEngine& Engine, int32_t LocaleID);
  ~TLocaleSettingsGuard();
  TLocaleSettingsGuard(const TLocaleSettingsGuard&) = delete;
  TLocaleSettingsGuard& operator=(const TLocaleSettingsGuard&) = delete;

 private:
  TDataEngine& FEngine;
  // The whole record, so putting it back only moves strings and cannot fail.
  zplat::TFormatSettings FSaved;
};

}  // namespace zeltim
