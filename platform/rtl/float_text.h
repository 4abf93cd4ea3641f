// The general text of a floating-point number, as the platform wrote doubles for display and
// variant conversion: at most 15 significant digits, no trailing zeros, no group separators.
#pragma once

#include <string>

#include "platform/rtl/format_settings.h"

namespace zplat {

// Exponent form ("1.5E20", "1E-7") when the decimal exponent is 15 or more or below -5;
// INF, -INF and NAN for the special values; negative zero is written "0".
std::string FloatToStr(double Value, char DecimalSeparator = FormatSettings().DecimalSeparator);

}  // namespace zplat
