// The field definitions of the older table formats: 265 bytes each for versions 0 to 2,
// 768 for versions 3 to 5, read into current definitions together with the offset each
// field had in the old records, and the bytes a field takes in an old record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/records/field_definition.h"

namespace zeltim {

struct TOldFieldDefinition {
  // The stored fields as the old image holds them; the texts unconverted, no sizes and no
  // offset yet.
  TFieldDefinition Definition;
  // Where the field starts in an old record.
  uint16_t OldOffset = 0;
};

size_t OldFieldDefinitionSize(uint8_t Version);

// The definition of Image (OldFieldDefinitionSize bytes, unscrambled). False when a text's
// length byte passes its slot: the image is damaged.
bool DecodeOldFieldDefinition(std::span<const uint8_t> Image, uint8_t Version,
                              TOldFieldDefinition& Field);

// Bytes the field takes in an old record of Version from its offset on: AUTOINC values had
// no flag byte, BLOB references a flag and a byte offset (and from version 4 a signature),
// DECIMAL values before version 5 a flag and an 8-byte scaled number. Definition.DataSize
// must be computed.
uint32_t OldFieldStoredSize(const TFieldDefinition& Definition, uint8_t Version);

}  // namespace zeltim
