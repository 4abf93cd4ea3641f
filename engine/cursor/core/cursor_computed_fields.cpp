// The computed fields of a result-set mapping: recomputed after every write of another
// field, and the field callback through which their expressions load the values they read
// from the record buffer.
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Sets a flag for its own lifetime, so that every way out clears it again.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
};

// Closes a BLOB value the callback opened, also when reading it fails.
class TOpenBlobGuard {
 public:
  TOpenBlobGuard(TBlobValues& Blobs, uint16_t FieldNum, uint8_t* RecordBuffer)
      : FBlobs(Blobs), FFieldNum(FieldNum), FRecordBuffer(RecordBuffer) {}
  ~TOpenBlobGuard() {
    try {
      FBlobs.FreeBlob(FFieldNum, FRecordBuffer, true, true);
    } catch (...) {
      // The read's own failure is the one to report; the value was only read.
    }
  }
  TOpenBlobGuard(const TOpenBlobGuard&) = delete;
  TOpenBlobGuard& operator=(const TOpenBlobGuard&) = delete;

 private:
  TBlobValues& FBlobs;
  uint16_t FFieldNum;
  uint8_t* FRecordBuffer;
};

}  // namespace

void TDataCursor::CalculateExpressionFields(uint8_t* RecordBuffer) {
  if (!FHasExpressionFields || FCalculatingFields) return;
  for (uint16_t position = 1; position <= FFieldDefinitions.size(); ++position) {
    const TFieldDefinition& field = FFieldDefinitions[position - 1];
    if (!field.ExpressionField || field.ExpressionTokens == nullptr) continue;
    // The tree's root holds the result; a computed field itself is written only here.
    TExpToken& tokens = *field.ExpressionTokens;
    EvaluateExpression(tokens, RecordBuffer, this, &TDataCursor::EvaluateComputedFieldToken,
                       FLocaleID);
    PutField(position, RecordBuffer, tokens.IsNull() ? nullptr : tokens.Value(), true, false);
  }
}

bool TDataCursor::EvaluateComputedFieldToken(void* ClientData, const void* RecordData,
                                             TExpToken* FieldToken) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  if (cursor->FCalculatingFields) return true;
  TFlagGuard calculating(cursor->FCalculatingFields);
  const auto* record = static_cast<const uint8_t*>(RecordData);
  const TFieldDefinition& field = cursor->ValueFieldDefinition(FieldToken->FieldNumber(), false);
  bool isBlank = true;
  if (field.DataType == dtBlob) {
    const bool memo = field.SubType == stMemo;
    cursor->GetFieldValue(field, record, nullptr, isBlank);
    if (isBlank) {
      // An empty value; a memo is the empty text with its terminating zero.
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->Value()[0] = 0;
    } else {
      // The table's field at the same place in the buffer: a mapped field may carry another
      // number than the table's.
      uint16_t physical = 0;
      for (uint16_t position = 1; position <= cursor->FDataTable->FieldCount(); ++position) {
        const TFieldDefinition* candidate = cursor->GetPhysicalFieldDefinitionByPos(position);
        if (candidate != nullptr && candidate->Offset == field.Offset) physical = position;
      }
      // The open puts a handle into the field and the close puts the reference back, so the
      // buffer is the same afterwards.
      auto* buffer = const_cast<uint8_t*>(record);
      TBlobValues blobs(*cursor);
      int32_t size = 0;
      blobs.OpenBlob(physical, buffer, BLOB_OPEN_READ, true, true, size);
      TOpenBlobGuard open(blobs, physical, buffer);
      // The node's value is sized first: the whole value is read in one piece.
      FieldToken->SetDataSize(size + (memo ? 1 : 0));
      int32_t actual = 0;
      if (size > 0) blobs.GetBlob(physical, buffer, 0, FieldToken->Value(), size, actual, true);
      if (memo) FieldToken->Value()[actual] = 0;
    }
  } else if (field.DataType == dtString) {
    std::vector<char> text(size_t{field.DataSize} + 1, 0);
    cursor->GetFieldValue(field, record, text.data(), isBlank);
    const size_t length = strnlen(text.data(), field.DataSize);
    FieldToken->SetDataSize(static_cast<int32_t>(length + 1));
    std::memcpy(FieldToken->Value(), text.data(), length);
    FieldToken->Value()[length] = 0;
  } else {
    if (FieldToken->DataSize() < field.DataSize) FieldToken->SetDataSize(field.DataSize);
    cursor->GetFieldValue(field, record, FieldToken->Value(), isBlank);
  }
  FieldToken->SetIsNull(isBlank);
  return true;
}

}  // namespace zeltim
