#include "engine/sql/join/source_fields.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

bool ReadSourceField(void* /*ClientData*/, const void* /*RecordData*/, TExpToken* FieldToken) {
  TSourceTable* table = TSourceTable::Of(FieldToken);
  const uint8_t* buffer = table != nullptr ? table->CurRecordBuffer() : nullptr;
  if (buffer == nullptr || !table->CursorOpen()) {
    FieldToken->SetIsNull(true);
    return true;
  }
  // The cursor's own reader knows the table's layout and BLOB values; it keeps the token's
  // data source, which names the source table.
  return TDataCursor::EvaluateFieldToken(table->DataCursor(), buffer, FieldToken);
}

bool ReadFilterSourceField(void* ClientData, const void* RecordData, TExpToken* FieldToken) {
  return ReadSourceField(ClientData, RecordData, FieldToken);
}

}  // namespace zeltim
