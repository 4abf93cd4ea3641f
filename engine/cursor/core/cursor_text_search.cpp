// Full-text search of one record's value, for TEXTSEARCH and TEXTOCCURS in expressions: the
// search text and the value split into words with the table's parameters, and the cursor's
// answers as the data source of its filters' field nodes.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/cursor/core/cursor_text_word_keys.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/word_list.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/tables/data_table.h"
#include "platform/win/locale_compare.h"

namespace zeltim {

namespace {

// Whether Word begins with Prefix, case ignored under the locale as the word lists compare;
// every word begins with the empty prefix.
bool BeginsWith(int32_t LocaleID, const std::string& Word, const std::string& Prefix) {
  if (Prefix.empty()) return true;
  int result =
      zplat::CompareLocaleText(LocaleID, Word.c_str(), Prefix.c_str(), Prefix.size(), true);
  if (result == -2)
    result = zplat::CompareLocaleText(0, Word.c_str(), Prefix.c_str(), Prefix.size(), true);
  return result == 0;
}

bool IsPrefixWord(const std::string& Word) { return !Word.empty() && Word.back() == '*'; }

// The search text split as a search (a trailing '*' kept), and the value, after the host's
// text filter, split with first offsets or with occurrence counts.
void SplitSearchAndValue(TDataCursor& Cursor, const std::string& FieldName,
                         const char* SearchWordBuffer, int32_t SearchWordBufferSize,
                         const uint8_t* ValueWordBuffer, int32_t ValueWordBufferSize,
                         bool Occurrences, TTextWordList& SearchWords, TTextWordList& ValueWords) {
  const std::string& table = Cursor.TableName();
  Cursor.BuildTextWordList(table, FieldName, true, false, SearchWords, SearchWordBufferSize,
                           reinterpret_cast<const uint8_t*>(SearchWordBuffer));
  const size_t valueSize = ValueWordBuffer != nullptr && ValueWordBufferSize > 0
                               ? static_cast<size_t>(ValueWordBufferSize)
                               : 0;
  const std::string value = GetDataEngine()->TextIndexFilter(
      table, FieldName,
      std::string_view(reinterpret_cast<const char*>(ValueWordBuffer), valueSize));
  Cursor.BuildTextWordList(table, FieldName, false, Occurrences, ValueWords,
                           static_cast<int32_t>(value.size()),
                           reinterpret_cast<const uint8_t*>(value.data()));
}

}  // namespace

std::vector<std::string> TDataCursor::TextSearchWords(const std::string& FieldName,
                                                      const char* SearchWordBuffer,
                                                      int32_t SearchWordBufferSize) {
  TTextWordList words;
  BuildTextWordList(TableName(), FieldName, true, false, words, SearchWordBufferSize,
                    reinterpret_cast<const uint8_t*>(SearchWordBuffer));
  std::vector<std::string> result;
  int32_t position = 0;
  for (int32_t i = 0; i < words.Count(); ++i) {
    if (!FTextStopWords.Find(words.Strings(i), position)) result.push_back(words.Strings(i));
  }
  return result;
}

void TDataCursor::TextSearchKeyBounds(uint16_t FieldNum, const std::string& SearchWord,
                                      uint8_t* BeginKey, uint8_t* EndKey) const {
  const bool prefix = IsPrefixWord(SearchWord);
  const std::string_view word(SearchWord.data(), SearchWord.size() - (prefix ? 1 : 0));
  BuildTextIndexKey(FieldNum, word, 0, FDataTable->LocaleID(), BeginKey);
  // A prefix leaves the rest of the word free, lowest to highest in collation order; the
  // record ID is free in either case.
  const int32_t free = prefix ? TEXT_KEY_WORD_AT + static_cast<int32_t>(std::min<size_t>(
                                                       word.size(), TEXT_KEY_WORD_SIZE))
                              : TEXT_KEY_RECORD_ID_AT;
  std::memcpy(EndKey, BeginKey, TEXT_INDEX_KEY_SIZE);
  for (int32_t i = free; i < TEXT_INDEX_KEY_SIZE; ++i) {
    const bool inWord = i < TEXT_KEY_RECORD_ID_AT;
    BeginKey[i] = inWord ? LowestCollationChar() : 0;
    EndKey[i] = inWord ? HighestCollationChar() : 0xFF;
  }
}

bool TDataCursor::TextSearch(uint16_t FieldNum, const std::string& FieldName,
                             const char* SearchWordBuffer, int32_t SearchWordBufferSize,
                             const uint8_t* ValueWordBuffer, int32_t ValueWordBufferSize) {
  // The value's words as the full-text index holds them for a record (no stop words), each
  // search word matched through the bounds the index search reads: one filter selects the
  // same records whichever way it is answered. A search text of stop words alone finds
  // nothing, as in the index.
  const std::vector<std::string> searchWords =
      TextSearchWords(FieldName, SearchWordBuffer, SearchWordBufferSize);
  if (searchWords.empty()) return false;
  const TTextKeyValue value{FieldNum, FieldName, ValueWordBuffer,
                            ValueWordBuffer != nullptr ? ValueWordBufferSize : 0};
  const std::vector<TTextWordKey> valueKeys = TextValueWordKeys(*this, value, 0, false);
  TCursorKeyPath path;
  path.FIndexPos = TEXT_INDEX_POS;
  path.FLocaleID = FDataTable->LocaleID();
  path.FKeySize = TEXT_INDEX_KEY_SIZE;
  TTextWordKey begin{}, end{};
  for (const std::string& word : searchWords) {
    TextSearchKeyBounds(FieldNum, word, begin.data(), end.data());
    const bool found =
        std::any_of(valueKeys.begin(), valueKeys.end(), [&](const TTextWordKey& Key) {
          return CompareKeys(path, begin.data(), Key.data(), TEXT_INDEX_KEY_SIZE) <= 0 &&
                 CompareKeys(path, Key.data(), end.data(), TEXT_INDEX_KEY_SIZE) <= 0;
        });
    if (!found) return false;
  }
  return true;
}

int32_t TDataCursor::TextOccurs(uint16_t FieldNum, const std::string& FieldName,
                                const char* SearchWordBuffer, int32_t SearchWordBufferSize,
                                const uint8_t* ValueWordBuffer, int32_t ValueWordBufferSize) {
  static_cast<void>(FieldNum);
  TTextWordList searchWords, valueWords;
  SplitSearchAndValue(*this, FieldName, SearchWordBuffer, SearchWordBufferSize, ValueWordBuffer,
                      ValueWordBufferSize, true, searchWords, valueWords);
  const int32_t locale = FTextStopWords.GetLocaleID();
  int64_t total = 0;
  int32_t position = 0;
  for (int32_t i = 0; i < searchWords.Count(); ++i) {
    const std::string& word = searchWords.Strings(i);
    if (IsPrefixWord(word)) {
      // Every value word with the prefix counts, wherever a search of the sorted list would
      // land inside their run.
      const std::string prefix = word.substr(0, word.size() - 1);
      for (int32_t v = 0; v < valueWords.Count(); ++v) {
        if (BeginsWith(locale, valueWords.Strings(v), prefix)) total += valueWords.Numbers(v);
      }
    } else if (!FTextStopWords.Find(word, position) && valueWords.Find(word, position)) {
      total += valueWords.Numbers(position);
    }
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

std::string TDataCursor::DataSourceTableName() const { return FTableName; }

bool TDataCursor::DataSourceTextSearch(uint16_t FieldNumber, const std::string& FieldName,
                                       std::string_view SearchWords, std::string_view Value) {
  // Word lists come from the open table; a closed cursor has none to match by.
  if (!FIsOpen) return false;
  return TextSearch(
      FieldNumber, FieldName, SearchWords.data(), static_cast<int32_t>(SearchWords.size()),
      reinterpret_cast<const uint8_t*>(Value.data()), static_cast<int32_t>(Value.size()));
}

int32_t TDataCursor::DataSourceTextOccurs(uint16_t FieldNumber, const std::string& FieldName,
                                          std::string_view SearchWords, std::string_view Value) {
  if (!FIsOpen) return 0;
  return TextOccurs(
      FieldNumber, FieldName, SearchWords.data(), static_cast<int32_t>(SearchWords.size()),
      reinterpret_cast<const uint8_t*>(Value.data()), static_cast<int32_t>(Value.size()));
}

int32_t TDataCursor::DataSourceLastAutoIncID() { return LastAutoIncID(); }

}  // namespace zeltim
