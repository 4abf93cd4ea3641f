// The full-text keys of one field value as the cursor's record routines need them: the value
// named by the field number its keys carry and the field name the host's filters are told,
// which differ while a table's structure is being altered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/index/index_definition.h"

namespace zeltim {

class TDataCursor;

using TTextWordKey = std::array<uint8_t, TEXT_INDEX_KEY_SIZE>;

struct TTextKeyValue {
  uint16_t FieldNum = 0;  // the number in the keys
  std::string FieldName;
  const uint8_t* Data = nullptr;
  int32_t Size = 0;
};

// The distinct keys of the value's words for the record with RecordID, in byte order; stop
// words only WithStopWords.
std::vector<TTextWordKey> TextValueWordKeys(TDataCursor& Cursor, const TTextKeyValue& Value,
                                            int32_t RecordID, bool WithStopWords);

// As the cursor's InsertTextWordKeys and its siblings, on the full-text slot under the
// caller's write lock.
void InsertTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID,
                         int32_t RecordNumber);
void RemoveTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID);
bool ReplaceTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& OldValue, int32_t OldRecordID,
                          const TTextKeyValue& NewValue, int32_t NewRecordID, int32_t RecordNumber);
bool CheckTextValueKeys(TDataCursor& Cursor, const TTextKeyValue& Value, int32_t RecordID,
                        int32_t RecordNumber);

}  // namespace zeltim
