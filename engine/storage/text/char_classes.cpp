/*
 * Sorts single bytes into classes by fixed code ranges, so the answers do not depend on the C
 * locale, and turns character sets into text and back.
 */
#include "engine/storage/text/char_classes.h"

namespace zeltim {

std::string CharSetToText(const TCharSet& Set) {
  std::string result;
  // Starts at 1, so a set holding character 0 loses it on the way to text and back.
  for (int c = 1; c < 256; ++c) {
    if (Set.test(c)) result += static_cast<char>(c);
  }
  return result;
}

TCharSet TextToCharSet(std::string_view Text) {
  TCharSet set;
  // Without the cast, codes from 128 up would be negative where char is signed, and set would
  // throw out_of_range.
  for (char c : Text) set.set(static_cast<unsigned char>(c));
  return set;
}

bool IsIdentStartChar(char C) {
  const auto code = static_cast<unsigned char>(C);
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' ||
         (code >= 128 && code <= 254);
}

bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }

bool IsIdentChar(char C) { return IsIdentStartChar(C) || IsDigitChar(C); }

bool IsIdentExtraChar(char C) { return C == '!' || C == '$' || C == '@'; }

bool IsTextBreakChar(char C) {
  switch (C) {
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace zeltim
