// The text operations behind the SQL text functions TRIM, LEFT, RIGHT, REPEAT, POSITION,
// OCCURS and REPLACE. Texts compare byte for byte; positions are 1-based, 0 = not found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

// Remove the leading (trailing, both) runs of Ch in place.
void TrimCharLeft(std::string& Buffer, char Ch);
void TrimCharRight(std::string& Buffer, char Ch);
void TrimCharBoth(std::string& Buffer, char Ch);

// The first Count characters, or the whole text when it is shorter.
std::string CopyCharsFromLeft(std::string_view Source, int64_t Count);
// The last Count characters; a text shorter than Count gives an empty text.
std::string CopyCharsFromRight(std::string_view Source, int64_t Count);

// Source written Count times; a Count of 1 or less writes it once.
std::string ReplicatePChar(std::string_view Source, int64_t Count);

// The offset of the first occurrence of Sub in Text at or after From; npos when there is none
// or Sub is empty. Linear in the length of Text, so a crafted pair of texts cannot make a
// search quadratic; the searches below all go through it.
size_t FindText(std::string_view Sub, std::string_view Text, size_t From = 0);

// Position of the first occurrence of Sub; 0 when absent or Sub is empty.
int32_t PCharPosition(std::string_view Sub, std::string_view Text);
// Non-overlapping occurrences, searching on after each hit; 0 for an empty Sub.
int32_t CountOccurrences(std::string_view Sub, std::string_view Text);

// The length of Text after ReplaceAllInPChar.
int64_t ReplacedTextLength(std::string_view Find, std::string_view Replace, std::string_view Text);
// Source with every non-overlapping occurrence of Find, searched left to right, replaced by
// Replace. An empty Find, or one equal to Replace, leaves the text as it is.
std::string ReplaceAllInPChar(std::string_view Find, std::string_view Replace,
                              std::string_view Source);

}  // namespace zeltim
