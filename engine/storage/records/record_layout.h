// The layout of one record of a data file (and of a cursor's record buffer): status,
// record number or free-list link, record ID and record hash in the first 25 bytes, then
// each field as a flag byte and its native value. Routines here read and write those parts
// of a record image in place.
#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/crypto/md5.h"

namespace zeltim {

struct TFieldDefinition;

constexpr uint16_t RECORD_STATUS_OFFSET = 0;
constexpr uint16_t RECORD_NUMBER_OFFSET = 1;  // own number, or next free record when free
constexpr uint16_t RECORD_ID_OFFSET = 5;
constexpr uint16_t RECORD_HASH_OFFSET = 9;
constexpr uint16_t RECORD_HEADER_SIZE = 25;  // the first field's flag byte
// The largest record: lengths are multiples of 8 and may not pass 0xFFFE.
constexpr uint16_t MAX_RECORD_LENGTH = 65528;

// Status byte values.
constexpr uint8_t RECORD_IN_USE = 0;
constexpr uint8_t RECORD_FREE = 1;    // deleted, on the free-record list
constexpr uint8_t RECORD_CACHED = 3;  // appended or changed through cached updates

// Flag byte values.
constexpr uint8_t FIELD_BLANK = 0;
constexpr uint8_t FIELD_HAS_VALUE = 1;

// RunningOffset (25 plus DataSize + 1 per stored field) rounded up to a multiple of 8. The
// result may exceed MAX_RECORD_LENGTH; callers refuse such a length.
constexpr uint32_t RecordLengthFor(uint32_t RunningOffset) { return (RunningOffset + 7) & ~7u; }

// The header of a record image; Record holds at least RECORD_HEADER_SIZE bytes.
uint8_t GetRecordStatus(const uint8_t* Record);
void SetRecordStatus(uint8_t* Record, uint8_t Status);
// Bytes 1 to 4 as they are: the record's own number, or the free-list link.
int32_t GetOriginalNumber(const uint8_t* Record);
void SetOriginalNumber(uint8_t* Record, int32_t Number);
// The free-list link: bytes 1 to 4 of a free record, 0 for a record that is not free.
int32_t GetNextFreeNumber(const uint8_t* Record);
void SetNextFreeNumber(uint8_t* Record, int32_t Number);
int32_t GetRecordID(const uint8_t* Record);
void SetRecordID(uint8_t* Record, int32_t ID);
TMD5Digest GetRecordHash(const uint8_t* Record);
void SetRecordHash(uint8_t* Record, const TMD5Digest& Hash);

// A deleted record keeps its bytes but becomes free, linked to the previous list head.
void MarkRecordFree(uint8_t* Record, int32_t PreviousFreeHead);

// Fields of a record. A pseudo-field has no flag byte: its value is at its Offset and is
// always present. The definitions are trusted: the data file checks every offset against
// the record length when it reads them.
bool FieldHasValue(const uint8_t* Record, const TFieldDefinition& Field);
void SetFieldHasValue(uint8_t* Record, const TFieldDefinition& Field, bool HasValue);
const uint8_t* FieldValue(const uint8_t* Record, const TFieldDefinition& Field);
uint8_t* FieldValue(uint8_t* Record, const TFieldDefinition& Field);

// The MD5 digest of bytes 25 to the end of Record (RecordLength bytes). Each field of
// ZeroedFields (BLOB and hidden fields, chosen by the caller) counts as zeros, flag byte and
// value; a field that does not lie inside the record is left out of that.
TMD5Digest CalcRecordHash(std::span<const uint8_t> Record,
                          std::span<const TFieldDefinition* const> ZeroedFields = {});
// Zeroes Field's flag byte and value in a copy of a record, as the record hash counts it; a
// field that does not lie inside the record after its header is left as it is.
void ZeroFieldForHash(std::span<uint8_t> Record, const TFieldDefinition& Field);

}  // namespace zeltim
