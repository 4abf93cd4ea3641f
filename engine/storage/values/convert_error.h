// The conversion exception: raised when a text is no valid date, time, timestamp, boolean or
// number. It is no numbered engine error; conversions that must not fail catch it, the
// dataset layer lets it reach the user.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace zeltim {

class EZELTIMConvertError : public zplat::EConvertError {
 public:
  using zplat::EConvertError::EConvertError;
};

// Message formats; the placeholder takes the whole text that was read.
inline constexpr std::string_view SInvalidDate = "'%s' is not a valid date";
inline constexpr std::string_view SInvalidTime = "'%s' is not a valid time";
inline constexpr std::string_view SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view SInvalidBoolean = "'%s' is not a valid boolean";
inline constexpr std::string_view SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view SInvalidTimestamp = "'%d.%d' is not a valid timestamp";

// Throws EZELTIMConvertError with Format's placeholders ("%s", "%d") replaced in order by
// Arguments ("%%" writes "%"). Format and arguments are 8-bit engine text; the message is
// carried as UTF-8.
[[noreturn]] void RaiseConvertError(std::string_view Format,
                                    std::initializer_list<std::string_view> Arguments);

}  // namespace zeltim
