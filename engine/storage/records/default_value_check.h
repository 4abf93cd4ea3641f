// Whether a text may stand as the default, minimum or maximum of a field of a given data
// type: the canonical text of a value of that type, or one of the words that the cursor
// layer fills in when a record is initialised.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeltim {

// Empty texts pass for every type and any text for String, Bytes and VarBytes. Date takes
// "CURRENT_DATE", Time "CURRENT_TIME" and Timestamp all three CURRENT_ words (any case)
// besides canonical texts; a Timestamp also takes a plain date or time. BLOB takes no text.
// Codes that are no type pass.
bool IsValidDefaultValue(std::string_view Text, uint8_t DataType);

}  // namespace zeltim
