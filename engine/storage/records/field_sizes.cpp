/*
 * Derives value sizes from type, subtype and declared length; ReviewDataHeader adds up the
 * resulting DataSize values to check field offsets and the record length.
 */
#include "engine/storage/records/field_sizes.h"

#include <algorithm>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr uint16_t BCD_KEY_SIZE = 8;

}  // namespace

uint16_t FieldDataSize(uint8_t DataType, uint8_t SubType, uint16_t Length) {
  if (DataType == dtString) {
    // Computed in 32 bits so that the cap can work: a wide Length of 40000 gives 80001, stored as
    // 65535, where 16 bits would wrap to 14465.
    const uint32_t size = SubType == stWideChar ? 2 * uint32_t{Length} + 1 : uint32_t{Length} + 1;
    return static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
  }
  const uint16_t fixed = FixedDataSize(DataType);
  // A fixed size of 0 means the type has none, so the declared length decides.
  return fixed != 0 ? fixed : Length;
}

void CalcFieldDataSize(TFieldDefinition& Definition) {
  Definition.DataSize = FieldDataSize(Definition.DataType, Definition.SubType, Definition.Length);
}

void CalcFieldDataDecimals(TFieldDefinition& Definition) {
  Definition.DataDecimals = Definition.Decimals;
}

uint16_t DataSizeForType(uint8_t DataType, uint8_t SubType) {
  switch (DataType) {
    case dtString:
      return SubType == stWideChar ? 256 : SubType == stGUID ? 39 : 513;
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      return 513;
    default:
      return FixedDataSize(DataType);
  }
}

uint16_t FieldKeySize(const TFieldDefinition& Definition) {
  // Relies on DataSize being current, so CalcFieldDataSize must run after a change of type or
  // length.
  return Definition.DataType == dtBCD ? BCD_KEY_SIZE : Definition.DataSize;
}

}  // namespace zeltim
