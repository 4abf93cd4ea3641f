/*
 * Translates the data file's header between its structure in memory and its fixed 512-byte image.
 * One table of byte offsets serves both directions, so a field moved or resized there must change
 * in the encoder and the decoder alike. Neither direction judges the numbers: a decoded header may
 * hold any value its bytes can express, and its sizes need checking before they address memory.
 * The size function gives the offset at which the records begin.
 */
#include "engine/storage/records/data_header.h"

#include <algorithm>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

// Offsets count bytes from the start of the image, and the fields are packed without alignment:
// the 16-byte signature at 9 puts NextFreeRecord at 25. Values therefore go through the byte codec
// and not through typed pointers. Changing an offset or a width makes existing files unreadable.
constexpr size_t UPDATE_STAMP_AT = 0;
constexpr size_t VERSION_NUM_AT = 8;  // 4 to 7 reserved
constexpr size_t FILE_SIGNATURE_AT = 9;
constexpr size_t NEXT_FREE_RECORD_AT = 25;
constexpr size_t NEXT_ENDING_RECORD_AT = 29;
constexpr size_t LAST_RECORD_ID_AT = 33;
constexpr size_t LAST_AUTO_INC_ID_AT = 37;
constexpr size_t RECORD_COUNT_AT = 41;
constexpr size_t RECORD_LENGTH_AT = 45;
constexpr size_t FIELD_COUNT_AT = 47;
constexpr size_t BLOB_FIELD_COUNT_AT = 49;
constexpr size_t BLOB_BLOCK_SIZE_AT = 51;
constexpr size_t LAST_BLOB_SIGNATURE_AT = 55;
constexpr size_t INDEX_PAGE_SIZE_AT = 59;
constexpr size_t LAST_UPDATED_AT = 63;
// A length byte at 71, then up to 100 characters at 72 to 171.
constexpr size_t DESCRIPTION_AT = 71;
constexpr size_t ENCRYPTED_AT = 172;
constexpr size_t DIGEST_AT = 173;
constexpr size_t LOCALE_ID_AT = 189;
constexpr size_t USER_MAJOR_VERSION_AT = 193;
constexpr size_t USER_MINOR_VERSION_AT = 195;
constexpr size_t IS_DIRTY_AT = 197;
constexpr size_t RESERVED_AT = 198;  // 314 bytes to the end

// These two asserts tie down the description's end (71 + 1 + 100 = 172) and the image's end (198 +
// 314 = 512). The offsets between them are not checked by the compiler.
static_assert(DESCRIPTION_AT + 1 + TABLE_DESCRIPTION_CAPACITY == ENCRYPTED_AT);
static_assert(RESERVED_AT + 314 == DATA_HEADER_SIZE);

// Copies as many bytes as the digest holds; the layout leaves 16 for each, 9 to 24 and 173 to 188.
void PutDigest(uint8_t* Target, const TMD5Digest& Digest) {
  std::copy(Digest.Bytes.begin(), Digest.Bytes.end(), Target);
}

TMD5Digest GetDigest(const uint8_t* Source) {
  TMD5Digest result;
  std::copy_n(Source, result.Bytes.size(), result.Bytes.begin());
  return result;
}

}  // namespace

