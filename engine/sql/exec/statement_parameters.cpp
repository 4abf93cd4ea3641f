// Binding parameter values to the "?" markers of a prepared statement, by position: the
// caller's buffer is laid out like a record, a flag byte (1 a value, 0 NULL) at each
// definition's offset and the value after it; BLOB and memo values stand in a slot of their
// length and the address of their bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/param_blob_slot.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// A BLOB or memo value: its length, then the bytes copied from the address in its slot. A
// memo's value ends in a zero that is no part of its length, so that a shorter value never
// shows the tail of a longer one bound before. A NULL's slot is not read.
void BindBlobParameter(const TQueryStatement& Statement, TExpToken& Token, bool IsNull,
                       const uint8_t* Slot, size_t Position) {
  const bool memo = Token.SubType() == stMemo;
  Token.SetDataDecimals(0);
  Token.SetIsNull(IsNull);
  int32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (!IsNull) {
    ReadParamBlobSlot(Slot, length, bytes);
    if (length < 0 || (length > 0 && bytes == nullptr) || (memo && length == INT32_MAX)) {
      Statement.ExecuteError("Invalid BLOB value for parameter " + std::to_string(Position + 1));
    }
  }
  Token.SetDataSize(memo ? length + 1 : length);
  if (length > 0) std::memcpy(Token.Value(), bytes, static_cast<size_t>(length));
  if (memo) Token.Value()[length] = 0;
}

}  // namespace

void TQueryStatement::SetStatementParameters(uint16_t ParamCount,
                                             TFieldDefinition* const* ParamDefinitions,
                                             const void* ParamData) {
  const auto* data = static_cast<const uint8_t*>(ParamData);
  for (size_t i = 0; i < ParamCount && i < FConstantParameters.size(); ++i) {
    const TFieldDefinition& definition = *ParamDefinitions[i];
    TExpToken& token = *FConstantParameters[i];
    const uint8_t* slot = data + definition.Offset;
    const bool isNull = slot[0] == 0;
    token.SetDataType(definition.DataType);
    token.SetSubType(definition.SubType);
    if (definition.DataType == dtBlob) {
      BindBlobParameter(*this, token, isNull, slot + 1, i);
      continue;
    }
    token.SetDataSize(definition.DataSize);
    token.SetDataDecimals(definition.DataDecimals);
    token.SetIsNull(isNull);
    if (definition.DataSize > 0) std::memcpy(token.Value(), slot + 1, definition.DataSize);
  }
}

}  // namespace zeltim
