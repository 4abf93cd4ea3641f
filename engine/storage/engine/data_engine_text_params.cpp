// The engine's defaults for the full-text parameters a table is created with.
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/text/stop_words.h"

namespace zeltim {

namespace {

// Provides the default stop words and two character sets for full-text indexing, each set built by
// testing the byte codes 1 to 255. Code 0 is never a member.
constexpr int32_t LAST_BLANK_CHAR = 32;

}  // namespace

void TDataEngine::GetDefaultTextIndexParams(TLocaleStringList& StopWordsList,
                                            TCharSet& TextSpaceChars,
                                            TCharSet& TextIncludeChars) const {
  // Words are added to whatever the list already holds, while both sets are replaced.
  for (const std::string& word : DefaultStopWords()) StopWordsList.Add(word);
  TextSpaceChars = GetDefaultTextIndexSpaceChars();
  TextIncludeChars = GetDefaultTextIndexIncludeChars();
}

TCharSet TDataEngine::GetDefaultTextIndexSpaceChars() {
  TCharSet set;
  for (int32_t c = 1; c < 256; ++c) {
    // Codes 1 to 32, such as tab (9), count as spaces without asking IsTextBreakChar.
    if (c <= LAST_BLANK_CHAR || IsTextBreakChar(static_cast<char>(c))) set.set(c);
  }
  return set;
}

TCharSet TDataEngine::GetDefaultTextIndexIncludeChars() {
  TCharSet set;
  for (int32_t c = 1; c < 256; ++c) {
    if (IsIdentChar(static_cast<char>(c))) set.set(c);
  }
  return set;
}

}  // namespace zeltim
