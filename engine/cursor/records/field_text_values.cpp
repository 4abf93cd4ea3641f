/*
 * Turns a field's text into native bytes through one switch on the data type, and orders two such
 * values through a second switch. The two must agree on the layout of each type: days and
 * milliseconds of the day as 32-bit integers, timestamps as a double counting milliseconds,
 * DECIMAL as a TNativeBCD, strings ending in a zero byte. Changing how one side stores or reads a
 * type therefore means changing the other.
 */
#include "engine/cursor/records/field_text_values.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "engine/storage/os/os_services.h"
#include "engine/storage/values/canonical_text.h"
#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/date_time.h"
#include "platform/win/locale_compare.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

constexpr std::string_view SInvalidInteger = "'%s' is not a valid integer value";

bool IsWord(std::string_view Text, std::string_view Word) {
  return zplat::CompareNoCase(Text, Word) == 0;
}

// The day number and milliseconds of the day of a date-time value.
void SplitDateTime(zplat::TDateTime Value, int32_t& DayNumber, int32_t& MSecs) {
  zplat::DateTimeToDayAndMSecs(Value, DayNumber, MSecs);
}

// Computed as a double because the product outgrows 32 bits: day 738,000 gives 63,763,200,000,000
// milliseconds, which a double still holds exactly. Day 2 with 1,500 milliseconds gives
// 172,801,500.
double TimestampOf(zplat::TDateTime Value) {
  int32_t day = 0;
  int32_t msecs = 0;
  SplitDateTime(Value, day, msecs);
  return double(day) * zplat::MSECS_PER_DAY + msecs;
}

// The range check comes from parsing straight into T: "40000" fails for int16_t but reads for
// uint16_t, and "-1" fails for uint16_t because a minus sign is accepted for signed types only.
template <typename T>
T ReadInteger(std::string_view Text) {
  // Leading and trailing blanks are allowed around the digits, as the platform's reader did.
  std::string_view digits = Text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign, so "+12" would fail without this.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing stops quietly at the first character that is no digit, so the end position must be
  // compared too; otherwise "12a" would read as 12. The error quotes the text as given, blanks
  // included.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    RaiseConvertError(SInvalidInteger, {Text});
  }
  return value;
}

template <typename T>
int CompareOf(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

}  // namespace

// Strings return early because their length follows the text. The other types write into a zeroed
// buffer that is cut or kept to the field's size at the end.
bool FieldTextToNative(const TFieldDefinition& Field, std::string_view Text, TFieldTextUse Use,
                       std::vector<uint8_t>& Value) {
  Value.clear();
  if (Field.DataType == dtString) {
    // As a limit the word CURRENT_GUID stays ordinary text, since a fresh GUID would make a
    // different bound at each call.
    const std::string text = Use == TFieldTextUse::Default && IsWord(Text, "CURRENT_GUID")
                                 ? NewGUIDText()
                                 : std::string(Text);
    Value.assign(text.begin(), text.end());
    // CompareFieldValues reads strings up to this zero and is given no length.
    Value.push_back(0);
    return true;
  }
  // Eight bytes cover the widest value written through target, a double or int64_t, even if
  // DataSize is smaller. DECIMAL needs its own buffer size below.
  Value.assign(std::max<size_t>(Field.DataSize, 8), 0);
  uint8_t* target = Value.data();
  switch (Field.DataType) {
    case dtDate: {
      int32_t day = 0;
      int32_t msecs = 0;
      SplitDateTime(IsWord(Text, "CURRENT_DATE") ? zplat::Today() : CanonicalTextToDate(Text), day,
                    msecs);
      PutNativeValue<int32_t>(target, day);
      break;
    }
    case dtTime: {
      int32_t day = 0;
      int32_t msecs = 0;
      SplitDateTime(IsWord(Text, "CURRENT_TIME") ? zplat::Now() : CanonicalTextToTime(Text), day,
                    msecs);
      // Now() carries the date as well; only the milliseconds of the day are kept.
      PutNativeValue<int32_t>(target, msecs);
      break;
    }
    case dtTimestamp: {
      zplat::TDateTime value = 0;
      if (IsWord(Text, "CURRENT_TIMESTAMP")) {
        value = zplat::Now();
      } else if (IsWord(Text, "CURRENT_DATE")) {
        value = zplat::Today();
      } else if (IsWord(Text, "CURRENT_TIME")) {
        // The time of day on the platform's day zero.
        const zplat::TDateTime now = zplat::Now();
        // The cast drops the fraction, leaving the whole days to subtract: 45000.75 becomes 0.75,
        // which is 18:00 on day zero.
        value = now - static_cast<double>(static_cast<int64_t>(now));
      } else {
        value = CanonicalTextToDateTime(Text);
      }
      PutNativeValue<double>(target, TimestampOf(value));
      break;
    }
    case dtBoolean:
      PutNativeValue<uint16_t>(target, TextToBoolean(Text) ? 1 : 0);
      break;
    case dtSmallInt:
      PutNativeValue<int16_t>(target, ReadInteger<int16_t>(Text));
      break;
    case dtInteger:
      PutNativeValue<int32_t>(target, ReadInteger<int32_t>(Text));
      break;
    case dtWord:
      PutNativeValue<uint16_t>(target, ReadInteger<uint16_t>(Text));
      break;
    case dtLargeInt:
      PutNativeValue<int64_t>(target, ReadInteger<int64_t>(Text));
      break;
    case dtFloat:
      PutNativeValue<double>(target, CanonicalTextToFloat(Text));
      break;
    case dtBCD: {
      // This assignment may move the buffer and leave target dangling, so the copy below asks
      // Value.data() again.
      Value.assign(std::max<size_t>(Field.DataSize, sizeof(TNativeBCD)), 0);
      TNativeBCD bcd;
      const uint8_t decimals =
          Use == TFieldTextUse::Default ? Field.DataDecimals : CURRENCY_DECIMALS;
      CurrencyToNativeBCD(decimals, bcd, CanonicalTextToCurrency(Text));
      std::memcpy(Value.data(), &bcd, sizeof(TNativeBCD));
      break;
    }
    default:
      // The zeroed buffer made above must go, since callers are promised an empty Value along with
      // false.
      Value.clear();
      return false;
  }
  // Cuts the working buffer to the stored size: a 4-byte integer drops from 8 bytes to 4. At least
  // one byte remains even when DataSize is 0.
  Value.resize(std::max<size_t>(Field.DataSize, 1));
  return true;
}

