// Whether a text is a valid boolean, a canonical number, date, time or timestamp text, or a
// date or time in the user's regional form. Used to validate field defaults, minimums and
// maximums and by the expression checks; none of these throws.
#pragma once

#include <string_view>

namespace zeltim {

bool IsBooleanText(std::string_view Text);
bool IsCanonicalFloatText(std::string_view Text);
bool IsCanonicalCurrencyText(std::string_view Text);
bool IsCanonicalDateText(std::string_view Text);
bool IsCanonicalTimeText(std::string_view Text);
bool IsCanonicalDateTimeText(std::string_view Text);

// The run-time library's regional readers under the process's format settings.
bool IsLocalDateText(std::string_view Text);
bool IsLocalTimeText(std::string_view Text);
bool IsLocalDateTimeText(std::string_view Text);

}  // namespace zeltim
