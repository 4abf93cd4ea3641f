// The values of delimited text files: a field's native value as the text a file holds and
// such a text read back into a native value, by the field's type and the caller's date,
// time and decimal formats.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/storage/records/field_definition.h"

namespace zeltim {

// The caller's formats of one import or export.
struct TDelimitedFormats {
  char DecimalSeparator = '.';
  std::string DateFormat;
  std::string TimeFormat;
};

// Export converts a value into at most this many characters, import reads at most this many.
constexpr size_t MAX_DELIMITED_VALUE_LENGTH = 512;

// The room a conversion buffer of Field needs: its native value or a text of the longest
// length, with a terminating zero.
size_t DelimitedBufferSize(const TFieldDefinition& Field);

// Value (Field's native bytes, DelimitedBufferSize long) turned into its text in Text. False
// when it does not turn into text; a BLOB gives the empty text.
bool DelimitedValueText(const TFieldDefinition& Field, const TDelimitedFormats& Formats,
                        std::span<uint8_t> Value, std::string& Text);

// Text (at most the longest length) read into Field's native value over Buffer
// (DelimitedBufferSize long). False when it does not read. Strings stay the text.
bool DelimitedTextValue(const TFieldDefinition& Field, const TDelimitedFormats& Formats,
                        std::string_view Text, std::span<uint8_t> Buffer);

}  // namespace zeltim
