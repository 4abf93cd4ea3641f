/*
 * Conversions switch on the kind held. Most numeric kinds meet in NumericValue as a long double,
 * which the callers then round, range check or compare. Text is parsed by each conversion itself,
 * and integers and currency take exact paths where a detour through floating point could lose
 * digits. A kind that does not fit ends in ConvertError, a value out of range in Overflow, and
 * both raise EVariantError.
 */
#include "platform/db/variants/variant.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/date_time_format.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_format.h"
#include "platform/rtl/text_compare.h"

namespace zplat {
namespace {

bool ParseInteger(std::string_view Text, int64_t& Value) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus, so the plus is taken off first.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  auto res = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up: "12" passes, while "12a", "12.0" and numbers beyond 64 bits
  // fail and leave the caller to try a float.
  return res.ec == std::errc() && res.ptr == Text.data() + Text.size();
}

// Half to even, as the platform rounds floats into integers.
long double RoundHalfEven(long double Value) { return std::nearbyint(Value); }

[[noreturn]] void Overflow() { throw EVariantError("Variant overflow"); }

}  // namespace

std::string_view TVariant::TypeName(TVarType Type) {
  // Indexed by TVarType, so the order must follow the enumeration.
  static constexpr std::array<std::string_view, 16> names = {
      "Empty",   "Null", "Smallint", "Integer",  "Single", "Double", "Currency",      "Date",
      "Boolean", "Byte", "Word",     "LongWord", "Int64",  "String", "Array of Byte", "Array"};
  return names[size_t(Type)];
}

// Null is a kind of its own; a default-constructed variant is unassigned instead.
TVariant TVariant::Null() {
  TVariant v;
  v.FValue = TNull{};
  return v;
}

TVariant TVariant::FromCurrency(TCurrency Value) {
  TVariant v;
  // The wrapper struct selects the currency alternative, so the scaled count is not taken for a
  // plain integer.
  v.FValue = TCurrencyValue{Value};
  return v;
}

TVariant TVariant::FromDateTime(TDateTime Value) {
  TVariant v;
  v.FValue = TDateValue{Value};
  return v;
}

const std::vector<TVariant>& TVariant::Elements() const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  return std::get<std::vector<TVariant>>(FValue);
}

const TVariant& TVariant::operator[](int Index) const {
  // Elements raises first when the variant is not an array.
  const auto& elements = Elements();
  if (Index < 0 || Index >= int(elements.size()))
    throw EVariantError("Variant or safe array index out of bounds");
  return elements[size_t(Index)];
}

void TVariant::ConvertError(TVarType Target) const {
  throw EVariantError("Could not convert variant of type (" + std::string(TypeName(VarType())) +
                      ") into type (" + std::string(TypeName(Target)) + ")");
}

// Null, text, byte arrays and arrays give false and leave Value unset, so callers must test the
// result before using it.
bool TVariant::NumericValue(long double& Value) const {
  switch (VarType()) {
    case TVarType::varEmpty:
      Value = 0;
      return true;
    case TVarType::varSmallint:
      Value = std::get<int16_t>(FValue);
      return true;
    case TVarType::varInteger:
      Value = std::get<int32_t>(FValue);
      return true;
    case TVarType::varSingle:
      Value = std::get<float>(FValue);
      return true;
    case TVarType::varDouble:
      Value = std::get<double>(FValue);
      return true;
    case TVarType::varCurrency:
      // Currency is held as a count of 1/CURRENCY_SCALE units.
      Value = (long double)std::get<TCurrencyValue>(FValue).Value / CURRENCY_SCALE;
      return true;
    case TVarType::varDate:
      Value = std::get<TDateValue>(FValue).Value;
      return true;
    case TVarType::varBoolean:
      Value = std::get<bool>(FValue) ? -1 : 0;
      return true;
    case TVarType::varByte:
      Value = std::get<uint8_t>(FValue);
      return true;
    case TVarType::varWord:
      Value = std::get<uint16_t>(FValue);
      return true;
    case TVarType::varLongWord:
      Value = std::get<uint32_t>(FValue);
      return true;
    case TVarType::varInt64:
      Value = (long double)std::get<int64_t>(FValue);
      return true;
    default:
      return false;
  }
}

