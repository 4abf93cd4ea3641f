/*
 * Splits a double into a sign, a run of digits without trailing zeros and a decimal exponent, then
 * places the separator by the exponent alone. NaN, infinities and zero leave early, so the later
 * steps can rely on a nonzero first digit.
 */
#include "platform/rtl/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zplat {

std::string FloatToStr(double Value, char DecimalSeparator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  // Fifteen significant digits in scientific form give the digits and the decimal exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  std::string_view text(buf, size_t(res.ptr - buf));
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t ePos = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePos))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // The exponent is taken after rounding, so 999999999999999.9 carries to exponent 15 and gives
  // "1E15".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += DecimalSeparator;
    // For 0.00012 the digits are "12" and the exponent -4, so three zeros follow the separator.
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  } else {
    size_t intDigits = size_t(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits);
      out += DecimalSeparator;
      out += digits.substr(intDigits);
    }
  }
  return out;
}

}  // namespace zplat
