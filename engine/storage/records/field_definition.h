// TFieldDefinition, the description of one field of a table, with the 768-byte image it
// has in the data file, and the two pseudo-fields RecordID and RecordHash that every table
// offers beside its own fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/storage/cache/buffered_file_kind.h"

namespace zeltim {

class TExpToken;

constexpr uint16_t MAX_FIELD_COUNT = 1024;
constexpr uint16_t MAX_BLOB_FIELD_COUNT = 256;

// Capacities of the short strings of a definition.
constexpr size_t FIELD_NAME_CAPACITY = 60;
constexpr size_t FIELD_TEXT_CAPACITY = 100;  // description, limits, default, origins

// Field numbers and names of the pseudo-fields.
constexpr uint16_t RECORD_ID_FIELD_NUM = 0xFFFF;
constexpr uint16_t RECORD_HASH_FIELD_NUM = 0xFFFE;
inline constexpr const char* RECORD_ID_FIELD_NAME = "RecordID";
inline constexpr const char* RECORD_HASH_FIELD_NAME = "RecordHash";

// CharCase values.
constexpr uint8_t fcNoChange = 0;
constexpr uint8_t fcLowerCase = 1;
constexpr uint8_t fcUpperCase = 2;

// The in-memory form. The fields the file stores are read from and written to the image by
// DecodeFieldDefinition and EncodeFieldDefinition; the others belong to the cursor layer,
// which fills them in memory, and are zeros in the file.
struct TFieldDefinition {
  // Stored.
  uint16_t FieldNum = 0;    // 1-based position; RECORD_ID_FIELD_NUM, RECORD_HASH_FIELD_NUM
  std::string FieldName;    // at most 60 characters
  std::string Description;  // at most 100
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t Length = 0;  // declared length of String, Bytes and VarBytes; else 0
  uint8_t Decimals = 0;
  uint16_t DataSize = 0;  // CalcFieldDataSize
  uint8_t DataDecimals = 0;
  uint16_t Offset = 0;  // the flag byte in the record; a pseudo-field's value itself
  bool Required = false;
  uint8_t CharCase = fcNoChange;
  std::string Minimum;  // canonical texts, at most 100 characters each
  std::string Maximum;
  std::string Default;
  uint8_t Compression = 0;  // zlib level of a BLOB field's values
  bool Hidden = false;

  // In memory only.
  bool ExpressionField = false;
  TExpToken* ExpressionTokens = nullptr;  // the parsed expression; the cursor layer owns it
  std::string FieldOrigin;                // table name, a dot, field name
  uint16_t OriginFieldNum = 0;
  uint16_t FieldPos = 0;  // position recorded by the last lookup
  std::string FieldDatabaseOrigin;
};
using pFieldDefinition = TFieldDefinition*;

// The image: stored fields at their offsets, everything else zero. Texts longer than their
// capacity are cut.
void EncodeFieldDefinition(const TFieldDefinition& Definition,
                           std::span<uint8_t, FIELD_DEFINITION_SIZE> Image);
// Copies the stored fields of the image into Definition and leaves the in-memory ones alone.
// Length bytes of the texts are clamped to their capacity.
void DecodeFieldDefinition(std::span<const uint8_t, FIELD_DEFINITION_SIZE> Image,
                           TFieldDefinition& Definition);

// The pseudo-fields: RecordID (Integer, the record ID at offset 5) and RecordHash (Bytes of
// subtype RecordHash, the 16-byte digest at offset 9). They have no flag byte.
TFieldDefinition MakeRecordIDField();
TFieldDefinition MakeRecordHashField();
inline bool IsPseudoField(const TFieldDefinition& Definition) {
  return Definition.FieldNum == RECORD_ID_FIELD_NUM || Definition.FieldNum == RECORD_HASH_FIELD_NUM;
}

}  // namespace zeltim
