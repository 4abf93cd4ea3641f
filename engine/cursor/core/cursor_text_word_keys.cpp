// The full-text keys of one field value: its text through the host's filter, split into
// words with the table's parameters, one key per distinct word that is not a stop word,
// inserted, removed, replaced or checked in the full-text slot.
#include "engine/cursor/core/cursor_text_word_keys.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/word_list.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// The B-tree of the open table's full-text slot, on a key path of its own so that the
// cursor's current index and position stay as they are.
class TTextKeyTree {
 public:
  explicit TTextKeyTree(TDataCursor& Cursor) {
    TDataTable& table = *Cursor.DataTable();
    FPath.FIndexPos = TEXT_INDEX_POS;
    FPath.FLocaleID = table.LocaleID();
    FPath.FIndexName = TEXT_INDEX_NAME;
    FPath.FKeySize = TEXT_INDEX_KEY_SIZE;
    FPath.FKeyUnique = false;
    FPath.FKeyCompressionType = KEY_COMPRESSION_BOTH;
    FPath.FNoKeyStatistics = true;
    if (const TIndexDefinition* text = table.GetIndexDefinition(TEXT_INDEX_POS)) {
      FPath.FKeyCompressionType = text->KeyCompressionType;
      FPath.FNoKeyStatistics = text->NoKeyStatistics;
    }
    FTree.emplace(FPath, table, &Cursor);
  }
  TIndexTree* operator->() { return &*FTree; }

 private:
  TCursorKeyPath FPath;
  std::optional<TIndexTree> FTree;
};

std::vector<TTextWordKey> KeysWithout(const std::vector<TTextWordKey>& Keys,
                                      const std::vector<TTextWordKey>& Others) {
  std::vector<TTextWordKey> result;
  std::set_difference(Keys.begin(), Keys.end(), Others.begin(), Others.end(),
                      std::back_inserter(result));
  return result;
}

// The field name the host's filters are told for a key field number.
TTextKeyValue ValueOfField(TDataCursor& Cursor, uint16_t FieldNum, const uint8_t* Value,
                           int32_t ValueSize) {
  const TFieldDefinition* field = Cursor.GetPhysicalFieldDefinitionByNumber(FieldNum);
  return {FieldNum, field != nullptr ? field->FieldName : std::string(), Value, ValueSize};
}

}  // namespace

std::vector<TTextWordKey> TextValueWordKeys(TDataCursor& Cursor, const TTextKeyValue& Value,
                                            int32_t RecordID, bool WithStopWords) {
  std::vector<TTextWordKey> keys;
  if (Value.Data == nullptr || Value.Size <= 0) return keys;
  const std::string text = GetDataEngine()->TextIndexFilter(
      Cursor.TableName(), Value.FieldName,
      std::string_view(reinterpret_cast<const char*>(Value.Data), static_cast<size_t>(Value.Size)));
  TTextWordList words;
  Cursor.BuildTextWordList(Cursor.TableName(), Value.FieldName, false, false, words,
                           static_cast<int32_t>(text.size()),
                           reinterpret_cast<const uint8_t*>(text.data()));
  const TLocaleStringList& stopWords = Cursor.TextStopWords();
  const int32_t locale = Cursor.DataTable()->LocaleID();
  keys.reserve(static_cast<size_t>(words.Count()));
  for (int32_t i = 0; i < words.Count(); ++i) {
    int32_t position = 0;
    if (!WithStopWords && stopWords.Find(words.Strings(i), position)) continue;
    TTextWordKey& key = keys.emplace_back();
    BuildTextIndexKey(Value.FieldNum, words.Strings(i), RecordID, locale, key.data());
  }
  // Words the list keeps apart may still upper-case alike; each key goes in once.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

void InsertTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID,
                         int32_t RecordNumber) {
  const std::vector<TTextWordKey> keys = TextValueWordKeys(Cursor, Value, RecordID, false);
  if (keys.empty()) return;
  TTextKeyTree tree(Cursor);
  for (const TTextWordKey& key : keys) tree->AddIndexKey(key.data(), RecordNumber);
}

void RemoveTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID) {
  // Stop words too: the record may have been indexed under other parameters.
  const std::vector<TTextWordKey> keys = TextValueWordKeys(Cursor, Value, RecordID, true);
  if (keys.empty()) return;
  TTextKeyTree tree(Cursor);
  for (const TTextWordKey& key : keys) {
    if (tree->SearchKey(key.data())) tree->DeleteIndexKey(key.data());
  }
}

bool ReplaceTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& OldValue, int32_t OldRecordID,
                          const TTextKeyValue& NewValue, int32_t NewRecordID,
                          int32_t RecordNumber) {
  std::vector<TTextWordKey> oldKeys = TextValueWordKeys(Cursor, OldValue, OldRecordID, false);
  std::vector<TTextWordKey> newKeys = TextValueWordKeys(Cursor, NewValue, NewRecordID, false);
  // A word in both values keeps its key; with a new record ID every key changes anyway.
  if (OldRecordID == NewRecordID) {
    std::vector<TTextWordKey> removed = KeysWithout(oldKeys, newKeys);
    newKeys = KeysWithout(newKeys, oldKeys);
    oldKeys = std::move(removed);
  }
  if (oldKeys.empty() && newKeys.empty()) return false;
  bool changed = false;
  TTextKeyTree tree(Cursor);
  for (const TTextWordKey& key : oldKeys) {
    // A key that is missing (the record was indexed under other stop words or another host
    // filter) is no reason to refuse the change.
    if (!tree->SearchKey(key.data())) continue;
    tree->DeleteIndexKey(key.data());
    changed = true;
  }
  for (const TTextWordKey& key : newKeys) {
    tree->AddIndexKey(key.data(), RecordNumber);
    changed = true;
  }
  return changed;
}

bool CheckTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID,
                        int32_t RecordNumber) {
  const std::vector<TTextWordKey> keys = TextValueWordKeys(Cursor, Value, RecordID, false);
  if (keys.empty()) return true;
  TTextKeyTree tree(Cursor);
  return std::all_of(keys.begin(), keys.end(), [&](const TTextWordKey& key) {
    return tree->VerifyKeyEntry(key.data(), RecordNumber);
  });
}

void TDataCursor::BuildTextWordList(const std::string& TableName, const std::string& FieldName,
                                    bool PartialWords, bool Occurrences, TTextWordList& WordList,
                                    int32_t WordBufferSize, const uint8_t* WordBuffer) {
  GetTextIndexParams();
  WordList.SetLocaleID(FTextStopWords.GetLocaleID());
  GetDataEngine()->BuildWordList(TableName, FieldName, WordBuffer, WordBufferSize, WordList,
                                 FTextSpaceChars, FTextIncludeChars, Occurrences, PartialWords);
}

void TDataCursor::InsertTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                                     int32_t RecordID, int32_t RecordNumber) {
  InsertTextValueKeys(*this, ValueOfField(*this, FieldNum, Value, ValueSize), RecordID,
                      RecordNumber);
}

void TDataCursor::RemoveTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                                     int32_t RecordID) {
  RemoveTextValueKeys(*this, ValueOfField(*this, FieldNum, Value, ValueSize), RecordID);
}

bool TDataCursor::ReplaceTextWordKeys(uint16_t FieldNum, const uint8_t* OldValue,
                                      int32_t OldValueSize, int32_t OldRecordID,
                                      const uint8_t* NewValue, int32_t NewValueSize,
                                      int32_t NewRecordID, int32_t RecordNumber) {
  return ReplaceTextValueKeys(*this, ValueOfField(*this, FieldNum, OldValue, OldValueSize),
                              OldRecordID, ValueOfField(*this, FieldNum, NewValue, NewValueSize),
                              NewRecordID, RecordNumber);
}

bool TDataCursor::CheckTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                                    int32_t RecordID, int32_t RecordNumber) {
  return CheckTextValueKeys(*this, ValueOfField(*this, FieldNum, Value, ValueSize), RecordID,
                            RecordNumber);
}

}  // namespace zeltim
