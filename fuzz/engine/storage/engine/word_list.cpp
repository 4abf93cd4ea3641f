// Feeds arbitrary texts to the splitting of texts into full-text words, with the default or
// arbitrary character sets: every word must be 1 to 61 characters the sets keep, no two words
// may be equal ignoring case, and each word's number must be its first offset in the text or
// a count from 1 to 65,535 that the text's length can hold. Input: a settings byte (bit 0
// occurrence counts, bit 1 a search text keeping '*', bit 2 the sets taken from the next 64
// bytes, space characters first), then the text.
#include "engine/storage/engine/word_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::Require;

constexpr size_t SET_BYTES = 32;

TCharSet SetOf(const uint8_t* Bytes) {
  TCharSet set;
  for (size_t c = 0; c < 256; ++c) set.set(c, (Bytes[c / 8] >> (c % 8) & 1) != 0);
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  zeltim::fuzz::PrepareEngine();
  const bool occurrences = (Data[0] & 1) != 0;
  const bool partialWords = (Data[0] & 2) != 0;
  TCharSet space = TDataEngine::GetDefaultTextIndexSpaceChars();
  TCharSet include = TDataEngine::GetDefaultTextIndexIncludeChars();
  size_t start = 1;
  if ((Data[0] & 4) != 0) {
    if (Size < 1 + 2 * SET_BYTES) return 0;
    space = SetOf(Data + 1);
    include = SetOf(Data + 1 + SET_BYTES);
    start += 2 * SET_BYTES;
  }
  const uint8_t* text = Data + start;
  const auto length = static_cast<int32_t>(Size - start);

  TTextWordList words;
  GetDataEngine()->BuildWordList("T", "F", text, length, words, space, include, occurrences,
                                 partialWords);
  int64_t counted = 0;
  for (int32_t i = 0; i < words.Count(); ++i) {
    const std::string& word = words.Strings(i);
    Require(!word.empty() && word.size() <= MAX_TEXT_WORD_LENGTH, "a word of 1 to 61 characters");
    for (const char ch : word) {
      const auto c = static_cast<uint8_t>(ch);
      const bool star = partialWords && c == '*';
      Require(star || (include.test(c) && !space.test(c)), "a word holds only kept characters");
    }
    int32_t found = -1;
    Require(words.Find(word, found) && found == i, "each word once, where the search finds it");
    const int32_t number = words.Numbers(i);
    if (occurrences) {
      Require(number >= 1 && number <= MAX_TEXT_WORD_OCCURRENCES, "a count from 1 to 65,535");
      counted += number;
    } else {
      Require(number >= 0 && number < length && text[number] == static_cast<uint8_t>(word[0]),
              "the offset of the word's first character");
    }
  }
  Require(counted <= length, "no more occurrences than the text can hold");
  return 0;
}
