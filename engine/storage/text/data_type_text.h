// The SQL text of a field's type ("VARCHAR(20)", "MONEY", ...), as SQL statements and
// table descriptions write it.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

// Empty for a code that is no field type. DataSize is the stored value size, from which the
// declared length of strings and byte fields is recovered.
std::string DataTypeSQLText(uint8_t DataType, uint8_t SubType, uint16_t DataSize,
                            uint8_t DataDecimals);

}  // namespace zeltim