// Neither pointer is checked for null, and each must reach a complete value of the field's type: a
// zero-terminated text for strings, a whole TNativeBCD for DECIMAL.
int CompareFieldValues(const TFieldDefinition& Field, const uint8_t* Value1, const uint8_t* Value2,
                       int32_t LocaleID) {
  switch (Field.DataType) {
    case dtString: {
      const char* text1 = reinterpret_cast<const char*>(Value1);
      const char* text2 = reinterpret_cast<const char*>(Value2);
      const int result = zplat::CompareLocaleText(LocaleID, text1, text2, 0, false);
      // A locale the platform cannot serve compares bytes rather than failing every limit.
      if (result == -2) return std::clamp(std::strcmp(text1, text2), -1, 1);
      return std::clamp(result, -1, 1);
    }
    case dtDate:
    case dtTime:
    case dtInteger:
      return CompareOf(GetNativeValue<int32_t>(Value1), GetNativeValue<int32_t>(Value2));
    case dtTimestamp:
    case dtFloat:
      return CompareOf(GetNativeValue<double>(Value1), GetNativeValue<double>(Value2));
    case dtBoolean:
      return CompareOf(NormalizeBoolean(GetNativeValue<uint16_t>(Value1)),
                       NormalizeBoolean(GetNativeValue<uint16_t>(Value2)));
    case dtSmallInt:
      return CompareOf(GetNativeValue<int16_t>(Value1), GetNativeValue<int16_t>(Value2));
    case dtWord:
      return CompareOf(GetNativeValue<uint16_t>(Value1), GetNativeValue<uint16_t>(Value2));
    case dtLargeInt:
      return CompareOf(GetNativeValue<int64_t>(Value1), GetNativeValue<int64_t>(Value2));
    case dtBCD: {
      TNativeBCD bcd1;
      TNativeBCD bcd2;
      std::memcpy(&bcd1, Value1, sizeof(TNativeBCD));
      std::memcpy(&bcd2, Value2, sizeof(TNativeBCD));
      // Comparing currency values instead of raw bytes lets a value with the field's decimals meet
      // a limit that was read with CURRENCY_DECIMALS.
      return CompareOf(NativeBCDToCurrency(bcd1), NativeBCDToCurrency(bcd2));
    }
    default:
      return 0;
  }
}

}  // namespace zeltim
