// Full-text keys of whole records: the word keys of every text-indexed field of a record,
// added on append, replaced on change, removed on delete, and rebuilt or checked by table
// maintenance. A table without text-indexed fields has nothing to do here.
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_text_word_keys.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

bool IsMemoField(const TFieldDefinition& Field) {
  return Field.DataType == dtBlob && Field.SubType == stMemo;
}

// The text of a string field, empty when it is NULL.
TTextKeyValue StringValue(const TTextKeyValue& Field, const uint8_t* RecordBuffer,
                          const TFieldDefinition& Definition) {
  TTextKeyValue value = Field;
  if (RecordBuffer != nullptr && FieldHasValue(RecordBuffer, Definition)) {
    value.Data = FieldValue(RecordBuffer, Definition);
    value.Size = static_cast<int32_t>(
        strnlen(reinterpret_cast<const char*>(value.Data), Definition.DataSize));
  }
  return value;
}

TTextKeyValue WithBytes(const TTextKeyValue& Field, const uint8_t* Data, int32_t Size) {
  TTextKeyValue value = Field;
  value.Data = Data;
  value.Size = Size;
  return value;
}

// Gives an open value back, also when reading it failed.
class TReadBlobGuard {
 public:
  TReadBlobGuard(TBlobValues& Blobs, uint16_t FieldNum, uint8_t* RecordBuffer)
      : FBlobs(Blobs), FFieldNum(FieldNum), FRecordBuffer(RecordBuffer) {}
  ~TReadBlobGuard() {
    try {
      FBlobs.FreeBlob(FFieldNum, FRecordBuffer, true, true);
    } catch (...) {
      // The value was only read; the read's own failure is the one to report.
    }
  }
  TReadBlobGuard(const TReadBlobGuard&) = delete;
  TReadBlobGuard& operator=(const TReadBlobGuard&) = delete;

 private:
  TBlobValues& FBlobs;
  uint16_t FFieldNum;
  uint8_t* FRecordBuffer;
};

// Calls Action for each text-indexed field of the open table: the field's definition and the
// number and name its keys go under. A template, not a function object, since every record
// change of every table asks, most of them of a table without a text index.
template <typename TAction>
void ForEachTextIndexField(TDataCursor& Cursor, TAction&& Action) {
  TDataTable* table = Cursor.DataTable();
  if (!Cursor.IsOpen() || table == nullptr) return;
  const TIndexDefinition* text = table->GetIndexDefinition(TEXT_INDEX_POS);
  if (text == nullptr) return;
  for (uint16_t fieldNum : text->KeyFields) {
    if (fieldNum == 0) break;
    const TFieldDefinition* field = table->GetFieldDefinitionByNumber(fieldNum);
    if (field == nullptr || (field->DataType != dtString && !IsMemoField(*field))) continue;
    TTextKeyValue value;
    // While the structure is altered the keys are built for the new table, where the field
    // stands at its new position.
    value.FieldNum = Cursor.AlteringStructure() ? field->FieldPos : fieldNum;
    value.FieldName = field->FieldName;
    if (!Action(*field, value)) return;
  }
}

// The changed value a record's memo field holds open to be written with it; nullptr when the
// field holds none (an unchanged value, or a copy, which is never written). Only the value
// whose handle the record holds counts: values open on other records are theirs.
TBlobBuffer* WrittenValue(TDataCursor& Cursor, const TFieldDefinition& Field,
                          const uint8_t* RecordBuffer) {
  TBlobBuffer* value = TBlobValues(Cursor).OpenValueIn(RecordBuffer, Field);
  if (value == nullptr || !value->IsDirty() || value->OpenMode() == BLOB_OPEN_COPY) return nullptr;
  return value;
}

// The whole stored value of a memo field of a record read from disk, opened read-only on a
// copy of the record and given back.
std::vector<uint8_t> ReadMemoValue(TDataCursor& Cursor, const TFieldDefinition& Field,
                                   const uint8_t* RecordBuffer) {
  std::vector<uint8_t> contents;
  if (!FieldHasValue(RecordBuffer, Field)) return contents;
  std::vector<uint8_t> record(RecordBuffer, RecordBuffer + Cursor.PhysicalRecordSize());
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(Field.FieldNum, record.data(), BLOB_OPEN_READ, true, true, size);
  TReadBlobGuard guard(blobs, Field.FieldNum, record.data());
  contents.resize(static_cast<size_t>(size > 0 ? size : 0));
  int32_t actual = 0;
  if (size > 0) {
    blobs.GetBlob(Field.FieldNum, record.data(), 0, contents.data(), size, actual, true);
  }
  contents.resize(static_cast<size_t>(actual));
  return contents;
}

}  // namespace

void TDataCursor::AddTextIndexKeys(const uint8_t* RecordBuffer) {
  const int32_t recordID = GetRecordID(RecordBuffer);
  const int32_t recordNumber = GetRecordNo(RecordBuffer);
  ForEachTextIndexField(*this, [&](const TFieldDefinition& Field, const TTextKeyValue& Key) {
    if (IsMemoField(Field)) {
      TBlobBuffer* value = WrittenValue(*this, Field, RecordBuffer);
      if (value != nullptr && FieldHasValue(RecordBuffer, Field)) {
        InsertTextValueKeys(*this, WithBytes(Key, value->Buffer(), value->Size()), recordID,
                            recordNumber);
      }
    } else {
      InsertTextValueKeys(*this, StringValue(Key, RecordBuffer, Field), recordID, recordNumber);
    }
    return true;
  });
}

