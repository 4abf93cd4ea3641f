// Encoding and checking the rollback file's header and records.
#include "engine/storage/rollback/rollback_image.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/rollback/rollback_checksum.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr std::array<uint8_t, 8> ROLLBACK_MAGIC = {'Z', 'R', 'B', 'K', '\r', '\n', 0x1A, 0};
constexpr uint32_t ROLLBACK_VERSION = 2;

// Bytes 12 to 15 stay zero. The 24 bytes from LENGTHS_AT to COMMIT_ID_AT have room for three
// 8-byte lengths; a further file kind would run into the commit id and needs a new layout.
constexpr size_t VERSION_AT = 8;
constexpr size_t LENGTHS_AT = 16;
constexpr size_t COMMIT_ID_AT = 40;
constexpr size_t SALT_AT = 48;
constexpr size_t HEADER_CRC_AT = 56;
static_assert(HEADER_CRC_AT + 4 == ROLLBACK_HEADER_SIZE);

// Offsets within a record's start: the kind is byte 0, and bytes 1 to 3 are zero.
constexpr size_t POSITION_AT = 4;
constexpr size_t LENGTH_AT = 12;
static_assert(LENGTH_AT + 4 == ROLLBACK_RECORD_FIXED_SIZE);

// Starts each record's checksum from the flush's salt, so a record left in the file by an earlier
// flush with another salt does not pass as one of this flush.
uint32_t SaltCrc(uint64_t Salt) {
  std::array<uint8_t, 8> image{};
  PutNativeValue<uint64_t>(image.data(), Salt);
  return RollbackChecksum(0, image);
}

}  // namespace

std::array<uint8_t, ROLLBACK_HEADER_SIZE> EncodeRollbackHeader(const TRollbackHeader& Header) {
  std::array<uint8_t, ROLLBACK_HEADER_SIZE> image{};
  std::copy(ROLLBACK_MAGIC.begin(), ROLLBACK_MAGIC.end(), image.begin());
  PutNativeValue<uint32_t>(image.data() + VERSION_AT, ROLLBACK_VERSION);
  for (size_t k = 0; k < ROLLBACK_FILE_KINDS; ++k) {
    PutNativeValue<int64_t>(image.data() + LENGTHS_AT + 8 * k, Header.Lengths[k]);
  }
  PutNativeValue<uint64_t>(image.data() + COMMIT_ID_AT, Header.CommitID);
  PutNativeValue<uint64_t>(image.data() + SALT_AT, Header.Salt);
  // Computed last, over the 56 bytes before it, so every field must be in place by now.
  PutNativeValue<uint32_t>(image.data() + HEADER_CRC_AT,
                           RollbackChecksum(0, std::span(image.data(), HEADER_CRC_AT)));
  return image;
}

bool RollbackImageCleared(std::span<const uint8_t> Image) {
  // A file too short for a header, an empty one included, holds no flush to undo.
  if (Image.size() < ROLLBACK_HEADER_SIZE) return true;
  const auto header = Image.first(ROLLBACK_HEADER_SIZE);
  return std::all_of(header.begin(), header.end(), [](uint8_t Byte) { return Byte == 0; });
}

std::array<uint8_t, ROLLBACK_RECORD_FIXED_SIZE> EncodeRollbackRecordStart(TRollbackFileKind Kind,
                                                                          int64_t Position,
                                                                          uint32_t Length) {
  std::array<uint8_t, ROLLBACK_RECORD_FIXED_SIZE> image{};
  image[0] = static_cast<uint8_t>(Kind);
  PutNativeValue<int64_t>(image.data() + POSITION_AT, Position);
  PutNativeValue<uint32_t>(image.data() + LENGTH_AT, Length);
  return image;
}

// The checksum runs over the salt, the record's start and its bytes as if they were joined.
// DecodeRollbackImage calls this too, so writing and checking cannot drift apart.
std::array<uint8_t, ROLLBACK_RECORD_TRAILER_SIZE> EncodeRollbackRecordEnd(
    uint64_t Salt, std::span<const uint8_t, ROLLBACK_RECORD_FIXED_SIZE> Start,
    std::span<const uint8_t> Bytes) {
  std::array<uint8_t, ROLLBACK_RECORD_TRAILER_SIZE> image{};
  PutNativeValue<uint32_t>(image.data(),
                           RollbackChecksum(RollbackChecksum(SaltCrc(Salt), Start), Bytes));
  return image;
}

