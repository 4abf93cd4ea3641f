// Character classes of the 8-bit engine text (identifiers, digits, full-text word breaks)
// and sets of characters.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace zeltim {

// A set of 8-bit characters: bit n stands for character n.
using TCharSet = std::bitset<256>;

// The member characters 1 to 255 in ascending code order; character 0 is never listed.
std::string CharSetToText(const TCharSet& Set);
TCharSet TextToCharSet(std::string_view Text);

// "A" to "Z", "a" to "z", "_", and the codes 128 to 254.
bool IsIdentStartChar(char C);
bool IsDigitChar(char C);
bool IsIdentChar(char C);
// "!", "$" and "@".
bool IsIdentExtraChar(char C);
// The characters that end a word of a full-text index besides blanks: * + , - . / : ; < = >
// \ and the grave accent.
bool IsTextBreakChar(char C);

}  // namespace zeltim
