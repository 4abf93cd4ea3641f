// The record header of a cursor's record buffers and the field values in them: reading and
// writing one field, visible or physical, with the string rules (cut, trailing blanks, letter
// case, empty as NULL), the Boolean form and the BLOB reference's flag.
#include <algorithm>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {
// A BLOB field's reference: the first block number, or a negative open-value handle.
constexpr uint16_t BLOB_REFERENCE_SIZE = 4;
constexpr char BLANK = ' ';
}  // namespace

// ---- Header ----

uint8_t TDataCursor::GetRecordStatus(const uint8_t* RecordBuffer) {
  // The zeltim:: qualifier picks the free function of the same name. Without it the call would
  // find this member again and recurse without end; the same holds for the record ID and hash
  // readers below.
  return zeltim::GetRecordStatus(RecordBuffer);
}
void TDataCursor::PutRecordStatus(uint8_t RecordStatus, uint8_t* RecordBuffer) {
  SetRecordStatus(RecordBuffer, RecordStatus);
}
int32_t TDataCursor::GetRecordNo(const uint8_t* RecordBuffer) {
  return GetOriginalNumber(RecordBuffer);
}
void TDataCursor::PutRecordNo(int32_t Value, uint8_t* RecordBuffer) {
  SetOriginalNumber(RecordBuffer, Value);
}
int32_t TDataCursor::GetRecordID(const uint8_t* RecordBuffer) {
  return zeltim::GetRecordID(RecordBuffer);
}
void TDataCursor::PutRecordID(int32_t Value, uint8_t* RecordBuffer) {
  zeltim::SetRecordID(RecordBuffer, Value);
}
TMD5Digest TDataCursor::GetRecordHash(const uint8_t* RecordBuffer) {
  return zeltim::GetRecordHash(RecordBuffer);
}
void TDataCursor::PutRecordHash(const TMD5Digest& Value, uint8_t* RecordBuffer) {
  SetRecordHash(RecordBuffer, Value);
}

// Zeroes header and fields alike over the cursor's own record size. That size includes the
// computed fields a mapping appended, so a buffer sized for the table's stored record alone would
// be overrun.
void TDataCursor::ClearRecord(uint8_t* RecordBuffer) {
  std::fill_n(RecordBuffer, FRecordSize, uint8_t{0});
}

// ---- Fields ----

TFieldDefinition& TDataCursor::ValueFieldDefinition(uint16_t FieldNum, bool Physical) {
  TFieldDefinition* field = nullptr;
  // The pseudo-fields are looked up by number among the table's definitions even for a visible
  // request, because GetFieldDefinition normally treats the number as a position in the visible
  // list.
  if (FieldNum == RECORD_ID_FIELD_NUM || FieldNum == RECORD_HASH_FIELD_NUM) {
    field = GetPhysicalFieldDefinitionByNumber(FieldNum);
  } else {
    field = Physical ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  }
  // A physical lookup also ends here when the cursor is closed, since those lookups then return
  // null.
  if (field == nullptr) RaiseCursorError(ZELTIM_OUTOFRANGE, std::to_string(FieldNum));
  return *field;
}

void TDataCursor::GetField(uint16_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer,
                           bool& IsBlank) {
  GetFieldValue(ValueFieldDefinition(FieldNum, false), RecordBuffer, FieldBuffer, IsBlank);
}

void TDataCursor::GetPhysicalField(uint16_t FieldNum, const uint8_t* RecordBuffer,
                                   void* FieldBuffer, bool& IsBlank) {
  GetFieldValue(ValueFieldDefinition(FieldNum, true), RecordBuffer, FieldBuffer, IsBlank);
}

void TDataCursor::PutField(uint16_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                           bool WriteToExpressions, bool BlobEmpty) {
  PutFieldValue(ValueFieldDefinition(FieldNum, false), RecordBuffer, BlobEmpty, WriteToExpressions,
                FieldBuffer);
}

