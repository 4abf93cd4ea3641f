/*
 * Checks one date or time number against its range, and trims text without copying it.
 */
#include "engine/storage/values/date_part_text.h"

#include "engine/storage/values/number_text.h"

namespace zeltim {

bool TryTextToDatePart(std::string_view Text, int32_t& Value) {
  // A local takes the number, so a refused text leaves Value unchanged.
  int32_t value = 0;
  if (!TryTextToInteger(Text, value) || value < 0 || value > 65535) return false;
  Value = value;
  return true;
}

// Bytes compare unsigned, so those from 128 up are kept even where char is signed.
std::string_view TrimText(std::string_view Text) {
  while (!Text.empty() && uint8_t(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && uint8_t(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

}  // namespace zeltim
