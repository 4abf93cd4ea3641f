// The names of field and index definitions as the definition checks see them: trimmed of
// blanks, cut to their capacity, and beginning with a letter, an underscore or a character
// of code 128 to 254.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/storage/text/char_classes.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {

inline std::string DefinitionName(std::string_view Name, size_t Capacity) {
  return std::string(TrimText(Name).substr(0, Capacity));
}

// An empty name has no first character and fails.
inline bool IsValidDefinitionName(std::string_view Name) {
  return !Name.empty() && IsIdentStartChar(Name.front());
}

inline bool SameDefinitionName(std::string_view A, std::string_view B) {
  return zplat::CompareNoCase(A, B) == 0;
}

}  // namespace zeltim
