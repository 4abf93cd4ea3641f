// Field values to and from the texts of delimited files.
#include "engine/cursor/maintenance/delimited_values.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_text_conversion.h"

namespace zeltim {

namespace {

bool IsDateTimeType(uint8_t Type) {
  return Type == dtDate || Type == dtTime || Type == dtTimestamp;
}

// FLOAT (MONEY among them) and DECIMAL.
bool IsDecimalType(uint8_t Type) { return Type == dtFloat || Type == dtBCD; }

}  // namespace

// A field of DataSize 20 gets 514 bytes, one of DataSize 1000 gets 1002.
size_t DelimitedBufferSize(const TFieldDefinition& Field) {
  return std::max<size_t>(MAX_DELIMITED_VALUE_LENGTH + 2, size_t{Field.DataSize} + 2);
}

// The conversion works in place: Value holds the native bytes on entry and the text afterwards, so
// a caller must fill it again for the next value. Text is emptied first and stays empty when the
// answer is false.
bool DelimitedValueText(const TFieldDefinition& Field, const TDelimitedFormats& Formats,
                        std::span<uint8_t> Value, std::string& Text) {
  Text.clear();
  if (Field.DataType == dtBlob) return true;
  // At most 513 bytes, which is 512 characters and the terminating zero, however large the buffer
  // is.
  const size_t room = std::min(Value.size(), MAX_DELIMITED_VALUE_LENGTH + 1);
  bool converted = false;
  try {
    if (Field.DataType == dtString) {
      converted = true;
      // The zero ends the string at the field's size, or at the buffer's last byte if that comes
      // first. A string is not cut to the 512 characters the other types are held to.
      Value[std::min<size_t>(Field.DataSize, Value.size() - 1)] = 0;
    } else if (IsDateTimeType(Field.DataType)) {
      converted = NativeDateTimeToFormattedText(Value.first(room), Field.DataType,
                                                Formats.DateFormat, Formats.TimeFormat);
    } else if (IsDecimalType(Field.DataType)) {
      converted =
          NativeNumberToFormattedText(Value.first(room), Field.DataType, Formats.DecimalSeparator);
    } else {
      // The target length is room, but the span reaches over the whole native value when DataSize
      // is larger.
      converted = ConvertNativeValue(Field.DataType, Field.DataSize, Field.DataDecimals, dtString,
                                     static_cast<uint16_t>(room), 0,
                                     Value.first(std::max(room, size_t{Field.DataSize})));
    }
  } catch (const EZELTIMConvertError&) {
    // Only a conversion error turns into false; other exceptions pass on to the caller.
    converted = false;
  }
  if (!converted) return false;
  const auto* text = reinterpret_cast<const char*>(Value.data());
  Text.assign(text, strnlen(text, Value.size()));
  return true;
}

bool DelimitedTextValue(const TFieldDefinition& Field, const TDelimitedFormats& Formats,
                        std::string_view Text, std::span<uint8_t> Buffer) {
  // Text beyond the limit is cut. One byte of Buffer is kept back, so the zeros filled in next
  // always leave a terminator behind the copied text. Buffer must not be empty, or the subtraction
  // would wrap around.
  const size_t length = std::min({Text.size(), MAX_DELIMITED_VALUE_LENGTH, Buffer.size() - 1});
  std::fill(Buffer.begin(), Buffer.end(), uint8_t{0});
  std::memcpy(Buffer.data(), Text.data(), length);
  try {
    // For these two types the copied text is already the result; the others are converted over it
    // in the same buffer.
    if (Field.DataType == dtString || Field.DataType == dtBlob) return true;
    if (IsDateTimeType(Field.DataType)) {
      return FormattedTextToNativeDateTime(Buffer, Field.DataType, Formats.DateFormat,
                                           Formats.TimeFormat);
    }
    if (IsDecimalType(Field.DataType)) {
      return FormattedTextToNativeNumber(Buffer, Field.DataType, Field.DataDecimals,
                                         Formats.DecimalSeparator);
    }
    // The source length counts the terminating zero: "42" is passed as 3.
    return ConvertNativeValue(dtString, static_cast<uint16_t>(length + 1), 0, Field.DataType,
                              Field.DataSize, Field.DataDecimals, Buffer);
  } catch (const EZELTIMConvertError&) {
    return false;
  }
}

}  // namespace zeltim
