// Full-text search of one record's value, for TEXTSEARCH and TEXTOCCURS in expressions: the
// search text and the value split into words with the table's parameters, and the hooks
// through which the expression evaluator reaches the cursor of a field node.
#include <mutex>
#include <string_view>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/word_list.h"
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

bool CursorTextSearch(void* DataSource, uint16_t FieldNumber, const std::string& FieldName,
                      std::string_view SearchWords, std::string_view Value) {
  return static_cast<TDataCursor*>(DataSource)
      ->TextSearch(
          FieldNumber, FieldName, SearchWords.data(), static_cast<int32_t>(SearchWords.size()),
          reinterpret_cast<const uint8_t*>(Value.data()), static_cast<int32_t>(Value.size()));
}

int32_t CursorTextOccurs(void* DataSource, uint16_t FieldNumber, const std::string& FieldName,
                         std::string_view SearchWords, std::string_view Value) {
  return static_cast<TDataCursor*>(DataSource)
      ->TextOccurs(
          FieldNumber, FieldName, SearchWords.data(), static_cast<int32_t>(SearchWords.size()),
          reinterpret_cast<const uint8_t*>(Value.data()), static_cast<int32_t>(Value.size()));
}

}  // namespace

bool TDataCursor::TextSearch(uint16_t FieldNum, const std::string& FieldName,
                             const char* SearchWordBuffer, int32_t SearchWordBufferSize,
                             const uint8_t* ValueWordBuffer, int32_t ValueWordBufferSize) {
  static_cast<void>(FieldNum);
  TTextWordList searchWords, valueWords;
  SplitSearchAndValue(*this, FieldName, SearchWordBuffer, SearchWordBufferSize, ValueWordBuffer,
                      ValueWordBufferSize, false, searchWords, valueWords);
  const int32_t locale = FTextStopWords.GetLocaleID();
  int32_t position = 0;
  // The full-text index holds no stop words, so a search through it finds nothing for a text
  // of stop words alone and never matches a prefix against one; a single record answers alike.
  bool anyWord = false;
  for (int32_t i = 0; i < searchWords.Count(); ++i) {
    const std::string& word = searchWords.Strings(i);
    if (IsPrefixWord(word)) {
      anyWord = true;
      const std::string prefix = word.substr(0, word.size() - 1);
      bool found = false;
      for (int32_t v = 0; v < valueWords.Count() && !found; ++v) {
        const std::string& candidate = valueWords.Strings(v);
        found = BeginsWith(locale, candidate, prefix) && !FTextStopWords.Find(candidate, position);
      }
      if (!found) return false;
    } else if (!FTextStopWords.Find(word, position)) {
      anyWord = true;
      if (!valueWords.Find(word, position)) return false;
    }
  }
  return anyWord;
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

void TDataCursor::InstallTextSearchHooks() {
  // Hooks a higher layer installed first stay; they reach the cursors themselves.
  static std::once_flag installed;
  std::call_once(installed, [] {
    TEvaluationHooks hooks = EvaluationHooks();
    if (hooks.TextSearch == nullptr) hooks.TextSearch = CursorTextSearch;
    if (hooks.TextOccurs == nullptr) hooks.TextOccurs = CursorTextOccurs;
    SetEvaluationHooks(hooks);
  });
}

}  // namespace zeltim
