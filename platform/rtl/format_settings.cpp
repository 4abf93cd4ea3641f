/*
 * Holds the one settings record, built on the first call.
 */
#include "platform/rtl/format_settings.h"

namespace zplat {

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace zplat
