// The SQL LIKE test: "%" matches any run of characters (also none), "_" exactly one, and an
// escape character makes the next pattern character literal.
#pragma once

#include <cstdint>

namespace zeltim {

// Text and Pattern are zero-terminated; Escape is '\0' for none. Characters compare under
// the locale (case-sensitive, accents ignored), byte for byte with locale 0. Works in place
// with one backtracking point and no allocation.
bool MatchLikePattern(int32_t LocaleID, const char* Text, const char* Pattern, char Escape);

}  // namespace zeltim
