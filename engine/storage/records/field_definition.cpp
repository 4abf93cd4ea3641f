/*
 * Converts a field definition between its in-memory form and its fixed-size image in the data
 * file, and builds the two pseudo-fields. Encoding and decoding share one set of offsets, so a
 * moved offset changes both alike, but images already written would then be misread. The static
 * assertions tie neighbouring offsets to the text capacities, so a changed capacity stops the
 * build instead of letting fields overlap.
 */
#include "engine/storage/records/field_definition.h"

#include <algorithm>

#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

// Offsets of the stored fields in the image.
constexpr size_t FIELD_NUM_AT = 0;
constexpr size_t FIELD_NAME_AT = 2;
// Each text takes a length byte plus its capacity, so the name at 2 ends before 2 + 1 + 60 = 63.
constexpr size_t FIELD_DESCRIPTION_AT = 63;
constexpr size_t DATA_TYPE_AT = 164;
constexpr size_t SUB_TYPE_AT = 165;
constexpr size_t LENGTH_AT = 166;
constexpr size_t DECIMALS_AT = 168;
constexpr size_t DATA_SIZE_AT = 169;
constexpr size_t DATA_DECIMALS_AT = 171;
constexpr size_t OFFSET_AT = 172;
constexpr size_t REQUIRED_AT = 174;
constexpr size_t CHAR_CASE_AT = 175;
constexpr size_t MINIMUM_AT = 176;
constexpr size_t MAXIMUM_AT = 277;
constexpr size_t DEFAULT_AT = 378;
constexpr size_t COMPRESSION_AT = 479;
// Follows the four-byte expression reference at 481, which the code below neither writes nor
// reads.
constexpr size_t HIDDEN_AT = 485;
// 480 (expression flag), 481 (expression reference), 486 to 767 (origins, lookup position,
// reserved) are written as zeros.
constexpr size_t FIELD_ORIGIN_AT = 486;

static_assert(DEFAULT_AT + 1 + FIELD_TEXT_CAPACITY == COMPRESSION_AT);
static_assert(HIDDEN_AT + 1 == FIELD_ORIGIN_AT);
static_assert(FIELD_NAME_AT + 1 + FIELD_NAME_CAPACITY == FIELD_DESCRIPTION_AT);
static_assert(FIELD_DESCRIPTION_AT + 1 + FIELD_TEXT_CAPACITY == DATA_TYPE_AT);
// The tail is two origin texts of 1 + 100 bytes, two 16-bit numbers and 76 reserved bytes: 486 +
// 101 + 2 + 2 + 101 + 76 = 768.
static_assert(FIELD_ORIGIN_AT + 101 + 2 + 2 + 101 + 76 == FIELD_DEFINITION_SIZE);

}  // namespace

void EncodeFieldDefinition(const TFieldDefinition& Definition,
                           std::span<uint8_t, FIELD_DEFINITION_SIZE> Image) {
  uint8_t* p = Image.data();
  // Clearing comes first because the lines below write the stored fields only; without it, the
  // expression and origin bytes would keep whatever the caller's buffer held.
  std::fill(Image.begin(), Image.end(), uint8_t{0});
  PutNativeValue<uint16_t>(p + FIELD_NUM_AT, Definition.FieldNum);
  PutShortString(p + FIELD_NAME_AT, FIELD_NAME_CAPACITY, Definition.FieldName);
  PutShortString(p + FIELD_DESCRIPTION_AT, FIELD_TEXT_CAPACITY, Definition.Description);
  p[DATA_TYPE_AT] = Definition.DataType;
  p[SUB_TYPE_AT] = Definition.SubType;
  PutNativeValue<uint16_t>(p + LENGTH_AT, Definition.Length);
  p[DECIMALS_AT] = Definition.Decimals;
  PutNativeValue<uint16_t>(p + DATA_SIZE_AT, Definition.DataSize);
  p[DATA_DECIMALS_AT] = Definition.DataDecimals;
  PutNativeValue<uint16_t>(p + OFFSET_AT, Definition.Offset);
  p[REQUIRED_AT] = Definition.Required ? 1 : 0;
  p[CHAR_CASE_AT] = Definition.CharCase;
  PutShortString(p + MINIMUM_AT, FIELD_TEXT_CAPACITY, Definition.Minimum);
  PutShortString(p + MAXIMUM_AT, FIELD_TEXT_CAPACITY, Definition.Maximum);
  PutShortString(p + DEFAULT_AT, FIELD_TEXT_CAPACITY, Definition.Default);
  p[COMPRESSION_AT] = Definition.Compression;
  p[HIDDEN_AT] = Definition.Hidden ? 1 : 0;
}

