// Stepping through and comparing the characters of 8-bit text under a table's locale, and
// comparing lists of texts such as a full-text index's stop words. Locale 0 compares bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltim {

// Moves P to the next character of a zero-terminated text. Every code page the engine
// offers holds one character per byte, so no locale has lead bytes of double-byte
// characters to step over.
void NextCharPointer(int32_t LocaleID, const char*& P);

// Compares the characters at P1 and P2 under the locale: case-sensitive, accents ignored;
// -1, 0 or 1, -2 for a locale the engine does not offer.
int CompareMBChars(int32_t LocaleID, const char* P1, const char* P2);
int LocaleCharCompare(int32_t LocaleID, char C1, char C2);

// False when exactly one list is absent or the counts differ; otherwise true when every
// item equals the item at the same position, ignoring case under the locale.
bool SameLocaleLists(int32_t LocaleID, const std::vector<std::string>* List1,
                     const std::vector<std::string>* List2);

}  // namespace zeltim