// False means the header is unsound. Damage among the records only ends the list: those before it
// are kept and the result is still true.
bool DecodeRollbackImage(std::span<const uint8_t> Image, TRollbackContents& Contents) {
  Contents = {};
  // The size is tested first, since the other conditions read at fixed offsets inside the header.
  if (Image.size() < ROLLBACK_HEADER_SIZE ||
      !std::equal(ROLLBACK_MAGIC.begin(), ROLLBACK_MAGIC.end(), Image.begin()) ||
      GetNativeValue<uint32_t>(Image.data() + VERSION_AT) != ROLLBACK_VERSION ||
      GetNativeValue<uint32_t>(Image.data() + HEADER_CRC_AT) !=
          RollbackChecksum(0, Image.first(HEADER_CRC_AT))) {
    return false;
  }
  for (size_t k = 0; k < ROLLBACK_FILE_KINDS; ++k) {
    const auto length = GetNativeValue<int64_t>(Image.data() + LENGTHS_AT + 8 * k);
    // ROLLBACK_NO_FILE is the lowest value allowed and marks a kind without a file; anything below
    // it rejects the image.
    if (length < ROLLBACK_NO_FILE) return false;
    Contents.Header.Lengths[k] = length;
  }
  Contents.Header.CommitID = GetNativeValue<uint64_t>(Image.data() + COMMIT_ID_AT);
  Contents.Header.Salt = GetNativeValue<uint64_t>(Image.data() + SALT_AT);

  // at never passes the end of Image, because each record is measured against room first, so the
  // unsigned subtraction cannot wrap. ReadRollbackHeader passes at most a header, for which the
  // loop does not run.
  for (size_t at = ROLLBACK_HEADER_SIZE;
       Image.size() - at >= ROLLBACK_RECORD_FIXED_SIZE + ROLLBACK_RECORD_TRAILER_SIZE;) {
    const uint8_t* start = Image.data() + at;
    const uint8_t kind = start[0];
    const auto position = GetNativeValue<int64_t>(start + POSITION_AT);
    const auto length = GetNativeValue<uint32_t>(start + LENGTH_AT);
    // What is left for the record's bytes once its start and trailer are taken off; the loop
    // condition keeps this from going below zero.
    const size_t room =
        Image.size() - at - ROLLBACK_RECORD_FIXED_SIZE - ROLLBACK_RECORD_TRAILER_SIZE;
    // The length must be checked against room before the span and the checksum touch the bytes. A
    // failure here is the normal end of the list when stale or torn data follows the last whole
    // record.
    if (kind < 1 || kind > ROLLBACK_FILE_KINDS || start[1] != 0 || start[2] != 0 || start[3] != 0 ||
        position < 0 || length == 0 || length > room) {
      break;
    }
    const std::span<const uint8_t> bytes(start + ROLLBACK_RECORD_FIXED_SIZE, length);
    const auto expected = EncodeRollbackRecordEnd(
        Contents.Header.Salt,
        std::span<const uint8_t, ROLLBACK_RECORD_FIXED_SIZE>(start, ROLLBACK_RECORD_FIXED_SIZE),
        bytes);
    // The first mismatch ends the list, because the start of any later record is known only
    // through the lengths before it.
    if (std::memcmp(expected.data(), bytes.data() + length, expected.size()) != 0) break;
    const auto fileKind = static_cast<TRollbackFileKind>(kind);
    // A record can only hold bytes the file had before the flush.
    const int64_t before = Contents.Header.Lengths[RollbackKindIndex(fileKind)];
    // Subtracting avoids the overflow that position + length could cause. With 4096 bytes before
    // the flush and a length of 512, position 3584 is accepted and 3585 is not; a length above
    // 4096 makes the limit negative, which no position meets.
    if (before == ROLLBACK_NO_FILE || position > before - int64_t{length}) break;
    Contents.Records.push_back({fileKind, position, bytes});
    at += ROLLBACK_RECORD_FIXED_SIZE + length + ROLLBACK_RECORD_TRAILER_SIZE;
  }
  return true;
}

}  // namespace zeltim