// Takes numbers as stored, without judging them: a wrong Offset or Length arrives in Definition
// unchanged and is left for ReviewDataHeader, which also recomputes DataSize and DataDecimals. A
// stored field added here needs its counterpart in EncodeFieldDefinition.
void DecodeFieldDefinition(std::span<const uint8_t, FIELD_DEFINITION_SIZE> Image,
                           TFieldDefinition& Definition) {
  const uint8_t* p = Image.data();
  Definition.FieldNum = GetNativeValue<uint16_t>(p + FIELD_NUM_AT);
  Definition.FieldName = GetShortString(p + FIELD_NAME_AT, FIELD_NAME_CAPACITY);
  Definition.Description = GetShortString(p + FIELD_DESCRIPTION_AT, FIELD_TEXT_CAPACITY);
  Definition.DataType = p[DATA_TYPE_AT];
  Definition.SubType = p[SUB_TYPE_AT];
  Definition.Length = GetNativeValue<uint16_t>(p + LENGTH_AT);
  Definition.Decimals = p[DECIMALS_AT];
  Definition.DataSize = GetNativeValue<uint16_t>(p + DATA_SIZE_AT);
  Definition.DataDecimals = p[DATA_DECIMALS_AT];
  Definition.Offset = GetNativeValue<uint16_t>(p + OFFSET_AT);
  // Any nonzero byte counts as true, though encoding writes only 1, so a stored 255 becomes 1 when
  // written back.
  Definition.Required = p[REQUIRED_AT] != 0;
  Definition.CharCase = p[CHAR_CASE_AT];
  Definition.Minimum = GetShortString(p + MINIMUM_AT, FIELD_TEXT_CAPACITY);
  Definition.Maximum = GetShortString(p + MAXIMUM_AT, FIELD_TEXT_CAPACITY);
  Definition.Default = GetShortString(p + DEFAULT_AT, FIELD_TEXT_CAPACITY);
  Definition.Compression = p[COMPRESSION_AT];
  Definition.Hidden = p[HIDDEN_AT] != 0;
}

// The field number is what IsPseudoField recognises, and it lies far above MAX_FIELD_COUNT, so no
// position in a table can equal it. Offset points at the value itself, which is why FieldValue
// adds no flag byte for it.
TFieldDefinition MakeRecordIDField() {
  TFieldDefinition result;
  result.FieldNum = RECORD_ID_FIELD_NUM;
  result.FieldName = RECORD_ID_FIELD_NAME;
  result.DataType = dtInteger;
  result.DataSize = 4;
  result.Offset = RECORD_ID_OFFSET;
  return result;
}

TFieldDefinition MakeRecordHashField() {
  TFieldDefinition result;
  result.FieldNum = RECORD_HASH_FIELD_NUM;
  result.FieldName = RECORD_HASH_FIELD_NAME;
  result.DataType = dtBytes;
  result.SubType = stRecordHash;
  // Bytes has no fixed size, so Length must be set along with DataSize; CalcFieldDataSize would
  // otherwise turn the 16 into 0.
  result.Length = 16;
  result.DataSize = 16;
  result.Offset = RECORD_HASH_OFFSET;
  return result;
}

}  // namespace zeltim