void TDataCursor::PutPhysicalField(uint16_t FieldNum, uint8_t* RecordBuffer,
                                   const void* FieldBuffer, bool BlobEmpty) {
  PutFieldValue(ValueFieldDefinition(FieldNum, true), RecordBuffer, BlobEmpty, false, FieldBuffer);
}

// With a null Target only IsBlank is set. Otherwise Target needs room for the field's DataSize, or
// for the four reference bytes of a BLOB.
void TDataCursor::GetFieldValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer,
                                void* Target, bool& IsBlank) const {
  // A pseudo-field has no flag byte and always a value.
  IsBlank = !FieldHasValue(RecordBuffer, Field);
  if (Target == nullptr) return;
  // The value bytes whatever the flag says: a NULL field's bytes are zeros.
  const uint16_t size =
      Field.DataType == dtBlob && !IsPseudoField(Field) ? BLOB_REFERENCE_SIZE : Field.DataSize;
  std::memcpy(Target, FieldValue(RecordBuffer, Field), size);
}

void TDataCursor::PutFieldValue(const TFieldDefinition& Field, uint8_t* RecordBuffer,
                                bool BlobEmpty, bool WriteToExpressions, const void* Source) {
  // Such writes are dropped without an error. CalculateExpressionFields passes WriteToExpressions
  // as true to get its results past this check.
  if (IsPseudoField(Field) || (Field.ExpressionField && !WriteToExpressions)) return;
  uint8_t* value = FieldValue(RecordBuffer, Field);
  const auto* source = static_cast<const uint8_t*>(Source);
  if (Field.DataType == dtBlob) {
    if (source != nullptr) {
      std::memcpy(value, source, BLOB_REFERENCE_SIZE);
      // A negative reference is an open value, whose emptiness the caller knows; a block
      // number keeps the flag it had.
      if (GetNativeValue<int32_t>(value) < 0) SetFieldHasValue(RecordBuffer, Field, !BlobEmpty);
    } else {
      // Only the flag changes; the reference bytes stay in the buffer.
      SetFieldHasValue(RecordBuffer, Field, false);
    }
  } else if (source == nullptr) {
    std::fill_n(value, Field.DataSize, uint8_t{0});
    SetFieldHasValue(RecordBuffer, Field, false);
  } else if (Field.DataType == dtString) {
    // Clearing the whole field first leaves nothing of a longer old value behind and supplies the
    // terminating zero.
    std::fill_n(value, Field.DataSize, uint8_t{0});
    // One byte is kept for the terminator: a DataSize of 11 leaves room for 10 characters. A size
    // of 0 gives 0 instead of wrapping around.
    const size_t room = Field.DataSize > 0 ? Field.DataSize - 1u : 0u;
    size_t length = strnlen(static_cast<const char*>(Source), room);
    // Blanks are trimmed after the cut: with room for 5, "abcd  xy" is cut to "abcd " and stored
    // as "abcd". A fixed-length field keeps its blanks.
    if (Field.SubType != stFixedChar) {
      while (length > 0 && source[length - 1] == BLANK) --length;
    }
    std::memcpy(value, source, length);
    auto* text = reinterpret_cast<char*>(value);
    // The case is changed in place in the record, so it relies on the terminator left by the fill
    // above.
    if (Field.CharCase == fcLowerCase) LowerLocaleText(FLocaleID, text);
    if (Field.CharCase == fcUpperCase) UpperLocaleText(FLocaleID, text);
    // A text of blanks alone trims to length 0 and becomes NULL, while in a fixed-length field it
    // still counts as a value.
    SetFieldHasValue(RecordBuffer, Field, length > 0);
  } else {
    std::memcpy(value, source, Field.DataSize);
    if (Field.DataType == dtBoolean) {
      PutNativeValue<uint16_t>(value, NormalizeBoolean(GetNativeValue<uint16_t>(value)));
    }
    SetFieldHasValue(RecordBuffer, Field, true);
  }
  // Setting a field to NULL recomputes too. The results come back through this method, and the
  // test on ExpressionField keeps them from starting another round.
  if (!Field.ExpressionField) CalculateExpressionFields(RecordBuffer);
}

}  // namespace zeltim
