// The automatic values of a new record: AUTOINC fields and the RecordID, taken from the
// table's counters before the record is stored and carried back into them afterwards.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr int32_t MAX_COUNTER = std::numeric_limits<int32_t>::max();

// The value after Last: the counters start again at 1 after the largest one.
int32_t NextCounterValue(int32_t Last) { return Last == MAX_COUNTER ? 1 : Last + 1; }

// The counter after a record with Value was stored: it never moves back, except from the
// largest value, after which the counting started again.
int32_t RaisedCounter(int32_t Last, int32_t Value) {
  return Last == MAX_COUNTER ? Value : std::max(Last, Value);
}

}  // namespace

void TDataCursor::SetAutoIncFields(uint8_t* RecordBuffer, bool Increment) {
  if (!FIsOpen) return;
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->DataType != dtInteger || field->SubType != stAutoInc) continue;
    const bool hasValue = FieldHasValue(RecordBuffer, *field);
    if (!Increment) {
      if (hasValue) continue;
      uint8_t value[sizeof(int32_t)];
      PutNativeValue<int32_t>(value, NextCounterValue(LastAutoIncID()));
      PutFieldValue(*field, RecordBuffer, false, false, value);
    } else if (hasValue) {
      const int32_t value = GetNativeValue<int32_t>(FieldValue(RecordBuffer, *field));
      SetLastAutoIncID(RaisedCounter(LastAutoIncID(), value));
      // The session names the value the record received, which differs from the counter
      // for an explicit value below it.
      DataSession()->SetSessionLastAutoInc(value);
    }
  }
}

void TDataCursor::SetRecordID(uint8_t* RecordBuffer, bool Increment) {
  if (!FIsOpen) return;
  if (!Increment) {
    if (!FSuppressRecordIDs) PutRecordID(NextCounterValue(LastRecordID()), RecordBuffer);
  } else {
    SetLastRecordID(RaisedCounter(LastRecordID(), GetRecordID(RecordBuffer)));
  }
}

}  // namespace zeltim
