/*
 * Converts between texts, doubles and currency counts. Both readers of fractional texts go through
 * ScanDecimalText, which reduces a text to whole digits and a power of ten; TryStrToFloat passes
 * these on to from_chars, while TryStrToCurr cuts and rounds the digits itself in 128-bit
 * integers, so no binary fraction comes between. The currency writers work on the unsigned
 * magnitude and add the sign separately, which also covers the smallest int64. Results are stored
 * only on success.
 */
#include "platform/rtl/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/ascii_text.h"
#include "platform/rtl/magnitude.h"

namespace zplat {

namespace {

using uint128 = unsigned __int128;

constexpr uint64_t NEGATIVE_LIMIT = uint64_t(1) << 63;  // magnitude of the smallest int64

// A number text taken apart: value = ±Digits × 10^Exponent, Digits without leading zeros
// (empty for zero).
struct TDecimalText {
  bool Negative = false;
  std::string Digits;
  // "12.50" is held as Digits "1250" with Exponent -2.
  int64_t Exponent = 0;
};

bool EqualsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (UpperAscii(A[i]) != UpperAscii(B[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// On false, Number may be partly filled, so callers pass a fresh one and drop it on failure.
bool ScanDecimalText(std::string_view Text, char DecimalSeparator, TDecimalText& Number) {
  Text = TrimBlanks(Text);
  size_t i = 0;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Number.Negative = Text[i++] == '-';
  size_t mantissaDigits = 0;
  int64_t fractionDigits = 0;
  bool inFraction = false;
  for (; i < Text.size(); ++i) {
    char c = Text[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      if (inFraction) ++fractionDigits;
      // Leading zeros are not stored but still count as fraction digits: "0.05" gives Digits "5"
      // and two fraction digits, hence Exponent -2.
      if (!(Number.Digits.empty() && c == '0')) Number.Digits += c;
    } else if (c == DecimalSeparator && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  // Digits is the integer of all mantissa digits; the point only lowers the exponent.
  int64_t exponent = 0;
  if (i < Text.size() && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    size_t start = i;
    for (; i < Text.size() && IsDigit(Text[i]); ++i) {
      // Beyond this every value over- or underflows anyway; stop growing.
      if (exponent < 100000000) exponent = exponent * 10 + (Text[i] - '0');
    }
    // An exponent letter needs at least one digit after it, so "1E" and "1E+" are refused.
    if (i == start) return false;
    if (negative) exponent = -exponent;
  }
  // Whatever stopped the scan early, such as a second separator or an inner blank, makes the whole
  // text invalid.
  if (i != Text.size()) return false;
  Number.Exponent = exponent - fractionDigits;
  return true;
}

}  // namespace

bool TryStrToFloat(std::string_view Text, double& Value, char DecimalSeparator) {
  std::string_view trimmed = TrimBlanks(Text);
  if (EqualsNoCase(trimmed, "NAN")) {
    Value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (EqualsNoCase(trimmed, "INF") || EqualsNoCase(trimmed, "+INF")) {
    Value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsNoCase(trimmed, "-INF")) {
    Value = -std::numeric_limits<double>::infinity();
    return true;
  }
  TDecimalText number;
  if (!ScanDecimalText(Text, DecimalSeparator, number)) return false;
  double magnitude = 0.0;
  if (!number.Digits.empty()) {
    // The text is rebuilt without a separator ("12,5" under a comma becomes "125e-1"), because
    // from_chars knows only the point.
    std::string plain = number.Digits + "e" + std::to_string(number.Exponent);
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
      // The decimal exponent of the first digit tells an underflow from an overflow.
      if (number.Exponent + int64_t(number.Digits.size()) - 1 >= 0) return false;
      magnitude = 0.0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
      return false;
    }
  }
  // The sign is applied to zero as well, so "-0" gives negative zero.
  Value = number.Negative ? -magnitude : magnitude;
  return true;
}

bool TryStrToCurr(std::string_view Text, int64_t& Value, char DecimalSeparator) {
  TDecimalText number;
  if (!ScanDecimalText(Text, DecimalSeparator, number)) return false;
  const std::string& digits = number.Digits;
  if (digits.empty()) {
    Value = 0;
    return true;
  }
  int64_t shift = number.Exponent + 4;             // digits × 10^shift ten-thousandths
  // For "12.34567" the digits are 1234567, shift is -1 and whole is 6: 123456 is kept and the
  // dropped 7 rounds it up to 123457, which is 12.3457.
  int64_t whole = int64_t(digits.size()) + shift;  // digits that stay left of the cut
  // The bound also keeps the sums below in range, as twenty digits fit easily in 128 bits.
  if (whole > 20) return false;                    // beyond any 64-bit magnitude
  uint128 magnitude = 0;
  int64_t kept = std::min<int64_t>(std::max<int64_t>(whole, 0), int64_t(digits.size()));
  for (int64_t k = 0; k < kept; ++k) magnitude = magnitude * 10 + uint128(digits[k] - '0');
  // Runs only when the text has fewer decimals than four: "12" has whole 6 and grows from 12 to
  // 120000.
  for (int64_t k = int64_t(digits.size()); k < whole; ++k) magnitude *= 10;
  if (kept < int64_t(digits.size())) {
    // The dropped digits start with an implied zero when the cut lies left of all digits.
    char first = whole < 0 ? '0' : digits[kept];
    bool restNonZero = false;
    for (int64_t k = kept + (whole < 0 ? 0 : 1); k < int64_t(digits.size()); ++k)
      restNonZero |= digits[k] != '0';
    // An exact half goes to the even neighbour: "0.00015" becomes 2 ten-thousandths, but "0.00005"
    // becomes 0. A nonzero digit after the 5 makes it more than half.
    if (first > '5' || (first == '5' && (restNonZero || (magnitude & 1) != 0))) ++magnitude;
  }
  if (magnitude > (number.Negative ? NEGATIVE_LIMIT : NEGATIVE_LIMIT - 1)) return false;
  // Negating as unsigned lets a magnitude of 2^63 become the smallest int64, which has no positive
  // counterpart.
  Value = number.Negative ? int64_t(0 - uint64_t(magnitude)) : int64_t(uint64_t(magnitude));
  return true;
}

namespace {

// Restores the zeros that to_string leaves out: a remainder of 500 ten-thousandths must be written
// "0500", or 12.05 would turn into 12.5.
std::string PaddedDigits(uint64_t Value, size_t Width) {
  std::string digits = std::to_string(Value);
  if (digits.size() < Width) digits.insert(0, Width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string CurrToStr(int64_t Value, char DecimalSeparator) {
  uint64_t magnitude = Magnitude(Value);
  // The sign comes from Value, since the whole part may be 0: -1 is written "-0.0001".
  std::string text = Value < 0 ? "-" : "";
  text += std::to_string(magnitude / 10000);
  std::string fraction = PaddedDigits(magnitude % 10000, 4);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += DecimalSeparator + fraction;
  return text;
}

std::string CurrToStrFixed(int64_t Value, uint8_t Decimals, char DecimalSeparator) {
  uint64_t magnitude = Magnitude(Value);
  uint64_t scaled = magnitude;  // in units of 10^-min(Decimals, 4)
  uint64_t unit = 10000;
  if (Decimals < 4) {
    uint64_t divisor = 1;
    for (int k = Decimals; k < 4; ++k) divisor *= 10;
    // With two decimals the divisor is 100: 12345 leaves 45 and gives 123, written "1.23", while
    // 12350 leaves 50 and gives 124, written "1.24".
    scaled = magnitude / divisor + (magnitude % divisor >= (divisor + 1) / 2 ? 1 : 0);
    unit = 10000 / divisor;
  }
  // Tested after rounding, so -49 with two decimals is "0.00" without a sign.
  std::string text = (Value < 0 && scaled != 0) ? "-" : "";
  text += std::to_string(scaled / unit);
  if (Decimals > 0) {
    text += DecimalSeparator;
    text += PaddedDigits(scaled % unit, std::min<size_t>(Decimals, 4));
    // A currency value has no digits past the fourth decimal, so further places are zeros.
    if (Decimals > 4) text.append(Decimals - 4, '0');
  }
  return text;
}

bool TryFloatToCurr(double Value, int64_t& Currency) {
  if (!std::isfinite(Value)) return false;
  if (Value == 0.0) {
    Currency = 0;
    return true;
  }
  int exponent = 0;
  double fraction = std::frexp(std::fabs(Value), &exponent);  // |Value| = fraction × 2^exponent
  // frexp gives a fraction from 0.5 up to 1, and a double has 53 significant bits, so the scaled
  // fraction is a whole number.
  uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));     // exact: 53 bits
  int shift = exponent - 53;                                  // |Value| = mantissa × 2^shift
  uint128 product = uint128(mantissa) * 10000;                // below 2^67
  uint128 magnitude = 0;
  if (shift >= 0) {
    // The limit is shifted down before the product is shifted up, so no high bits can be lost
    // unnoticed.
    if (shift >= 64 || product > (uint128(NEGATIVE_LIMIT) >> shift)) return false;
    magnitude = product << shift;
  } else if (-shift < 128) {
    int right = -shift;
    magnitude = product >> right;
    uint128 rest = product & ((uint128(1) << right) - 1);
    uint128 half = uint128(1) << (right - 1);
    // 0.03125 is 312.5 ten-thousandths, an exact tie, and stays at the even 312; 0.09375 is 937.5
    // and goes up to 938.
    if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
  }
  bool negative = Value < 0;
  if (magnitude > (negative ? NEGATIVE_LIMIT : NEGATIVE_LIMIT - 1)) return false;
  Currency = negative ? int64_t(0 - uint64_t(magnitude)) : int64_t(uint64_t(magnitude));
  return true;
}

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  // from_chars takes no "+"; a sign followed by nothing or by another sign is no number.
  const bool plus = !Text.empty() && Text.front() == '+';
  if (plus) Text.remove_prefix(1);
  if (Text.empty() || ((plus || Text.size() == 1) && (Text.front() == '+' || Text.front() == '-')))
    return false;
  // Parsed into a local because from_chars stores 12 for "12x" before the end check refuses the
  // text.
  int32_t number = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), number);
  if (error != std::errc() || end != Text.data() + Text.size()) return false;
  Value = number;
  return true;
}

}  // namespace zplat
