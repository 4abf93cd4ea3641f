// The words of a text as the full-text index sees them: TTextWordList, a sorted list of
// distinct words (compared ignoring case under a locale), each with a number that is either
// its count of occurrences or the offset of its first occurrence in the text split.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/locales/locale_string_list.h"

namespace zeltim {

// Words are at most this many characters; later characters of a longer word are dropped.
constexpr int32_t MAX_TEXT_WORD_LENGTH = 61;
// The highest occurrence count a word reaches.
constexpr int32_t MAX_TEXT_WORD_OCCURRENCES = 65535;

class TTextWordList {
 public:
  int32_t GetLocaleID() const { return FWords.GetLocaleID(); }
  void SetLocaleID(int32_t Value) { FWords.SetLocaleID(Value); }

  int32_t Count() const { return FWords.Count(); }
  const std::string& Strings(int32_t Index) const { return FWords.Strings(Index); }
  // The word's occurrence count, or the offset of its first occurrence.
  int32_t Numbers(int32_t Index) const;
  void Clear();
  void Delete(int32_t Index);

  // Adds Word with Offset as its first occurrence. A word equal to one in the list (case
  // ignored) is not added again: with Occurrences its count goes up by one (to at most
  // 65,535), else the first occurrence's offset stays.
  void AddWord(std::string_view Word, int32_t Offset, bool Occurrences);

  // As TLocaleStringList's searches.
  bool Find(std::string_view S, int32_t& Index) const { return FWords.Find(S, Index); }
  bool FindPartial(std::string_view S, int32_t& Index, uint16_t PartialLength) const {
    return FWords.FindPartial(S, Index, PartialLength);
  }

 private:
  TLocaleStringList FWords;
  std::vector<int32_t> FNumbers;
};

}  // namespace zeltim
