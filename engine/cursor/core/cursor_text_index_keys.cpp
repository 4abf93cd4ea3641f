// Full-text keys of whole records: the word keys of every text-indexed field of a record,
// added on append, replaced on change, removed on delete, and rebuilt or checked by table
// maintenance. A table without text-indexed fields has nothing to do here.
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

// Placeholders until word splitting lands: a table with text-indexed fields gets no word
// keys yet.
void TDataCursor::AddTextIndexKeys(const uint8_t* /*RecordBuffer*/) {}

bool TDataCursor::UpdateTextIndexKeys(const uint8_t* /*NewRecordBuffer*/,
                                      const uint8_t* /*OldRecordBuffer*/) {
  return false;
}

void TDataCursor::DeleteTextIndexKeys(const uint8_t* /*RecordBuffer*/) {}

void TDataCursor::BuildTextIndexKeys(const uint8_t* /*RecordBuffer*/) {}

bool TDataCursor::VerifyTextIndexKeys(const uint8_t* /*RecordBuffer*/) { return true; }

}  // namespace zeltim
