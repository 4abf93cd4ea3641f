// Comparison of UTF-8 names ignoring letter case, as the platform compared component, field,
// parameter and list item names: root case folding of the characters the code page holds.
#pragma once

#include <string_view>

namespace zplat {

// -1, 0 or 1. Plain ASCII texts compare without conversion; others through the ANSI code page.
int CompareText(std::string_view A, std::string_view B);
inline bool SameText(std::string_view A, std::string_view B) { return CompareText(A, B) == 0; }

}  // namespace zplat
