#include "app/main_window/serial_number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/rtl/exceptions.h"

namespace korvadin {

namespace {

// Every whole number up to this one is a FLOAT of its own.
constexpr double EXACT_LIMIT = 9007199254740992.0;  // 2^53

std::string FloatText(double Value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, Value).ptr;
  return std::string(text, end);
}

double RoundHalfToEven(double Value) {
  const double lower = std::floor(Value);
  const double fraction = Value - lower;
  if (fraction > 0.5) return lower + 1;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace

int64_t SerialNumberAfter(std::optional<double> Maximum) {
  if (!Maximum) return 1;
  const double value = *Maximum;
  // Checked before any conversion: turning a double beyond 64 bits into an integer is
  // undefined, and a number past 2^53 would be stored rounded onto one already taken.
  const bool held = std::fabs(value) <= EXACT_LIMIT;
  const int64_t next = held ? static_cast<int64_t>(RoundHalfToEven(value)) + 1 : 0;
  if (!held || next > static_cast<int64_t>(EXACT_LIMIT))
    throw zplat::EConvertError("'" + FloatText(value) + "' is not a valid integer value");
  return next;
}

}  // namespace korvadin
