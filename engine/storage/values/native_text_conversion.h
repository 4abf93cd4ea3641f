// Native Date, Time, Timestamp, Float and BCD values to and from text in one buffer: the
// canonical form or the formats of delimited import and export. The buffer holds either a
// zero-terminated text or the native value; each routine replaces the one by the other.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zeltim {

// Date, Time and Timestamp: the canonical text is read and its native value written over
// it; on a text that does not read, the native form of the date-time value 0 is written and
// the result is False. Other types: True, buffer untouched.
bool CanonicalTextToNativeDateTime(std::span<uint8_t> Buffer, uint8_t DataType);
// As CanonicalTextToNativeDateTime, reading with ParseFormattedDate, ParseFormattedTime and
// ParseFormattedDateTime.
bool FormattedTextToNativeDateTime(std::span<uint8_t> Buffer, uint8_t DataType,
                                   std::string_view DateFormat, std::string_view TimeFormat);
// Date, Time and Timestamp: the value written by the date format, the time format, or both
// joined by a blank, as zero-terminated text over it (empty and False on failure). A
// Timestamp of 0 milliseconds throws "'0.0' is not a valid timestamp". Other types: True.
bool NativeDateTimeToFormattedText(std::span<uint8_t> Buffer, uint8_t DataType,
                                   std::string_view DateFormat, std::string_view TimeFormat);
// Float and BCD (with DestDecimals): the text, written with DecimalChar, read and its value
// written over it; on failure 0 and False. Other types: True, buffer untouched.
bool FormattedTextToNativeNumber(std::span<uint8_t> Buffer, uint8_t DataType, uint8_t DestDecimals,
                                 char DecimalChar);
// Float and BCD: the value written with DecimalChar as zero-terminated text over it (empty
// and False on failure). Other types: True, buffer untouched.
bool NativeNumberToFormattedText(std::span<uint8_t> Buffer, uint8_t DataType, char DecimalChar);

}  // namespace zeltim
