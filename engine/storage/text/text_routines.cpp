/*
 * Cuts, searches, pads, repeats and splits byte texts. LeftOfText and RightOfText only work out a
 * start and leave the clamping to MidOfText, while SplitTextToList calls CutFirstItem until
 * nothing of its own copy is left.
 */
#include "engine/storage/text/text_routines.h"

namespace zeltim {

std::string MidOfText(std::string_view Text, int64_t From, int64_t Count) {
  const auto length = static_cast<int64_t>(Text.size());
  if (From < 1) From = 1;
  if (From > length || Count <= 0) return {};
  // Comparing with what is left avoids From + Count, which could overflow. "hello" from 4 for 10
  // leaves 5 - 4 + 1 = 2 characters, "lo".
  if (Count > length - From + 1) Count = length - From + 1;
  return std::string(Text.substr(static_cast<size_t>(From - 1), static_cast<size_t>(Count)));
}

std::string LeftOfText(std::string_view Text, int64_t Count) { return MidOfText(Text, 1, Count); }

std::string RightOfText(std::string_view Text, int64_t Count) {
  // Leaving here keeps a very negative Count out of the subtraction, which could overflow. A Count
  // of 8 on "hello" starts at -2, which MidOfText raises to 1.
  if (Count <= 0) return {};
  return MidOfText(Text, static_cast<int64_t>(Text.size()) - Count + 1, Count);
}

int32_t FindInText(std::string_view Sub, std::string_view Text) {
  if (Sub.empty()) return 0;
  size_t at = Text.find(Sub);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t FindLastInText(std::string_view Sub, std::string_view Text) {
  if (Sub.empty()) return 0;
  size_t at = Text.rfind(Sub);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string PadTextLeft(std::string_view Text, int64_t Length, char FillChar) {
  const auto length = static_cast<int64_t>(Text.size());
  if (length >= Length) return std::string(Text);
  return std::string(static_cast<size_t>(Length - length), FillChar) + std::string(Text);
}

std::string PadTextRight(std::string_view Text, int64_t Length, char FillChar) {
  const auto length = static_cast<int64_t>(Text.size());
  std::string result(Text);
  if (length < Length) result.append(static_cast<size_t>(Length - length), FillChar);
  return result;
}

std::string ReplicateText(std::string_view Text, int64_t Count) {
  std::string result;
  if (Count <= 0) return result;
  result.reserve(Text.size() * static_cast<size_t>(Count));
  for (int64_t i = 0; i < Count; ++i) result.append(Text);
  return result;
}

std::string RemoveLineBreaks(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  for (char c : Text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

void CutFirstItem(std::string& Text, std::string_view Separator, std::string& Item) {
  // An empty separator would be found at 0 and cut nothing, so SplitTextToList would never end.
  size_t at = Separator.empty() ? std::string::npos : Text.find(Separator);
  if (at == std::string::npos) {
    Item = std::move(Text);
    // A moved-from string has unspecified content; clearing it makes Text empty for certain.
    Text.clear();
    return;
  }
  Item = Text.substr(0, at);
  Text.erase(0, at + Separator.size());
}

void SplitTextToList(std::string_view Text, std::string_view Separator,
                     std::vector<std::string>& List) {
  List.clear();
  std::string rest(Text);
  std::string item;
  // "a,,b," gives "a", "" and "b": after "b" the rest is empty and the loop stops.
  while (!rest.empty()) {
    CutFirstItem(rest, Separator, item);
    List.push_back(item);
  }
}

}  // namespace zeltim
