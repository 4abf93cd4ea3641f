// Reading one number of a date or time text (year, month, day, hours...), shared by the
// canonical and the formatted date and time readers.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeltim {

// An integer text (optional sign, digits) from 0 to 65,535. Larger values are refused
// rather than wrapped, so that "2024-01-65537" is no date.
bool TryTextToDatePart(std::string_view Text, int32_t& Value);

// The text without blanks and control characters at either end.
std::string_view TrimText(std::string_view Text);

}  // namespace zeltim
