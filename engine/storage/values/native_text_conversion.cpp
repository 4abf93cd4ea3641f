/*
 * Replaces a text by its native value, or a native value by its text, within one buffer. Each
 * routine first lets types outside its family pass with True, then checks that the buffer can hold
 * the native value, and copies the input out before it writes. The two date-time readers share
 * TextToNativeDateTime and differ only in the parser they hand it, while the writers end in
 * PutText. Input that fails is still replaced, by a default value or an empty text, so the result
 * must be checked to tell it from real data.
 */
#include "engine/storage/values/native_text_conversion.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/storage/values/canonical_text.h"
#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/fixed_data_size.h"
#include "engine/storage/values/formatted_text.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"

namespace zeltim {

namespace {

using zplat::DATE_DELTA;
using zplat::MSECS_PER_DAY;
using zplat::TDateTime;

// The final else branches in this code take Timestamp for granted, which holds only because the
// public routines filter with this test first.
bool IsDateTimeType(uint8_t Type) {
  return Type == dtDate || Type == dtTime || Type == dtTimestamp;
}

// Returns a copy, since callers write the native value over the same bytes. Without a zero byte
// the whole buffer is the text.
std::string TextIn(std::span<const uint8_t> Buffer) {
  const void* end = std::memchr(Buffer.data(), 0, Buffer.size());
  size_t length = end ? size_t(static_cast<const uint8_t*>(end) - Buffer.data()) : Buffer.size();
  return std::string(reinterpret_cast<const char*>(Buffer.data()), length);
}

// The text and its zero byte over the buffer; a text that does not fit is not written.
bool PutText(std::span<uint8_t> Buffer, const std::string& Text) {
  if (Buffer.empty()) return false;
  // Equality is already too long because of the terminator: a text of 10 characters needs 11
  // bytes. Callers then find an empty text instead of the old native bytes.
  if (Text.size() >= Buffer.size()) {
    Buffer[0] = 0;
    return false;
  }
  std::memcpy(Buffer.data(), Text.data(), Text.size());
  Buffer[Text.size()] = 0;
  return true;
}

// Writes 4 bytes for Date and Time and 8 for Timestamp without knowing the buffer's length, so the
// caller must have checked it.
void PutDateTime(std::span<uint8_t> Buffer, uint8_t DataType, TDateTime Value) {
  int32_t dayNumber = 0, msecs = 0;
  zplat::DateTimeToDayAndMSecs(Value, dayNumber, msecs);
  if (DataType == dtDate)
    PutNativeValue<int32_t>(Buffer.data(), dayNumber);
  else if (DataType == dtTime)
    PutNativeValue<int32_t>(Buffer.data(), msecs);
  else
    PutNativeValue<double>(Buffer.data(), double(dayNumber) * MSECS_PER_DAY + msecs);
}

bool TextToNativeDateTime(std::span<uint8_t> Buffer, uint8_t DataType,
                          const std::function<TDateTime(const std::string&)>& Reader) {
  if (!IsDateTimeType(DataType)) return true;
  // Even a short text needs a buffer as large as the native value that will replace it. On this
  // refusal the buffer is left as it was.
  if (Buffer.size() < FixedDataSize(DataType)) return false;
  std::string text = TextIn(Buffer);
  try {
    // Reader finishes before PutDateTime starts writing, so a throwing parser never leaves a
    // half-written value.
    PutDateTime(Buffer, DataType, Reader(text));
    return true;
  } catch (...) {
    PutDateTime(Buffer, DataType, 0);
    return false;
  }
}

}  // namespace

bool CanonicalTextToNativeDateTime(std::span<uint8_t> Buffer, uint8_t DataType) {
  // The last choice can only mean Timestamp, as TextToNativeDateTime calls the reader for no other
  // remaining type.
  return TextToNativeDateTime(Buffer, DataType, [DataType](const std::string& Text) {
    return DataType == dtDate   ? CanonicalTextToDate(Text)
           : DataType == dtTime ? CanonicalTextToTime(Text)
                                : CanonicalTextToDateTime(Text);
  });
}

bool FormattedTextToNativeDateTime(std::span<uint8_t> Buffer, uint8_t DataType,
                                   std::string_view DateFormat, std::string_view TimeFormat) {
  // Capturing by reference is enough, because the reader is used only during this call and is not
  // stored.
  return TextToNativeDateTime(Buffer, DataType, [&](const std::string& Text) {
    return DataType == dtDate   ? ParseFormattedDate(Text, DateFormat)
           : DataType == dtTime ? ParseFormattedTime(Text, TimeFormat)
                                : ParseFormattedDateTime(Text, DateFormat, TimeFormat);
  });
}

bool NativeDateTimeToFormattedText(std::span<uint8_t> Buffer, uint8_t DataType,
                                   std::string_view DateFormat, std::string_view TimeFormat) {
  if (!IsDateTimeType(DataType)) return true;
  if (Buffer.size() < FixedDataSize(DataType)) return false;
  std::string text;
  bool ok = false;
  if (DataType == dtDate) {
    int32_t dayNumber = GetNativeValue<int32_t>(Buffer.data());
    if (dayNumber >= 1) {
      text = zplat::FormatDateTime(DateFormat, zplat::DayAndMSecsToDateTime(dayNumber, 0));
      ok = true;
    }
  } else if (DataType == dtTime) {
    int32_t msecs = GetNativeValue<int32_t>(Buffer.data());
    if (msecs >= 0 && msecs < MSECS_PER_DAY) {
      // Day 1 merely completes the date-time; TimeFormat decides what is shown.
      text = zplat::FormatDateTime(TimeFormat, zplat::DayAndMSecsToDateTime(1, msecs));
      ok = true;
    }
  } else {
    double rounded = std::round(GetNativeValue<double>(Buffer.data()));
    // Thrown before anything is written, so the buffer still holds the Timestamp. Rounding makes
    // 0.4 ms count as 0.
    if (rounded == 0.0) RaiseConvertError(SInvalidTimestamp, {"0", "0"});
    // At least one full day is required so that the day number is 1 or more: 90000000 ms gives day
    // 1 and 3600000 ms, which is 01:00. NaN fails both comparisons.
    if (rounded >= MSECS_PER_DAY && rounded < double(INT32_MAX) * MSECS_PER_DAY) {
      int64_t msecs = int64_t(rounded);
      std::string pattern = std::string(DateFormat) + " " + std::string(TimeFormat);
      text = zplat::FormatDateTime(pattern,
                                   zplat::DayAndMSecsToDateTime(int32_t(msecs / MSECS_PER_DAY),
                                                                int32_t(msecs % MSECS_PER_DAY)));
      ok = true;
    }
  }
  if (!ok) text.clear();
  // PutText stands first so that it runs even when ok is false and replaces the native bytes by an
  // empty text.
  return PutText(Buffer, text) && ok;
}

bool FormattedTextToNativeNumber(std::span<uint8_t> Buffer, uint8_t DataType, uint8_t DestDecimals,
                                 char DecimalChar) {
  if (DataType != dtFloat && DataType != dtBCD) return true;
  if (Buffer.size() < FixedDataSize(DataType)) return false;
  std::string text = TextIn(Buffer);
  if (DataType == dtFloat) {
    double value = 0.0;
    bool ok = true;
    try {
      value = FormattedTextToFloat(text, DecimalChar);
    } catch (...) {
      value = 0.0;
      ok = false;
    }
    // Reached on failure as well, so that 0.0 replaces the unreadable text.
    PutNativeValue<double>(Buffer.data(), value);
    return ok;
  }
  TCurrency value = 0;
  bool ok = true;
  try {
    value = FormattedTextToCurrency(text, DecimalChar);
  } catch (...) {
    value = 0;
    ok = false;
  }
  TNativeBCD bcd;
  // DestDecimals matters only here; a Float result ignores it.
  CurrencyToNativeBCD(DestDecimals, bcd, value);
  std::memcpy(Buffer.data(), &bcd, sizeof(bcd));
  return ok;
}

bool NativeNumberToFormattedText(std::span<uint8_t> Buffer, uint8_t DataType, char DecimalChar) {
  if (DataType != dtFloat && DataType != dtBCD) return true;
  if (Buffer.size() < FixedDataSize(DataType)) return false;
  std::string text;
  bool ok = true;
  if (DataType == dtFloat) {
    text = FloatToFormattedText(GetNativeValue<double>(Buffer.data()), DecimalChar);
  } else {
    TNativeBCD bcd;
    std::memcpy(&bcd, Buffer.data(), sizeof(bcd));
    TCurrency value = 0;
    // A BCD that does not convert leaves text empty, and the shared ending below then writes that
    // empty text and answers False.
    ok = TryNativeBCDToCurrency(bcd, value);
    if (ok) text = CurrencyToFormattedText(value, DecimalChar);
  }
  return PutText(Buffer, text) && ok;
}

}  // namespace zeltim
