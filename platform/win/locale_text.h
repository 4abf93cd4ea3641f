// Comparison and case mapping of the engine's 8-bit text: names ignore case by root case
// folding; data follows a Windows locale ID on ICU.
#pragma once

#include <string_view>

namespace zplat {

// -1, 0 or 1; case ignored by root case folding of the ANSI code page's characters.
int CompareNoCase(std::string_view A, std::string_view B);

}  // namespace zplat