// Target serves only the error text, so a failed AsInteger names Integer although the work is done
// in 64 bits.
int64_t TVariant::ToInt64(TVarType Target) const {
  switch (VarType()) {
    case TVarType::varInt64:
      return std::get<int64_t>(FValue);
    // Integers need no rounding: answered as they are, without the way through long double.
    case TVarType::varSmallint:
      return std::get<int16_t>(FValue);
    case TVarType::varInteger:
      return std::get<int32_t>(FValue);
    case TVarType::varByte:
      return std::get<uint8_t>(FValue);
    case TVarType::varWord:
      return std::get<uint16_t>(FValue);
    case TVarType::varLongWord:
      return std::get<uint32_t>(FValue);
    case TVarType::varCurrency: {
      // Exact: the scaled count divided with halves to even.
      int64_t c = std::get<TCurrencyValue>(FValue).Value;
      // With a scale of 10000, 25000 gives q 2 and r 5000, an exact half with q even, so 2 stays;
      // 35000 gives 3 and moves to 4. The step takes its sign from c because q may be 0: -6000
      // gives q 0 and r -6000, and becomes -1.
      int64_t q = c / CURRENCY_SCALE, r = c % CURRENCY_SCALE;
      if (2 * std::abs(r) > CURRENCY_SCALE || (2 * std::abs(r) == CURRENCY_SCALE && (q & 1)))
        q += c < 0 ? -1 : 1;
      return q;
    }
    case TVarType::varString: {
      const std::string& text = std::get<std::string>(FValue);
      int64_t value;
      // The integer parse goes first because a double cannot hold every 64-bit integer, so long
      // digit strings would change.
      if (ParseInteger(text, value)) return value;
      double d;
      if (!TryStrToFloat(text, d)) ConvertError(Target);
      // The new variant holds a double, so this call goes one level deep and shares the rounding
      // and range checks below: the double 2.5 gives 2.
      return TVariant(d).ToInt64(Target);
    }
    default:
      break;
  }
  long double v;
  if (!NumericValue(v)) ConvertError(Target);
  // NaN would slip through the range test below, since its comparisons are false, and the cast
  // would then be undefined.
  if (!std::isfinite(v)) Overflow();
  // Halves go to even under the default floating-point rounding mode, which std::nearbyint
  // follows: 2.5 gives 2, 3.5 gives 4.
  v = RoundHalfEven(v);
  // The upper bound is excluded because 2^63 is one more than int64_t holds. The test follows the
  // rounding, which can itself reach the bound.
  if (v < -9223372036854775808.0L || v >= 9223372036854775808.0L) Overflow();
  return int64_t(v);
}

int64_t TVariant::AsInt64() const { return ToInt64(TVarType::varInt64); }

int32_t TVariant::AsInteger() const {
  int64_t v = ToInt64(TVarType::varInteger);
  // The value is already rounded here: a double of 2147483647.4 fits, while 2147483647.5 becomes
  // 2147483648 and overflows.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    Overflow();
  return int32_t(v);
}

double TVariant::AsDouble() const {
  // NumericValue refuses text, so it is parsed here. Of the other kinds, unassigned gives 0 and
  // True gives -1.
  if (VarType() == TVarType::varString) {
    double d;
    if (!TryStrToFloat(std::get<std::string>(FValue), d)) ConvertError(TVarType::varDouble);
    return d;
  }
  long double v;
  if (!NumericValue(v)) ConvertError(TVarType::varDouble);
  return double(v);
}

