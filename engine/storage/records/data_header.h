// TDataHeader, the 512-byte header at the start of every data file: format version and
// signature, the record counters and free-record list, the table's sizes and settings. The
// header is never encrypted; it is read and written through the little-endian codec here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/crypto/md5.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

constexpr size_t TABLE_DESCRIPTION_CAPACITY = 100;

// LastUpdated is kept as the date-time less this many days, so current dates are negative.
constexpr double LAST_UPDATED_DELTA = 693594.0;

// Documented ranges of the sizes the header gives the index and BLOB files.
constexpr int32_t MIN_INDEX_PAGE_SIZE = 1024;
constexpr int32_t MAX_INDEX_PAGE_SIZE = 16384;
constexpr int32_t MIN_BLOB_BLOCK_SIZE = 64;
constexpr int32_t MAX_BLOB_BLOCK_SIZE = 65536;

struct TDataHeader {
  int32_t UpdateStamp = 0;  // raised by every header write
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature;
  int32_t NextFreeRecord = 0;    // head of the free-record list, 0 when empty
  int32_t NextEndingRecord = 0;  // number of the next record appended at the end
  int32_t LastRecordID = 0;
  int32_t LastAutoIncID = 0;
  int32_t RecordCount = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastBlobSignature = 0;
  int32_t IndexPageSize = 0;
  double LastUpdated = 0;   // local date-time of the last write less LAST_UPDATED_DELTA
  std::string Description;  // at most 100 characters
  bool Encrypted = false;
  TMD5Digest Digest;  // of the table password; zeros without one
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool IsDirty = false;  // in memory: differs from the file; stored as it is
};

// The image: every field at its offset, reserved bytes zero, the description cut to 100.
void EncodeDataHeader(const TDataHeader& Header, std::span<uint8_t, DATA_HEADER_SIZE> Image);
// The header of an image; the description's length byte is clamped to its capacity.
void DecodeDataHeader(std::span<const uint8_t, DATA_HEADER_SIZE> Image, TDataHeader& Header);

// Bytes before the first record: the header and FieldCount definitions.
int64_t DataHeaderSize(uint16_t FieldCount);

// The stored LastUpdated value as a date-time, and the stored value of a date-time.
inline zplat::TDateTime LastUpdatedToDateTime(double Stored) { return Stored + LAST_UPDATED_DELTA; }
inline double DateTimeToLastUpdated(zplat::TDateTime Value) { return Value - LAST_UPDATED_DELTA; }

}  // namespace zeltim
