/*
 * Works on byte texts: the trimmers edit their buffer in place, the other functions build a new
 * string or return a number. PCharPosition, CountOccurrences and ReplaceAllInPChar find their hits
 * through FindText, whose 0-based offset PCharPosition shifts by one. ReplaceAllInPChar scans its
 * source twice, first to size the result through ReplacedTextLength, then to build it.
 */
#include "engine/storage/text/sql_text_functions.h"

#include <string.h>

namespace zeltim {

void TrimCharLeft(std::string& Buffer, char Ch) {
  size_t first = Buffer.find_first_not_of(Ch);
  // A buffer made of Ch alone has no other character to find, so npos turns into erasing
  // everything.
  Buffer.erase(0, first == std::string::npos ? Buffer.size() : first);
}

void TrimCharRight(std::string& Buffer, char Ch) {
  size_t last = Buffer.find_last_not_of(Ch);
  Buffer.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimCharBoth(std::string& Buffer, char Ch) {
  TrimCharLeft(Buffer, Ch);
  TrimCharRight(Buffer, Ch);
}

std::string CopyCharsFromLeft(std::string_view Source, int64_t Count) {
  if (Count <= 0) return {};
  return std::string(Source.substr(0, static_cast<size_t>(Count)));
}

std::string CopyCharsFromRight(std::string_view Source, int64_t Count) {
  // Comparing with the size first keeps the subtraction below from wrapping around.
  if (Count <= 0 || static_cast<uint64_t>(Count) > Source.size()) return {};
  return std::string(Source.substr(Source.size() - static_cast<size_t>(Count)));
}

std::string ReplicatePChar(std::string_view Source, int64_t Count) {
  if (Count < 1) Count = 1;
  std::string result;
  result.reserve(Source.size() * static_cast<size_t>(Count));
  for (int64_t i = 0; i < Count; ++i) result.append(Source);
  return result;
}

size_t FindText(std::string_view Sub, std::string_view Text, size_t From) {
  // From is compared before it is subtracted, as Text.size() - From would wrap for a larger From.
  if (Sub.empty() || From > Text.size() || Text.size() - From < Sub.size()) {
    return std::string_view::npos;
  }
  // glibc's memmem is linear in the worst case (two-way search), unlike a naive find.
  const void* hit = memmem(Text.data() + From, Text.size() - From, Sub.data(), Sub.size());
  // The offset counts from the start of Text, not from From, so callers can continue from it
  // directly.
  return hit == nullptr ? std::string_view::npos
                        : static_cast<size_t>(static_cast<const char*>(hit) - Text.data());
}

int32_t PCharPosition(std::string_view Sub, std::string_view Text) {
  if (Sub.empty()) return 0;
  size_t at = FindText(Sub, Text);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t CountOccurrences(std::string_view Sub, std::string_view Text) {
  if (Sub.empty()) return 0;
  int32_t count = 0;
  // Resuming behind the hit counts "aa" in "aaaa" as 2, not 3.
  for (size_t at = FindText(Sub, Text); at != std::string_view::npos;
       at = FindText(Sub, Text, at + Sub.size())) {
    ++count;
  }
  return count;
}

int64_t ReplacedTextLength(std::string_view Find, std::string_view Replace, std::string_view Text) {
  const int64_t hits = CountOccurrences(Find, Text);
  // Signed, since Replace may be shorter: dropping "," from "a,b,c" gives 5 + 2 * (0 - 1) = 3.
  return static_cast<int64_t>(Text.size()) +
         hits * (static_cast<int64_t>(Replace.size()) - static_cast<int64_t>(Find.size()));
}

std::string ReplaceAllInPChar(std::string_view Find, std::string_view Replace,
                              std::string_view Source) {
  if (Find.empty() || Find == Replace) return std::string(Source);
  std::string result;
  result.reserve(static_cast<size_t>(ReplacedTextLength(Find, Replace, Source)));
  size_t from = 0;
  for (size_t at = FindText(Find, Source); at != std::string_view::npos;
       at = FindText(Find, Source, from)) {
    result.append(Source.substr(from, at - from));
    result.append(Replace);
    from = at + Find.size();
  }
  // The tail behind the last hit, or the whole Source when there was none.
  result.append(Source.substr(from));
  return result;
}

}  // namespace zeltim
