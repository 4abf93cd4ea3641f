// The serial number a register record gets on posting: the highest number stored plus one,
// worked out in 64 bits from the FLOAT maximum, refusing a maximum the column cannot follow
// exactly.
#pragma once

#include <cstdint>
#include <optional>

namespace korvadin {

// The number after Maximum (none for an empty register: 1). The maximum is rounded to the
// nearest whole number, halves to even. A maximum that is not a number, or after which the
// next whole number is beyond 2^53 (where a FLOAT no longer holds every whole number), fails
// with EConvertError.
int64_t SerialNumberAfter(std::optional<double> Maximum);

}  // namespace korvadin
