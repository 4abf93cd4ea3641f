// ConvertConstantValue: a folded constant's value converted into the type of the value it is
// compared with, between the numeric, date and timestamp types, with a flag that says when
// the converted value is not exactly the one given.
#pragma once

#include <cstdint>

namespace zeltim {

// Reads the native value of SourceType at SourceValue and writes it as DestType at DestValue
// (a BCD result is stored with DestDecimals places; DestValue holds at least 34 bytes).
// Answers false, writing nothing and clearing Invalid, for a pair of types without a rule.
//
// Invalid is set when the written value does not stand for exactly the given one: a value
// past the destination's range (clamped to the nearest limit), a dropped fraction or time of
// day, a decimal past the destination's places, an integer past a double's 53 bits, a double
// that is not a number, a date before day 1, and a Boolean taken as a number (a Boolean
// stands for every non-zero value, not for 1). Nothing is ever thrown: the checks come before
// any conversion that could overflow.
bool ConvertConstantValue(uint8_t SourceType, const uint8_t* SourceValue, uint8_t DestType,
                          bool& Invalid, uint8_t* DestValue, uint8_t DestDecimals);

}  // namespace zeltim
