// The check of a set of field definitions, in array order: names, numbers, types and lengths,
// default and limit texts, compression and computed fields; each definition that passes is
// completed with its sizes and, when asked, its place in the record.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/definition_names.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/default_value_check.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr uint16_t MAX_WIDE_STRING_LENGTH = 256;
constexpr uint16_t MAX_STRING_LENGTH = 512;
constexpr uint8_t MAX_COMPRESSION_LEVEL = 9;

bool HasDeclaredLength(uint8_t DataType) {
  return DataType == dtString || DataType == dtBytes || DataType == dtVarBytes;
}

}  // namespace

void TDataCursor::VerifyFieldDefinitions(bool AssignOffsets,
                                         std::span<TFieldDefinition> FieldDefinitions,
                                         bool AllowExpressionFields) {
  // Every name is compared in its trimmed form, also those of definitions not reached yet.
  std::vector<std::string> names;
  names.reserve(FieldDefinitions.size());
  for (const TFieldDefinition& field : FieldDefinitions) {
    names.push_back(DefinitionName(field.FieldName, FIELD_NAME_CAPACITY));
  }

  // Summed wide: a set too large for a record is refused by the creation (9477), and its
  // offsets must not wrap to small numbers on the way there.
  uint32_t offset = RECORD_HEADER_SIZE;
  for (size_t i = 0; i < FieldDefinitions.size(); ++i) {
    TFieldDefinition& field = FieldDefinitions[i];
    field.FieldName = names[i];
    const std::string& name = field.FieldName;
    if (!IsValidDefinitionName(name) || SameDefinitionName(name, RECORD_ID_FIELD_NAME) ||
        SameDefinitionName(name, RECORD_HASH_FIELD_NAME)) {
      RaiseCursorError(ZELTIM_INVALIDFIELDNAME, name);
    }
    for (size_t other = 0; other < names.size(); ++other) {
      if (other != i && SameDefinitionName(names[other], name)) {
        RaiseCursorError(ZELTIM_INVALIDFIELDNAME, name);
      }
    }
    // The pseudo-field numbers may repeat.
    if (!IsPseudoField(field)) {
      for (size_t other = 0; other < FieldDefinitions.size(); ++other) {
        if (other != i && FieldDefinitions[other].FieldNum == field.FieldNum) {
          RaiseCursorError(ZELTIM_INVALIDFLDTYPE, name);
        }
      }
    }
    // A code that names no type would give a field without a value size, which no record
    // or key routine can read or write.
    if (!IsFieldType(field.DataType)) RaiseCursorError(ZELTIM_INVALIDFLDTYPE, name);
    if (HasDeclaredLength(field.DataType)) {
      const uint16_t longest =
          field.SubType == stWideChar ? MAX_WIDE_STRING_LENGTH : MAX_STRING_LENGTH;
      if (field.Length < 1 || field.Length > longest) {
        RaiseCursorError(ZELTIM_INVALIDFLDTYPE, name);
      }
    } else {
      field.Length = 0;
    }
    for (const std::string* text : {&field.Default, &field.Minimum, &field.Maximum}) {
      if (!IsValidDefaultValue(*text, field.DataType)) {
        RaiseCursorError(ZELTIM_INVALIDVCHKSTRUCT, name);
      }
    }
    if (field.Compression > 0 &&
        (field.DataType != dtBlob || field.Compression > MAX_COMPRESSION_LEVEL)) {
      RaiseCursorError(ZELTIM_INVALIDFLDTYPE, name);
    }
    if (field.ExpressionField && !AllowExpressionFields) {
      RaiseCursorError(ZELTIM_INVALIDFLDTYPE, name);
    }
    if (field.DataType != dtBCD) field.Decimals = 0;
    CalcFieldDataSize(field);
    CalcFieldDataDecimals(field);
    if (field.ExpressionField) continue;
    if (AssignOffsets) field.Offset = static_cast<uint16_t>(std::min<uint32_t>(offset, UINT16_MAX));
    offset += uint32_t{field.DataSize} + 1;
  }
}

}  // namespace zeltim
