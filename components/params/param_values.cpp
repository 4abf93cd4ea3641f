// A parameter's value in the engine's native forms by data type (size, writing, reading),
// and its 8-bit text: BLOB bytes as they are, other text in the engine's code page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "components/params/zeltim_params.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// The largest fixed-width form, so SetData's scratch buffer takes its size from it.
constexpr size_t BCD_IMAGE_SIZE = sizeof(TNativeBCD);

// BLOB kinds whose values are bytes rather than text.
bool IsByteBlobType(TFieldType Type) {
  return IsBlobFieldType(Type) && Type != ftMemo && Type != ftFmtMemo && Type != ftOraClob;
}

bool IsTextType(TFieldType Type) {
  // ftMemo is also within the BLOB range, so callers ask this first; the range test would
  // otherwise take a memo without its terminating zero.
  return Type == ftString || Type == ftFixedChar || Type == ftWideString || Type == ftGuid ||
         Type == ftMemo;
}

}  // namespace

// Does not return, so callers go straight on after it, relying on the value being in range.
[[noreturn]] void TZELTIMParam::RangeError() const {
  DatabaseErrorFmt("Value out of range for parameter '%s'", {FName}, OwnerComponent());
}

// Sizing, writing and the long-string test all use this one conversion, so they agree on the
// length. The count is in code-page bytes: an accented letter that takes two bytes in UTF-8 takes
// one in a single-byte code page.
std::string TZELTIMParam::EngineText() const {
  const TVariant& value = Value();
  if (value.VarType() == TVarType::varBytes) {
    const TBytes bytes = value.AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  // A byte BLOB held as a string is raw data; converting it from UTF-8 would alter it.
  if (IsByteBlobType(DataType()) && value.VarType() == TVarType::varString) {
    return value.AsString();
  }
  return Utf8ToAnsi(AsString());
}

// The reverse of EngineText: bytes of a byte BLOB are kept as they come, other text is converted
// to UTF-8. Bytes may point into the engine's buffer, as the value is built from a new string.
void TZELTIMParam::StoreEngineText(TFieldType Type, std::string_view Bytes) {
  SetDataType(Type);
  SetValue(IsByteBlobType(Type) ? std::string(Bytes) : AnsiToUtf8(Bytes));
}

// The exact number of bytes GetData writes for the same value; a change to one needs the same
// change in the other. Text counts its terminating zero, so "abc" takes 4.
int32_t TZELTIMParam::GetDataSize() const {
  const TFieldType type = DataType();
  if (IsTextType(type)) return static_cast<int32_t>(EngineText().size() + 1);
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
      return static_cast<int32_t>(BCD_IMAGE_SIZE);
    case ftBytes:
    case ftVarBytes:
      return Value().VarType() == TVarType::varBytes
                 ? static_cast<int32_t>(Value().AsBytes().size())
                 : 0;
    default:
      break;
  }
  // A memo was already answered as text above; the BLOB types that get here have no terminating
  // zero.
  if (type >= ftBlob && type <= ftTypedBinary) return static_cast<int32_t>(EngineText().size());
  if (type == ftUnknown) {
    DatabaseErrorFmt("Field '%s' is of an unknown type", {FName}, OwnerComponent());
  }
  DatabaseErrorFmt("Field '%s' is of an unsupported type", {FName}, OwnerComponent());
}

