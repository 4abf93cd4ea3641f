// Patterns whose only wildcards form one run at their end ('Smi*', 'ab%%'): such a pattern
// asks for nothing but a literal prefix, which a partial comparison (and an index) can test.
#pragma once

#include <string>
#include <string_view>

namespace zeltim {

// Whether Text ends in a run of unescaped Wildcard characters and holds no other unescaped
// one. Escape (0 for none) makes the character after it literal, read left to right as the
// LIKE test reads it, so in ab\% the wildcard is literal and in ab\\% it is not. An empty
// text is no such pattern.
bool IsTrailingWildcardPattern(std::string_view Text, char Wildcard, char Escape);

// The literal prefix of a trailing wildcard pattern: the text before the final run of
// wildcards with each escape character dropped and the character after it kept (ab\%% with
// the escape \ gives ab%). Only meaningful where IsTrailingWildcardPattern holds.
std::string TrailingWildcardPrefix(std::string_view Text, char Wildcard, char Escape);

}  // namespace zeltim
