// Conversion of a native field value (the little-endian image a record holds) from one data
// type to another, in place in one buffer, and the small helpers on native Booleans and
// signs. Text cells use the canonical text forms.
#pragma once

#include <cstdint>
#include <span>

namespace zeltim {

// Replaces the value of SourceType in Buffer by its value as DestType; false when the pair of
// types does not convert or the value does not (the destination's DestSize bytes are then
// zero, or hold the date-time value 0 for a text read as a Date, Time or Timestamp). Buffer
// must hold at least the larger of SourceSize and DestSize bytes; the sizes of fixed-size
// types must be at least their native sizes. Nothing is thrown, except the conversion
// exception "'0.0' is not a valid timestamp" for a Timestamp of 0 milliseconds converted to
// a String, Date or Time.
bool ConvertNativeValue(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceDecimals,
                        uint8_t DestType, uint16_t DestSize, uint8_t DestDecimals,
                        std::span<uint8_t> Buffer);

// 0 and 1 stay; any other value (a true Boolean of another origin) becomes 1.
uint16_t NormalizeBoolean(uint16_t Value);
// -1, 0 or 1.
int32_t SignOf(int32_t Value);

}  // namespace zeltim