// Writes the native form without knowing the buffer's size, so the caller must provide GetDataSize
// bytes.
void TZELTIMParam::GetData(void* Buffer) const {
  auto* target = static_cast<uint8_t*>(Buffer);
  const TFieldType type = DataType();
  // Integers are checked against the width they are written in rather than cut to it.
  const auto integer = [&](int64_t Low, int64_t High) {
    const int64_t value = AsLargeInt();
    // For a ftSmallint, 70000 raises the error here; a plain cast would store 4464.
    if (value < Low || value > High) RangeError();
    return value;
  };
  // The day number and the milliseconds of a date-time value that has them.
  const auto dayAndTime = [&](int32_t& Day, int32_t& MSecs) {
    const TDateTime value = AsDateTime();
    // Leaves room for DATE_DELTA to be added to the day without passing the 32-bit maximum. The
    // finite test comes first because a NaN would pass the comparison.
    constexpr double limit = double(std::numeric_limits<int32_t>::max() - DATE_DELTA - 1);
    if (!std::isfinite(value) || std::fabs(value) > limit) RangeError();
    DateTimeToDayAndMSecs(value, Day, MSecs);
  };
  if (IsTextType(type)) {
    const std::string text = EngineText();
    std::memcpy(target, text.data(), text.size());
    target[text.size()] = 0;
    return;
  }
  switch (type) {
    case ftSmallint:
      return PutNativeValue<int16_t>(target, int16_t(integer(INT16_MIN, INT16_MAX)));
    case ftWord:
      return PutNativeValue<uint16_t>(target, uint16_t(integer(0, UINT16_MAX)));
    case ftBoolean:
      return PutNativeValue<int16_t>(target, AsBoolean() ? 1 : 0);
    case ftInteger:
    case ftAutoInc:
      return PutNativeValue<int32_t>(target, int32_t(integer(INT32_MIN, INT32_MAX)));
    case ftLargeint:
      return PutNativeValue<int64_t>(target, AsLargeInt());
    case ftFloat:
      return PutNativeValue<double>(target, AsFloat());
    case ftCurrency:
      return PutNativeValue<double>(target, double(AsCurrency()) / CURRENCY_SCALE);
    case ftBCD: {
      TNativeBCD bcd;
      CurrencyToNativeBCD(CURRENCY_DECIMALS, bcd, AsCurrency());
      // The image is written part by part: precision, then sign and places, then the packed digits
      // from the third byte on. SetData takes it apart in the same order.
      target[0] = bcd.Precision;
      target[1] = bcd.SignSpecialPlaces;
      std::memcpy(target + 2, bcd.Fraction.data(), bcd.Fraction.size());
      return;
    }
    case ftDate: {
      int32_t day = 0, msecs = 0;
      dayAndTime(day, msecs);
      return PutNativeValue<int32_t>(target, day);
    }
    case ftTime: {
      int32_t day = 0, msecs = 0;
      dayAndTime(day, msecs);
      return PutNativeValue<int32_t>(target, msecs);
    }
    case ftDateTime: {
      int32_t day = 0, msecs = 0;
      dayAndTime(day, msecs);
      // Milliseconds counted from day 0 in one double, the multiplication done in double because
      // it would overflow 32 bits: day 2 and 1000 ms give 172,801,000.
      return PutNativeValue<double>(target, double(day) * MSECS_PER_DAY + msecs);
    }
    case ftBytes:
    case ftVarBytes: {
      if (Value().VarType() != TVarType::varBytes) return;
      const TBytes bytes = Value().AsBytes();
      if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
      return;
    }
    default:
      break;
  }
  if (type >= ftBlob && type <= ftTypedBinary) {
    const std::string text = EngineText();
    if (!text.empty()) std::memcpy(target, text.data(), text.size());
    return;
  }
  GetDataSize();  // raises the type's error
}

