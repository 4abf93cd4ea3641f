/*
 * Splits a text into words and keeps them in a sorted list, where each word shares its position
 * with its number in a parallel vector. BuildWordList walks the bytes, offers each finished word
 * to the host's token filter and passes the accepted ones to AddWord, which inserts a new word or
 * deals with a repeated one. A change to the words must be made to the numbers at the same
 * position, or a lookup would return another word's number.
 */
#include "engine/storage/engine/word_list.h"

#include "engine/storage/engine/data_engine.h"

namespace zeltim {

int32_t TTextWordList::Numbers(int32_t Index) const {
  static_cast<void>(FWords.Strings(Index));  // raises for an index out of bounds
  return FNumbers[static_cast<size_t>(Index)];
}

void TTextWordList::Clear() {
  FWords.Clear();
  FNumbers.clear();
}

void TTextWordList::Delete(int32_t Index) {
  FWords.Delete(Index);
  FNumbers.erase(FNumbers.begin() + Index);
}

void TTextWordList::AddWord(std::string_view Word, int32_t Offset, bool Occurrences) {
  int32_t index = 0;
  if (FWords.Find(Word, index)) {
    int32_t& number = FNumbers[static_cast<size_t>(index)];
    if (Occurrences && number < MAX_TEXT_WORD_OCCURRENCES) ++number;
    return;
  }
  // Add returns the sorted position the word took, so inserting the number there shifts the later
  // numbers along with their words.
  index = FWords.Add(Word);
  FNumbers.insert(FNumbers.begin() + index, Occurrences ? 1 : Offset);
}

void TDataEngine::BuildWordList(const std::string& TableName, const std::string& FieldName,
                                const uint8_t* WordBuffer, int32_t WordBufferSize,
                                TTextWordList& WordList, const TCharSet& SpaceChars,
                                const TCharSet& IncludeChars, bool Occurrences, bool PartialWords) {
  WordList.Clear();
  std::string word;
  word.reserve(MAX_TEXT_WORD_LENGTH);
  int32_t wordStart = 0;
  const auto endWord = [&] {
    if (word.empty()) return;
    bool include = true;
    TextIndexTokenFilter(TableName, FieldName, word, include);
    if (include) WordList.AddWord(word, wordStart, Occurrences);
    word.clear();
  };
  for (int32_t i = 0; WordBuffer != nullptr && i < WordBufferSize; ++i) {
    const uint8_t c = WordBuffer[i];
    // A search text keeps its '*' so that a word ending in it stays a prefix.
    const bool star = PartialWords && c == '*';
    if (SpaceChars.test(c) && !star) {
      endWord();
      continue;
    }
    // A character in neither set is dropped without ending the word: if the apostrophe is in
    // neither, don't becomes the one word dont.
    if ((IncludeChars.test(c) || star) && word.size() < MAX_TEXT_WORD_LENGTH) {
      if (word.empty()) wordStart = i;
      word.push_back(static_cast<char>(c));
    }
  }
  // The last word may have no space character after it, so it is ended here.
  endWord();
}

std::string TDataEngine::TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                                         std::string_view Text) {
  if (!FTextIndexFilter) return std::string(Text);
  std::string text(Text);
  try {
    // The callback edits a copy, so a change left half done by a throw is discarded.
    FTextIndexFilter.Callback(FTextIndexFilter.ClientData, TableName, FieldName, text);
  } catch (...) {
    // A failing host filter must not stop a record change: the text is indexed as it is.
    return std::string(Text);
  }
  return text;
}

void TDataEngine::TextIndexTokenFilter(const std::string& TableName, const std::string& FieldName,
                                       const std::string& TextIndexToken, bool& Include) {
  Include = true;
  if (!FTextIndexTokenFilter) return;
  try {
    FTextIndexTokenFilter.Callback(FTextIndexTokenFilter.ClientData, TableName, FieldName,
                                   TextIndexToken, Include);
  } catch (...) {
    // A failing host filter must not stop a record change: the word is indexed.
    Include = true;
  }
}

}  // namespace zeltim
