// The message of the conversion error a call raises, which the value conversion tests compare
// with the documented texts.
#pragma once

#include <functional>
#include <string>

#include "engine/storage/values/convert_error.h"

namespace zeltim::test {

// The message of the conversion exception the call throws, or "no error".
inline std::string ConvertErrorOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const EZELTIMConvertError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace zeltim::test