// Reads the native form into a value of the parameter's current type, so the type must be set
// first. Errors leave through exceptions before anything is stored.
void TZELTIMParam::SetData(const void* Buffer, size_t Size) {
  const auto* source = static_cast<const uint8_t*>(Buffer);
  const TFieldType type = DataType();
  // A fixed-width value shorter than its form reads as zeros beyond Size.
  uint8_t fixed[BCD_IMAGE_SIZE] = {};
  // Text and BLOB values are read straight from the source by length. The rest go through the
  // zero-filled copy, which also keeps a Size larger than the form from overrunning it.
  if (!IsTextType(type) && !(type >= ftBlob && type <= ftTypedBinary)) {
    std::memcpy(fixed, source, std::min(Size, sizeof fixed));
  }
  const auto fromDay = [](int32_t Day, int32_t MSecs) { return DayAndMSecsToDateTime(Day, MSecs); };
  if (IsTextType(type)) {
    // The text ends at its zero, and never beyond its size.
    const auto* text = reinterpret_cast<const char*>(source);
    const size_t length = strnlen(text, Size);
    StoreEngineText(type, std::string_view(text, length));
    return;
  }
  switch (type) {
    case ftSmallint:
      return Store(type, TVariant(GetNativeValue<int16_t>(fixed)));
    case ftWord:
      // As SetAsWord stores it: a 32-bit integer, which every reader of a value (a custom
      // function's result among them) takes, and which holds every word.
      return Store(type, TVariant(int32_t{GetNativeValue<uint16_t>(fixed)}));
    case ftBoolean:
      // Any nonzero 16-bit value reads as true, though GetData writes only 1.
      return Store(type, TVariant(GetNativeValue<int16_t>(fixed) != 0));
    case ftInteger:
    case ftAutoInc:
      return Store(type, TVariant(GetNativeValue<int32_t>(fixed)));
    case ftLargeint:
      return Store(type, TVariant(GetNativeValue<int64_t>(fixed)));
    case ftFloat:
      return Store(type, TVariant(GetNativeValue<double>(fixed)));
    case ftCurrency: {
      const double value = GetNativeValue<double>(fixed);
      // Rounded rather than cut, since a double may lie just below the decimal amount it stands
      // for.
      const double scaled = std::round(value * CURRENCY_SCALE);
      // Stays just under the largest signed 64-bit integer, about 9.22e18; the finite test also
      // stops a NaN, which the comparison would let through.
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) RangeError();
      return Store(type, TVariant::FromCurrency(TCurrency(scaled)));
    }
    case ftBCD: {
      TNativeBCD bcd;
      bcd.Precision = fixed[0];
      bcd.SignSpecialPlaces = fixed[1];
      std::memcpy(bcd.Fraction.data(), fixed + 2, bcd.Fraction.size());
      TCurrency value = 0;
      if (!TryNativeBCDToCurrency(bcd, value)) {
        // A well-formed image that does not convert lies beyond the currency range; a
        // malformed one reads as 0.
        const bool wellFormed = [&] {
          const int precision = bcd.Precision;
          const int places = bcd.SignSpecialPlaces & BCD_PLACES_MASK;
          // Tested before the loop, so the digit index cannot run past the maximum number of
          // digits.
          if (precision > BCD_MAX_DIGITS || places > precision) return false;
          for (int i = 0; i < precision; ++i) {
            const uint8_t b = bcd.Fraction[size_t(i / 2)];
            // Two digits to a byte, the high half first: digit 0 is the high half of byte 0, digit
            // 3 the low half of byte 1. A first byte of 0x1A fails at digit 1, as its low half is
            // 10.
            if (((i % 2 == 0) ? b >> 4 : b & 0x0F) > 9) return false;
          }
          return true;
        }();
        if (wellFormed) RangeError();
        value = 0;
      }
      return Store(type, TVariant::FromCurrency(value));
    }
    case ftDate:
      return Store(type, TVariant::FromDateTime(fromDay(GetNativeValue<int32_t>(fixed), 0)));
    case ftTime:
      // The engine's time carries no day, so DATE_DELTA is supplied as the day number.
      return Store(type,
                   TVariant::FromDateTime(fromDay(DATE_DELTA, GetNativeValue<int32_t>(fixed))));
    case ftDateTime: {
      const double msecs = GetNativeValue<double>(fixed);
      if (!std::isfinite(msecs)) RangeError();
      // Rounding down keeps the rest from going negative: -1 ms becomes day -1 and 86,399,999 ms,
      // where cutting towards zero would leave day 0 and -1 ms.
      const double days = std::floor(msecs / MSECS_PER_DAY);
      // Checked before the cast to a 32-bit day below, which has no defined result beyond that
      // range.
      if (std::fabs(days) > double(std::numeric_limits<int32_t>::max())) RangeError();
      const auto rest = static_cast<int32_t>(msecs - days * MSECS_PER_DAY);
      return Store(type, TVariant::FromDateTime(fromDay(int32_t(days), rest)));
    }
    default:
      break;
  }
  if (type >= ftBlob && type <= ftTypedBinary) {
    const auto* text = reinterpret_cast<const char*>(source);
    StoreEngineText(type, std::string_view(text, strnlen(text, Size)));
    return;
  }
  if (type == ftUnknown) {
    DatabaseErrorFmt("Field '%s' is of an unknown type", {FName}, OwnerComponent());
  }
  DatabaseErrorFmt("Field '%s' is of an unsupported type", {FName}, OwnerComponent());
}

void TZELTIMParam::SetBlobData(const void* Buffer, size_t Size) {
  // Size alone sets the length, so zero bytes inside the data are kept.
  SetAsBlob(std::string(static_cast<const char*>(Buffer), Size));
}

}  // namespace zeltim
