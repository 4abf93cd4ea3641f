#include "engine/expr/fold/wildcard_patterns.h"

namespace zeltim {
namespace {

// Walks the pattern as the LIKE test does: an escape character and the character after it
// are one literal; a lone escape at the very end is a literal too. Calls Literal(char) and
// Wildcard() in order.
template <typename TLiteral, typename TWildcard>
void WalkPattern(std::string_view Text, char Wildcard, char Escape, TLiteral Literal,
                 TWildcard OnWildcard) {
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (Escape != '\0' && c == Escape && i + 1 < Text.size()) {
      Literal(Text[++i]);
    } else if (c == Wildcard) {
      OnWildcard();
    } else {
      Literal(c);
    }
  }
}

}  // namespace

bool IsTrailingWildcardPattern(std::string_view Text, char Wildcard, char Escape) {
  bool literalAfterWildcard = false;
  bool endsInWildcard = false;
  WalkPattern(
      Text, Wildcard, Escape,
      [&](char) {
        if (endsInWildcard) literalAfterWildcard = true;
        endsInWildcard = false;
      },
      [&] { endsInWildcard = true; });
  return endsInWildcard && !literalAfterWildcard;
}

std::string TrailingWildcardPrefix(std::string_view Text, char Wildcard, char Escape) {
  std::string prefix;
  bool inWildcards = false;
  WalkPattern(
      Text, Wildcard, Escape,
      [&](char c) {
        if (!inWildcards) prefix += c;
      },
      [&] { inWildcards = true; });
  return prefix;
}

}  // namespace zeltim
