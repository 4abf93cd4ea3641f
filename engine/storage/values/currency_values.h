// The platform's currency values and 34-byte decimal image under the engine's own names:
// BCD fields are stored as that image and computed as currency counts of ten-thousandths.
#pragma once

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"

namespace zeltim {

using zplat::BCD_MAX_DIGITS;
using zplat::BCD_PLACES_MASK;
using zplat::BCD_PRECISION;
using zplat::BCD_SIGN_BIT;
using zplat::CURRENCY_DECIMALS;
using zplat::CURRENCY_SCALE;
using zplat::CurrencyToNativeBCD;
using zplat::DecodeScaledNumber;
using zplat::NativeBCDToCurrency;
using zplat::TCurrency;
using zplat::TNativeBCD;
using zplat::TryNativeBCDToCurrency;

}  // namespace zeltim
