// The engine's plain text helpers on 8-bit strings: substrings, searching, padding,
// repeating and splitting. Positions are 1-based with 0 for "not found"; characters compare
// byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeltim {

// Every substring here follows one rule: a start before the first character counts as the
// first character without shortening the count, a start past the end or a count of 0 or
// less gives an empty text, and a count past the end stops at the end.
std::string MidOfText(std::string_view Text, int64_t From, int64_t Count);
std::string LeftOfText(std::string_view Text, int64_t Count);
// The last Count characters; the whole text when Count is its length or more.
std::string RightOfText(std::string_view Text, int64_t Count);

// Position of the first (last) occurrence of Sub in Text; 0 when absent or Sub is empty.
int32_t FindInText(std::string_view Sub, std::string_view Text);
int32_t FindLastInText(std::string_view Sub, std::string_view Text);

// Text filled with FillChar at the start (end) up to Length characters; unchanged when it
// is that long already.
std::string PadTextLeft(std::string_view Text, int64_t Length, char FillChar);
std::string PadTextRight(std::string_view Text, int64_t Length, char FillChar);

// Text repeated Count times; empty for Count 0 or less.
std::string ReplicateText(std::string_view Text, int64_t Count);
std::string RemoveLineBreaks(std::string_view Text);

// Moves the part of Text before the first Separator into Item and keeps the part after it;
// without a separator Item takes the whole text and Text becomes empty.
void CutFirstItem(std::string& Text, std::string_view Separator, std::string& Item);
// Clears List and fills it with the items of Text: two separators in a row give an empty
// item, a trailing separator none, an empty text no item at all.
void SplitTextToList(std::string_view Text, std::string_view Separator,
                     std::vector<std::string>& List);

}  // namespace zeltim