bool TDataCursor::UpdateTextIndexKeys(const uint8_t* NewRecordBuffer,
                                      const uint8_t* OldRecordBuffer) {
  const int32_t newID = GetRecordID(NewRecordBuffer);
  const int32_t oldID = GetRecordID(OldRecordBuffer);
  const int32_t recordNumber = GetRecordNo(NewRecordBuffer);
  bool changed = false;
  ForEachTextIndexField(*this, [&](const TFieldDefinition& Field, const TTextKeyValue& Key) {
    if (IsMemoField(Field)) {
      TBlobBuffer* value = WrittenValue(*this, Field, NewRecordBuffer);
      const bool hadValue = FieldHasValue(OldRecordBuffer, Field);
      const bool hasValue = FieldHasValue(NewRecordBuffer, Field);
      if (value == nullptr && newID == oldID && hadValue == hasValue) return true;
      // The keys the record has are those of its stored value: the one a changed value was
      // opened with may be another (a value loaded from a stream starts empty), and keys
      // replaced from it would stay behind or come twice. A NULL memo has no words, whatever
      // its chain still holds.
      const std::vector<uint8_t> memo = ReadMemoValue(*this, Field, OldRecordBuffer);
      const TTextKeyValue stored = WithBytes(Key, memo.data(), static_cast<int32_t>(memo.size()));
      // The value stored with the record: the changed one, or the chain kept (an unchanged
      // memo of a record with a new identifier moves its keys to it).
      std::vector<uint8_t> kept;
      if (hasValue && value == nullptr) kept = ReadMemoValue(*this, Field, NewRecordBuffer);
      TTextKeyValue next = WithBytes(Key, kept.data(), static_cast<int32_t>(kept.size()));
      if (hasValue && value != nullptr) next = WithBytes(Key, value->Buffer(), value->Size());
      changed |= ReplaceTextValueKeys(*this, stored, oldID, next, newID, recordNumber);
    } else if (FieldHasValue(NewRecordBuffer, Field) || FieldHasValue(OldRecordBuffer, Field)) {
      changed |=
          ReplaceTextValueKeys(*this, StringValue(Key, OldRecordBuffer, Field), oldID,
                               StringValue(Key, NewRecordBuffer, Field), newID, recordNumber);
    }
    return true;
  });
  return changed;
}

void TDataCursor::DeleteTextIndexKeys(const uint8_t* RecordBuffer) {
  const int32_t recordID = GetRecordID(RecordBuffer);
  ForEachTextIndexField(*this, [&](const TFieldDefinition& Field, const TTextKeyValue& Key) {
    if (IsMemoField(Field)) {
      // Deleting a record empties its values first, which leaves their old contents saved.
      if (TBlobBuffer* value = WrittenValue(*this, Field, RecordBuffer)) {
        RemoveTextValueKeys(*this, WithBytes(Key, value->OldBuffer(), value->OldSize()), recordID);
      }
    } else {
      RemoveTextValueKeys(*this, StringValue(Key, RecordBuffer, Field), recordID);
    }
    return true;
  });
}

void TDataCursor::BuildTextIndexKeys(const uint8_t* RecordBuffer) {
  const int32_t recordID = GetRecordID(RecordBuffer);
  const int32_t recordNumber = GetRecordNo(RecordBuffer);
  ForEachTextIndexField(*this, [&](const TFieldDefinition& Field, const TTextKeyValue& Key) {
    if (IsMemoField(Field)) {
      const std::vector<uint8_t> memo = ReadMemoValue(*this, Field, RecordBuffer);
      InsertTextValueKeys(*this, WithBytes(Key, memo.data(), static_cast<int32_t>(memo.size())),
                          recordID, recordNumber);
    } else {
      InsertTextValueKeys(*this, StringValue(Key, RecordBuffer, Field), recordID, recordNumber);
    }
    return true;
  });
}

bool TDataCursor::VerifyTextIndexKeys(const uint8_t* RecordBuffer) {
  const int32_t recordID = GetRecordID(RecordBuffer);
  const int32_t recordNumber = GetRecordNo(RecordBuffer);
  bool verified = true;
  ForEachTextIndexField(*this, [&](const TFieldDefinition& Field, const TTextKeyValue& Key) {
    if (IsMemoField(Field)) {
      const std::vector<uint8_t> memo = ReadMemoValue(*this, Field, RecordBuffer);
      verified =
          CheckTextValueKeys(*this, WithBytes(Key, memo.data(), static_cast<int32_t>(memo.size())),
                             recordID, recordNumber);
    } else {
      verified =
          CheckTextValueKeys(*this, StringValue(Key, RecordBuffer, Field), recordID, recordNumber);
    }
    return verified;
  });
  return verified;
}

}  // namespace zeltim
