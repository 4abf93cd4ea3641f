/*
 * Turns the header image of an old table into the current header in two steps. Decoding picks the
 * fields out of the packed image by byte offset and unscrambles the text slots if the encrypted
 * flag is set. Conversion then maps the decoded fields onto a TDataHeader and supplies the values
 * the old header does not give, taking the file signature from the data engine, which must exist
 * by then.
 */
#include "engine/cursor/legacy/old_data_header.h"

#include <algorithm>
#include <array>

#include "engine/cursor/legacy/old_formats.h"
#include "engine/storage/crypto/scramble_bytes.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

// Byte offsets into the packed image. Several are not multiples of their field's size, such as 9
// and 13 for 32-bit values, so the fields are fetched with GetNativeValue. Byte 111, between the
// minor version and the BLOB signature, is not decoded.
constexpr size_t BLOB_BLOCK_SIZE_AT = 4;
constexpr size_t VERSION_NUM_AT = 8;
constexpr size_t NEXT_FREE_RECORD_AT = 9;
constexpr size_t NEXT_ENDING_RECORD_AT = 13;
constexpr size_t LAST_ID_AT = 17;
constexpr size_t RECORD_LENGTH_AT = 21;
constexpr size_t FIELD_COUNT_AT = 23;
constexpr size_t BLOB_FIELD_COUNT_AT = 25;
constexpr size_t LAST_UPDATED_AT = 27;
constexpr size_t DESCRIPTION_AT = 35;
constexpr size_t ENCRYPTED_AT = 86;
constexpr size_t PASSWORD_AT = 87;
constexpr size_t LANGUAGE_ID_AT = 103;
constexpr size_t SORT_ID_AT = 105;
constexpr size_t USER_MAJOR_VERSION_AT = 107;
constexpr size_t USER_MINOR_VERSION_AT = 109;
constexpr size_t LAST_BLOB_SIGNATURE_AT = 112;

// A length byte and the text fill each slot exactly up to the next field: 35 + 1 + 50 = 86 and 87
// + 1 + 15 = 103. A changed offset or capacity that breaks this stops the build.
static_assert(DESCRIPTION_AT + 1 + OLD_DESCRIPTION_CAPACITY == ENCRYPTED_AT);
static_assert(PASSWORD_AT + 1 + OLD_PASSWORD_CAPACITY == LANGUAGE_ID_AT);
static_assert(LAST_BLOB_SIGNATURE_AT + 4 <= OLD_DATA_HEADER_SIZE);

// The text of one slot, unscrambled first when the header is encrypted.
std::string GetSlotText(const uint8_t* Slot, size_t Capacity, bool Scrambled) {
  // Sized for the longer slot, so it serves both. Working on a copy leaves the caller's image as
  // it was.
  std::array<uint8_t, OLD_DESCRIPTION_CAPACITY + 1> copy{};
  static_assert(OLD_DESCRIPTION_CAPACITY >= OLD_PASSWORD_CAPACITY);
  std::copy_n(Slot, Capacity + 1, copy.begin());
  // The length byte is scrambled along with the text, so this has to run before GetShortString
  // reads the length. It covers 51 bytes for the description and 16 for the password.
  if (Scrambled) ScrambleBytes(copy.data(), Capacity + 1, OLD_HEADER_UP_SEED, OLD_HEADER_DOWN_SEED);
  return GetShortString(copy.data(), Capacity);
}

}  // namespace

void ScrambleOldImage(uint8_t* Image, size_t Size) {
  ScrambleBytes(Image, Size, OLD_HEADER_UP_SEED, OLD_HEADER_DOWN_SEED);
}

void DecodeOldDataHeader(std::span<const uint8_t, OLD_DATA_HEADER_SIZE> Image,
                         TOldDataHeader& Header) {
  const uint8_t* p = Image.data();
  // Clears what a reused Header held before; without it, an image too old to carry a BLOB
  // signature would keep the previous one.
  Header = TOldDataHeader{};
  Header.UpdateStamp = GetNativeValue<int32_t>(p + UPDATE_STAMP_AT);
  Header.BlobBlockSize = GetNativeValue<int32_t>(p + BLOB_BLOCK_SIZE_AT);
  Header.VersionNum = p[VERSION_NUM_AT];
  Header.NextFreeRecord = GetNativeValue<int32_t>(p + NEXT_FREE_RECORD_AT);
  Header.NextEndingRecord = GetNativeValue<int32_t>(p + NEXT_ENDING_RECORD_AT);
  Header.LastID = GetNativeValue<int32_t>(p + LAST_ID_AT);
  Header.RecordLength = GetNativeValue<uint16_t>(p + RECORD_LENGTH_AT);
  Header.FieldCount = GetNativeValue<uint16_t>(p + FIELD_COUNT_AT);
  Header.BlobFieldCount = GetNativeValue<uint16_t>(p + BLOB_FIELD_COUNT_AT);
  Header.LastUpdated = GetNativeValue<double>(p + LAST_UPDATED_AT);
  // Read before the two texts, because the flag decides whether their slots are unscrambled.
  Header.Encrypted = p[ENCRYPTED_AT] != 0;
  Header.Description = GetSlotText(p + DESCRIPTION_AT, OLD_DESCRIPTION_CAPACITY, Header.Encrypted);
  Header.Password = GetSlotText(p + PASSWORD_AT, OLD_PASSWORD_CAPACITY, Header.Encrypted);
  Header.LanguageID = GetNativeValue<uint16_t>(p + LANGUAGE_ID_AT);
  Header.SortID = GetNativeValue<uint16_t>(p + SORT_ID_AT);
  Header.UserMajorVersion = GetNativeValue<uint16_t>(p + USER_MAJOR_VERSION_AT);
  Header.UserMinorVersion = GetNativeValue<uint16_t>(p + USER_MINOR_VERSION_AT);
  if (Header.VersionNum >= FIRST_BLOB_SIGNATURE_VERSION) {
    Header.LastBlobSignature = GetNativeValue<int32_t>(p + LAST_BLOB_SIGNATURE_AT);
  }
}

TDataHeader ConvertOldDataHeader(const TOldDataHeader& Header) {
  TDataHeader result;
  result.UpdateStamp = Header.UpdateStamp;
  result.VersionNum = Header.VersionNum;
  result.FileSignature = GetDataEngine()->SignatureDigest();
  result.NextFreeRecord = Header.NextFreeRecord;
  result.NextEndingRecord = Header.NextEndingRecord;
  result.LastRecordID = Header.LastID;
  result.LastAutoIncID = Header.LastID;
  result.RecordCount = 0;
  result.RecordLength = Header.RecordLength;
  result.FieldCount = Header.FieldCount;
  result.BlobFieldCount = Header.BlobFieldCount;
  result.BlobBlockSize = Header.BlobBlockSize;
  result.LastBlobSignature = Header.LastBlobSignature;
  result.IndexPageSize = OLD_INDEX_PAGE_SIZE;
  result.LastUpdated = Header.LastUpdated;
  result.Description = Header.Description;
  result.Encrypted = Header.Encrypted;
  // The sort identifier takes the high 16 bits and the language the low 16: sort 1 with language
  // 0x0409 gives 0x00010409. Widening to uint32_t first keeps the shift unsigned for sort values
  // from 0x8000 up.
  result.LocaleID = static_cast<int32_t>(uint32_t{Header.SortID} << 16 | Header.LanguageID);
  result.UserMajorVersion = Header.UserMajorVersion;
  result.UserMinorVersion = Header.UserMinorVersion;
  return result;
}

}  // namespace zeltim
