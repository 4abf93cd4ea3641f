// Decimal texts of numbers and the tests whether a text is a valid value of an integer type.
// Texts are the engine's 8-bit texts; nothing here depends on the C library's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

// Decimal text with "-" for negative values and no separators.
std::string IntegerToText(int32_t Value);
std::string LargeIntToText(int64_t Value);

// An optional "+" or "-" followed by one or more decimal digits, nothing else (no blanks),
// within the type's range. A text that is no such integer throws zplat::EConvertError
// "'%s' is not a valid integer value".
int32_t TextToInteger(std::string_view Text);
int64_t TextToLargeInt(std::string_view Text);
// The same readers, answering false instead of throwing; Value is untouched on false.
bool TryTextToInteger(std::string_view Text, int32_t& Value);
bool TryTextToLargeInt(std::string_view Text, int64_t& Value);

// The general float text: at most 15 significant digits, no trailing zeros, no group
// separators. Exponent form ("1.5E20", "1E-7") when the decimal exponent is 15 or more or
// below -5; INF, -INF and NAN for the special values; negative zero is written "0".
std::string FloatToGeneralText(long double Value, char DecimalSeparator);
// FloatToGeneralText with the user's decimal separator.
std::string FloatToDisplayText(long double Value);

// These never throw.
bool IsIntegerText(std::string_view Text);
bool IsLargeIntText(std::string_view Text);
bool IsSmallIntText(std::string_view Text);  // -32768 to 32767
bool IsWordText(std::string_view Text);      // 0 to 65535

}  // namespace zeltim