void EncodeDataHeader(const TDataHeader& Header, std::span<uint8_t, DATA_HEADER_SIZE> Image) {
  uint8_t* p = Image.data();
  // Clearing first gives the reserved bytes a defined value, so nothing left in the caller's
  // buffer reaches the file through the gaps no field covers.
  std::fill(Image.begin(), Image.end(), uint8_t{0});
  PutNativeValue<int32_t>(p + UPDATE_STAMP_AT, Header.UpdateStamp);
  p[VERSION_NUM_AT] = Header.VersionNum;
  PutDigest(p + FILE_SIGNATURE_AT, Header.FileSignature);
  PutNativeValue<int32_t>(p + NEXT_FREE_RECORD_AT, Header.NextFreeRecord);
  PutNativeValue<int32_t>(p + NEXT_ENDING_RECORD_AT, Header.NextEndingRecord);
  PutNativeValue<int32_t>(p + LAST_RECORD_ID_AT, Header.LastRecordID);
  PutNativeValue<int32_t>(p + LAST_AUTO_INC_ID_AT, Header.LastAutoIncID);
  PutNativeValue<int32_t>(p + RECORD_COUNT_AT, Header.RecordCount);
  PutNativeValue<uint16_t>(p + RECORD_LENGTH_AT, Header.RecordLength);
  PutNativeValue<uint16_t>(p + FIELD_COUNT_AT, Header.FieldCount);
  PutNativeValue<uint16_t>(p + BLOB_FIELD_COUNT_AT, Header.BlobFieldCount);
  PutNativeValue<int32_t>(p + BLOB_BLOCK_SIZE_AT, Header.BlobBlockSize);
  PutNativeValue<int32_t>(p + LAST_BLOB_SIGNATURE_AT, Header.LastBlobSignature);
  PutNativeValue<int32_t>(p + INDEX_PAGE_SIZE_AT, Header.IndexPageSize);
  // Stored as held, already less LAST_UPDATED_DELTA; applying the shift here as well would move
  // the date twice.
  PutNativeValue<double>(p + LAST_UPDATED_AT, Header.LastUpdated);
  PutShortString(p + DESCRIPTION_AT, TABLE_DESCRIPTION_CAPACITY, Header.Description);
  p[ENCRYPTED_AT] = Header.Encrypted ? 1 : 0;
  PutDigest(p + DIGEST_AT, Header.Digest);
  PutNativeValue<int32_t>(p + LOCALE_ID_AT, Header.LocaleID);
  PutNativeValue<uint16_t>(p + USER_MAJOR_VERSION_AT, Header.UserMajorVersion);
  PutNativeValue<uint16_t>(p + USER_MINOR_VERSION_AT, Header.UserMinorVersion);
  // The flag goes into the image as it stands, so a caller that wants a clean flag in the file
  // must clear it before encoding.
  p[IS_DIRTY_AT] = Header.IsDirty ? 1 : 0;
}

// Every field of Header is replaced, the counters and IsDirty included, so changes held only in
// memory are lost unless the caller saved them.
void DecodeDataHeader(std::span<const uint8_t, DATA_HEADER_SIZE> Image, TDataHeader& Header) {
  const uint8_t* p = Image.data();
  Header.UpdateStamp = GetNativeValue<int32_t>(p + UPDATE_STAMP_AT);
  Header.VersionNum = p[VERSION_NUM_AT];
  Header.FileSignature = GetDigest(p + FILE_SIGNATURE_AT);
  Header.NextFreeRecord = GetNativeValue<int32_t>(p + NEXT_FREE_RECORD_AT);
  Header.NextEndingRecord = GetNativeValue<int32_t>(p + NEXT_ENDING_RECORD_AT);
  Header.LastRecordID = GetNativeValue<int32_t>(p + LAST_RECORD_ID_AT);
  Header.LastAutoIncID = GetNativeValue<int32_t>(p + LAST_AUTO_INC_ID_AT);
  Header.RecordCount = GetNativeValue<int32_t>(p + RECORD_COUNT_AT);
  Header.RecordLength = GetNativeValue<uint16_t>(p + RECORD_LENGTH_AT);
  Header.FieldCount = GetNativeValue<uint16_t>(p + FIELD_COUNT_AT);
  Header.BlobFieldCount = GetNativeValue<uint16_t>(p + BLOB_FIELD_COUNT_AT);
  Header.BlobBlockSize = GetNativeValue<int32_t>(p + BLOB_BLOCK_SIZE_AT);
  Header.LastBlobSignature = GetNativeValue<int32_t>(p + LAST_BLOB_SIGNATURE_AT);
  Header.IndexPageSize = GetNativeValue<int32_t>(p + INDEX_PAGE_SIZE_AT);
  Header.LastUpdated = GetNativeValue<double>(p + LAST_UPDATED_AT);
  // The clamp keeps a damaged length byte from running the text into the fields after it: 200 is
  // taken as 100, which ends just before the Encrypted flag at 172.
  Header.Description = GetShortString(p + DESCRIPTION_AT, TABLE_DESCRIPTION_CAPACITY);
  // Any nonzero byte reads as true, though the encoder writes only 0 or 1.
  Header.Encrypted = p[ENCRYPTED_AT] != 0;
  Header.Digest = GetDigest(p + DIGEST_AT);
  Header.LocaleID = GetNativeValue<int32_t>(p + LOCALE_ID_AT);
  Header.UserMajorVersion = GetNativeValue<uint16_t>(p + USER_MAJOR_VERSION_AT);
  Header.UserMinorVersion = GetNativeValue<uint16_t>(p + USER_MINOR_VERSION_AT);
  Header.IsDirty = p[IS_DIRTY_AT] != 0;
}

// Computed in 64 bits from the count alone, so it works for a count not yet checked; with no
// fields the records start at 512.
int64_t DataHeaderSize(uint16_t FieldCount) {
  return int64_t{DATA_HEADER_SIZE} + int64_t{FIELD_DEFINITION_SIZE} * FieldCount;
}

}  // namespace zeltim