TCurrency TVariant::AsCurrency() const {
  TCurrency c = 0;
  switch (VarType()) {
    case TVarType::varCurrency:
      return std::get<TCurrencyValue>(FValue).Value;
    case TVarType::varString:
      if (!TryStrToCurr(std::get<std::string>(FValue), c)) ConvertError(TVarType::varCurrency);
      return c;
    case TVarType::varInt64: {
      int64_t v = std::get<int64_t>(FValue);
      // Tested before multiplying because signed overflow is undefined. Division truncates towards
      // zero, so each quotient is the last value that still fits.
      if (v > std::numeric_limits<int64_t>::max() / CURRENCY_SCALE ||
          v < std::numeric_limits<int64_t>::min() / CURRENCY_SCALE)
        Overflow();
      return v * CURRENCY_SCALE;
    }
    default:
      break;
  }
  long double v;
  if (!NumericValue(v)) ConvertError(TVarType::varCurrency);
  // The remaining numeric kinds, the narrower integers among them, go through double.
  if (!TryFloatToCurr(double(v), c)) Overflow();
  return c;
}

TDateTime TVariant::AsDateTime() const {
  if (VarType() == TVarType::varString) {
    TDateTime d;
    if (!TryStrToDateTime(std::get<std::string>(FValue), d)) ConvertError(TVarType::varDate);
    return d;
  }
  // A number is taken as the date-time value itself, without scaling.
  long double v;
  if (!NumericValue(v)) ConvertError(TVarType::varDate);
  return double(v);
}

bool TVariant::AsBoolean() const {
  if (VarType() == TVarType::varBoolean) return std::get<bool>(FValue);
  if (VarType() == TVarType::varString) {
    const std::string& text = std::get<std::string>(FValue);
    // The two words match in any letter case. Other text must be a number, so "0" is False and
    // "-1" is True, and anything else raises.
    if (SameText(text, "True")) return true;
    if (SameText(text, "False")) return false;
    double d;
    if (!TryStrToFloat(text, d)) ConvertError(TVarType::varBoolean);
    return d != 0;
  }
  long double v;
  if (!NumericValue(v)) ConvertError(TVarType::varBoolean);
  return v != 0;
}

std::string TVariant::AsString() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return {};
    case TVarType::varString:
      return std::get<std::string>(FValue);
    case TVarType::varBoolean:
      return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::varSingle:
      return FloatToStr(std::get<float>(FValue));
    case TVarType::varDouble:
      return FloatToStr(std::get<double>(FValue));
    case TVarType::varCurrency:
      return CurrToStr(std::get<TCurrencyValue>(FValue).Value);
    case TVarType::varDate: {
      TDateTime d = std::get<TDateValue>(FValue).Value;
      const TFormatSettings& fs = FormatSettings();
      double whole = std::trunc(d);
      // The order of the tests matters for 0, which is whole and also has no date part: it shows
      // as a date. 0.5 shows the time alone, and 45000.5 shows both.
      if (d == whole) return FormatDateTime(fs.ShortDateFormat, d);
      if (whole == 0) return FormatDateTime(fs.LongTimeFormat, d);
      return FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, d);
    }
    case TVarType::varBytes: {
      const TBytes& b = std::get<TBytes>(FValue);
      return std::string(b.begin(), b.end());
    }
    case TVarType::varNull:
    case TVarType::varArray:
      // ConvertError does not return, so control cannot run on into the default case.
      ConvertError(TVarType::varString);
    default:
      // Only the integer kinds arrive here, and AsInt64 returns them exactly.
      return std::to_string(AsInt64());
  }
}

TBytes TVariant::AsBytes() const {
  if (VarType() == TVarType::varBytes) return std::get<TBytes>(FValue);
  if (VarType() == TVarType::varEmpty) return {};
  if (VarType() == TVarType::varString) {
    const std::string& s = std::get<std::string>(FValue);
    // Text gives its stored bytes unconverted, the reverse of AsString on a byte array. Numbers,
    // Null and arrays raise.
    return TBytes(s.begin(), s.end());
  }
  ConvertError(TVarType::varBytes);
}

// Kinds are compared before values, with no conversion: an int16_t 1 and an int32_t 1 are unequal,
// while two Nulls are equal.
bool TVariant::operator==(const TVariant& Other) const { return FValue == Other.FValue; }

}  // namespace zplat
