// The byte image of a table's rollback file: a header with the files' lengths before the flush,
// the commit it belongs to and the flush's salt, then one record per overwrite with the bytes
// it overwrote. The file outlives its flushes: a header of zeros says no flush is unfinished,
// and records left from earlier flushes after the current ones fail their checksums, which
// take in the salt. Encoded and decoded explicitly little-endian; everything decoded is
// checked first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zeltim {

// The table file a record belongs to, as stored.
enum class TRollbackFileKind : uint8_t { Data = 1, Index = 2, Blob = 3 };
inline constexpr size_t ROLLBACK_FILE_KINDS = 3;
constexpr size_t RollbackKindIndex(TRollbackFileKind Kind) { return static_cast<size_t>(Kind) - 1; }

// A file's length when it was not open for the flush: nothing of it is cut back.
inline constexpr int64_t ROLLBACK_NO_FILE = -1;

struct TRollbackHeader {
  // The data, index and BLOB files' lengths before the flush.
  std::array<int64_t, ROLLBACK_FILE_KINDS> Lengths{ROLLBACK_NO_FILE, ROLLBACK_NO_FILE,
                                                   ROLLBACK_NO_FILE};
  // The commit over several tables the flush belongs to; 0 for a flush of its own.
  uint64_t CommitID = 0;
  // Drawn afresh for each flush; every record's checksum takes it in.
  uint64_t Salt = 0;
};

// Magic (8), version (4), reserved (4), three lengths (24), commit id (8), salt (8), CRC-32 of
// the rest (4).
inline constexpr size_t ROLLBACK_HEADER_SIZE = 60;
// Kind (1), reserved (3), position (8), length (4); then the bytes, then a CRC-32 (4) of it all.
inline constexpr size_t ROLLBACK_RECORD_FIXED_SIZE = 16;
inline constexpr size_t ROLLBACK_RECORD_TRAILER_SIZE = 4;

std::array<uint8_t, ROLLBACK_HEADER_SIZE> EncodeRollbackHeader(const TRollbackHeader& Header);
// Whether the image starts with no flush at all: a header of zeros (a flush that ended), or
// less than a header (a file just made, or a first header cut short by a kill).
bool RollbackImageCleared(std::span<const uint8_t> Image);

// The fixed part of a record and, once the bytes follow, its trailer: the CRC covers both and
// the flush's salt.
std::array<uint8_t, ROLLBACK_RECORD_FIXED_SIZE> EncodeRollbackRecordStart(TRollbackFileKind Kind,
                                                                          int64_t Position,
                                                                          uint32_t Length);
std::array<uint8_t, ROLLBACK_RECORD_TRAILER_SIZE> EncodeRollbackRecordEnd(
    uint64_t Salt, std::span<const uint8_t, ROLLBACK_RECORD_FIXED_SIZE> Start,
    std::span<const uint8_t> Bytes);

// One record read back: where its bytes lie in the image it was decoded from.
struct TRollbackRecord {
  TRollbackFileKind Kind;
  int64_t Position;
  std::span<const uint8_t> Bytes;
};

struct TRollbackContents {
  TRollbackHeader Header;
  // In the order they were written; a torn or damaged record ends the list, since its
  // overwrite never happened and nothing was written after it.
  std::vector<TRollbackRecord> Records;
};

// False when the image holds no sound header: the flush then overwrote nothing, since the
// header is on the disk with or before the first record.
bool DecodeRollbackImage(std::span<const uint8_t> Image, TRollbackContents& Contents);

}  // namespace zeltim
