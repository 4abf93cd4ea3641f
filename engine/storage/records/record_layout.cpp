/*
 * Reads and writes the parts of a raw record image: the header with status, number, ID and hash,
 * then the fields, each a flag byte followed by its value. The functions take bare pointers and
 * check no bounds, except the two that work on spans for hashing. Pseudo-fields point into the
 * header and have no flag byte, so the field functions treat them apart.
 */
#include "engine/storage/records/record_layout.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

uint8_t GetRecordStatus(const uint8_t* Record) { return Record[RECORD_STATUS_OFFSET]; }
void SetRecordStatus(uint8_t* Record, uint8_t Status) { Record[RECORD_STATUS_OFFSET] = Status; }

int32_t GetOriginalNumber(const uint8_t* Record) {
  return GetNativeValue<int32_t>(Record + RECORD_NUMBER_OFFSET);
}
void SetOriginalNumber(uint8_t* Record, int32_t Number) {
  PutNativeValue<int32_t>(Record + RECORD_NUMBER_OFFSET, Number);
}

int32_t GetNextFreeNumber(const uint8_t* Record) {
  // The same four bytes hold a record's own number while it is in use, so the status decides
  // whether they are a link.
  return GetRecordStatus(Record) == RECORD_FREE ? GetOriginalNumber(Record) : 0;
}
void SetNextFreeNumber(uint8_t* Record, int32_t Number) { SetOriginalNumber(Record, Number); }

int32_t GetRecordID(const uint8_t* Record) {
  return GetNativeValue<int32_t>(Record + RECORD_ID_OFFSET);
}
void SetRecordID(uint8_t* Record, int32_t ID) {
  PutNativeValue<int32_t>(Record + RECORD_ID_OFFSET, ID);
}

TMD5Digest GetRecordHash(const uint8_t* Record) {
  TMD5Digest result;
  std::copy_n(Record + RECORD_HASH_OFFSET, result.Bytes.size(), result.Bytes.begin());
  return result;
}
void SetRecordHash(uint8_t* Record, const TMD5Digest& Hash) {
  std::copy(Hash.Bytes.begin(), Hash.Bytes.end(), Record + RECORD_HASH_OFFSET);
}

// Puts the record in front of the free list: with 12 as the previous head, this record links to
// 12. The caller has to make it the new head.
void MarkRecordFree(uint8_t* Record, int32_t PreviousFreeHead) {
  SetRecordStatus(Record, RECORD_FREE);
  SetNextFreeNumber(Record, PreviousFreeHead);
}

bool FieldHasValue(const uint8_t* Record, const TFieldDefinition& Field) {
  // The pseudo-field test must come first, because the byte at its offset is part of the value: at
  // offset 5 it would be the ID's first byte.
  return IsPseudoField(Field) || Record[Field.Offset] != FIELD_BLANK;
}

void SetFieldHasValue(uint8_t* Record, const TFieldDefinition& Field, bool HasValue) {
  if (!IsPseudoField(Field)) Record[Field.Offset] = HasValue ? FIELD_HAS_VALUE : FIELD_BLANK;
}

const uint8_t* FieldValue(const uint8_t* Record, const TFieldDefinition& Field) {
  // An ordinary field at offset 40 has its flag at 40 and its value from 41; RecordID at offset 5
  // is read from 5.
  return Record + Field.Offset + (IsPseudoField(Field) ? 0 : 1);
}
uint8_t* FieldValue(uint8_t* Record, const TFieldDefinition& Field) {
  return Record + Field.Offset + (IsPseudoField(Field) ? 0 : 1);
}

TMD5Digest CalcRecordHash(std::span<const uint8_t> Record,
                          std::span<const TFieldDefinition* const> ZeroedFields) {
  // Nothing follows the header, so the digest is that of empty input; subspan also needs at least
  // the header's bytes.
  if (Record.size() <= RECORD_HEADER_SIZE) return DigestOfBuffer(nullptr, 0);
  const auto body = Record.subspan(RECORD_HEADER_SIZE);
  if (ZeroedFields.empty()) return DigestOfBuffer(body.data(), body.size());
  // Zeroing is done on a copy, so the caller's record stays intact. The header is copied too,
  // because field offsets count from the record's start.
  std::vector<uint8_t> copy(Record.begin(), Record.end());
  for (const TFieldDefinition* field : ZeroedFields) ZeroFieldForHash(copy, *field);
  return DigestOfBuffer(copy.data() + RECORD_HEADER_SIZE, copy.size() - RECORD_HEADER_SIZE);
}

void ZeroFieldForHash(std::span<uint8_t> Record, const TFieldDefinition& Field) {
  const size_t start = Field.Offset;
  // Covers flag byte and value: offset 40 with DataSize 4 clears bytes 40 to 44. A field reaching
  // into the header or past the end is left alone.
  const size_t end = start + size_t{Field.DataSize} + 1;
  if (start < RECORD_HEADER_SIZE || end > Record.size()) return;
  std::fill(Record.begin() + static_cast<std::ptrdiff_t>(start),
            Record.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0});
}

}  // namespace zeltim
