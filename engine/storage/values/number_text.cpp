/*
 * Turns integers into decimal text and back, and lays floats out as text. One template parser,
 * TryParseInteger, serves the throwing readers, the Try variants and the Is tests, so a reader and
 * the test for its type accept the same texts. Floats are only written here: the value is first
 * rendered in scientific form, then its digits and exponent are rearranged into fixed or exponent
 * notation.
 */
#include "engine/storage/values/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

template <typename T>
std::string DecimalText(T Value) {
  // The longest 64-bit text, "-9223372036854775808", has 20 characters, so the conversion cannot
  // run out of room and ec needs no check.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), Value);
  return std::string(buffer, end);
}

// std::from_chars takes no "+", and a "+" must not let a "-" through after it.
template <typename T>
bool TryParseInteger(std::string_view Text, T& Value) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first < '0' || *first > '9') return false;
  }
  // Parsing goes into a local because from_chars would already store 12 for "12a" before the
  // trailing character is noticed.
  T result{};
  auto [end, ec] = std::from_chars(first, last, result, 10);
  // An empty text, a lone "-" or a number out of range sets ec; trailing characters show only as
  // end falling short of last.
  if (ec != std::errc() || end != last) return false;
  Value = result;
  return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view Text) {
  throw zplat::EConvertError("'" + zplat::AnsiToUtf8(Text) + "' is not a valid integer value");
}

// Decimal exponents from which the general text switches to exponent form.
constexpr int GENERAL_DIGITS = 15;
// So 0.00001 is still written out, while 0.000001 becomes "1E-6".
constexpr int SMALLEST_FIXED_EXPONENT = -5;

}  // namespace

std::string IntegerToText(int32_t Value) { return DecimalText(Value); }
std::string LargeIntToText(int64_t Value) { return DecimalText(Value); }

int32_t TextToInteger(std::string_view Text) {
  int32_t value = 0;
  if (!TryParseInteger(Text, value)) RaiseInvalidInteger(Text);
  return value;
}

int64_t TextToLargeInt(std::string_view Text) {
  int64_t value = 0;
  if (!TryParseInteger(Text, value)) RaiseInvalidInteger(Text);
  return value;
}

bool TryTextToInteger(std::string_view Text, int32_t& Value) {
  return TryParseInteger(Text, Value);
}
bool TryTextToLargeInt(std::string_view Text, int64_t& Value) {
  return TryParseInteger(Text, Value);
}

std::string FloatToGeneralText(long double Value, char DecimalSeparator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";

  // d.dddddddddddddde±x: the value rounded to 15 significant digits.
  char buffer[64];
  // Rounding comes before the exponent is read, so 999999999999999.9 rounds up to exponent 15 and
  // gives "1E15".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(Value),
                                 std::chars_format::scientific, GENERAL_DIGITS - 1);
  std::string_view text(buffer, size_t(end - buffer));
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The exponent part reads like "+20" or "-07"; atoi takes the sign and leading zero, but needs
  // the zero-terminated copy.
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  std::string result = Value < 0 ? "-" : "";
  if (exponent >= GENERAL_DIGITS || exponent < SMALLEST_FIXED_EXPONENT) {
    result += digits[0];
    if (digits.size() > 1) {
      result += DecimalSeparator;
      result.append(digits, 1);
    }
    result += 'E';
    result += std::to_string(exponent);
  } else if (exponent >= 0) {
    size_t integerDigits = size_t(exponent) + 1;
    // 1500 has digits "15" and exponent 3, so two zeros fill the four integer places.
    if (digits.size() <= integerDigits) {
      result += digits;
      result.append(integerDigits - digits.size(), '0');
    } else {
      result.append(digits, 0, integerDigits);
      result += DecimalSeparator;
      result.append(digits, integerDigits);
    }
  } else {
    result += '0';
    result += DecimalSeparator;
    // 0.0015 has digits "15" and exponent -3, so two zeros follow the separator.
    result.append(size_t(-exponent - 1), '0');
    result += digits;
  }
  return result;
}

std::string FloatToDisplayText(long double Value) {
  return FloatToGeneralText(Value, zplat::FormatSettings().DecimalSeparator);
}

bool IsIntegerText(std::string_view Text) {
  int32_t value = 0;
  return TryParseInteger(Text, value);
}

bool IsLargeIntText(std::string_view Text) {
  int64_t value = 0;
  return TryParseInteger(Text, value);
}

bool IsSmallIntText(std::string_view Text) {
  // Parsed as 32 bits and then range-checked: 40000 fails the comparison, 3000000000 already fails
  // in the parser.
  int32_t value = 0;
  return TryParseInteger(Text, value) && value >= std::numeric_limits<int16_t>::min() &&
         value <= std::numeric_limits<int16_t>::max();
}

bool IsWordText(std::string_view Text) {
  int32_t value = 0;
  return TryParseInteger(Text, value) && value >= 0 &&
         value <= std::numeric_limits<uint16_t>::max();
}

}  // namespace zeltim
