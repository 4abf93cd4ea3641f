// The rollback file's image read back as untrusted input: a record cut short or damaged ends
// the records (its overwrite never happened), a header that is not whole means nothing was
// overwritten, and a record can only name bytes its file had before the flush.
#include "engine/storage/rollback/rollback_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zeltim::test {
namespace {

// The flush's mark, shared by the header and the records' ends; a differing value in the header
// cuts the records off from it.
constexpr uint64_t SALT = 0x1122334455667788u;

// Builds one record as it lies in the file: start, the saved bytes, end. The end is computed from
// the salt, the encoded start and the bytes, so it has to come last and ties the three together.
std::vector<uint8_t> Record(TRollbackFileKind Kind, int64_t Position, const std::string& Bytes,
                            uint64_t Salt = SALT) {
  const auto start = EncodeRollbackRecordStart(Kind, Position, static_cast<uint32_t>(Bytes.size()));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(Bytes.data()),
                                       Bytes.size());
  const auto end = EncodeRollbackRecordEnd(Salt, start, bytes);
  std::vector<uint8_t> image(start.begin(), start.end());
  image.insert(image.end(), bytes.begin(), bytes.end());
  image.insert(image.end(), end.begin(), end.end());
  return image;
}

// A header with the data file 1000 bytes long and two records after it.
std::vector<uint8_t> TwoRecords() {
  TRollbackHeader header;
  // The old lengths of the data, index and BLOB files, in that order; this table has no BLOB file.
  header.Lengths = {1000, 500, ROLLBACK_NO_FILE};
  header.CommitID = 0x0102030405060708u;
  header.Salt = SALT;
  const auto head = EncodeRollbackHeader(header);
  std::vector<uint8_t> image(head.begin(), head.end());
  for (const auto& record : {Record(TRollbackFileKind::Data, 0, "stamp"),
                             Record(TRollbackFileKind::Index, 100, "page bytes")}) {
    image.insert(image.end(), record.begin(), record.end());
  }
  return image;
}

// Records must come back in file order, with kind, position and bytes intact. The ASSERT checks
// stop the test before Records[1] is read from a list that is too short.
TEST(RollbackImage, RecordsComeBackInTheirOrderWithTheHeader) {
  const std::vector<uint8_t> image = TwoRecords();
  TRollbackContents contents;
  ASSERT_TRUE(DecodeRollbackImage(image, contents));
  EXPECT_EQ(contents.Header.Lengths[0], 1000);
  EXPECT_EQ(contents.Header.Lengths[2], ROLLBACK_NO_FILE);
  EXPECT_EQ(contents.Header.CommitID, 0x0102030405060708u);
  ASSERT_EQ(contents.Records.size(), 2u);
  EXPECT_EQ(contents.Records[1].Kind, TRollbackFileKind::Index);
  EXPECT_EQ(contents.Records[1].Position, 100);
  EXPECT_EQ(std::string(contents.Records[1].Bytes.begin(), contents.Records[1].Bytes.end()),
            "page bytes");
}

// One way to spoil the image of TwoRecords, with what decoding must still give: whether the header
// is accepted and how many records precede the damage.
struct TDamage {
  const char* Name;
  std::function<void(std::vector<uint8_t>&)> Apply;
  bool HeaderSound;
  size_t Records;
};

// Decoding stops at the first bad record, so damage to the first leaves none, although the second
// is still intact behind it. Damage to the second leaves one. In both cases the call answers true,
// because the header is whole; it answers false just when the header itself fails.
TEST(RollbackImage, DamageEndsTheRecordsOrTheWholeImage) {
  // Offset of the second record: the header, then the first record's fixed part, its five bytes
  // "stamp" and its trailer. The record starts with its file kind, which one of the cases
  // overwrites.
  const size_t secondAt =
      ROLLBACK_HEADER_SIZE + ROLLBACK_RECORD_FIXED_SIZE + 5 + ROLLBACK_RECORD_TRAILER_SIZE;
  const std::vector<TDamage> damages = {
      {"last record cut short", [](auto& Image) { Image.pop_back(); }, true, 1},
      {"last record's bytes changed", [](auto& Image) { Image[Image.size() - 6] ^= 1; }, true, 1},
      {"first record's length too long",
       [](auto& Image) { Image[ROLLBACK_HEADER_SIZE + 12] = 0xFF; }, true, 0},
      {"unknown file kind", [&](auto& Image) { Image[secondAt] = 9; }, true, 1},
      {"header cut short", [](auto& Image) { Image.resize(ROLLBACK_HEADER_SIZE - 1); }, false, 0},
      {"header's length changed", [](auto& Image) { Image[16] ^= 1; }, false, 0},
      {"nothing", [](auto& Image) { Image.clear(); }, false, 0},
      // A later flush wrote a header of its own over an earlier one's: the earlier records
      // after it are not this flush's.
      {"header of another flush",
       [](auto& Image) {
         TRollbackHeader other;
         other.Lengths = {1000, 500, ROLLBACK_NO_FILE};
         // The lengths match the old header, so the records would pass the range check. They fail
         // because their ends were computed with SALT and this header says SALT + 1.
         other.Salt = SALT + 1;
         const auto head = EncodeRollbackHeader(other);
         std::copy(head.begin(), head.end(), Image.begin());
       },
       true, 0},
  };
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    // Each case starts from a fresh image, so damages do not add up.
    std::vector<uint8_t> image = TwoRecords();
    damage.Apply(image);
    TRollbackContents contents;
    EXPECT_EQ(DecodeRollbackImage(image, contents), damage.HeaderSound);
    EXPECT_EQ(contents.Records.size(), damage.Records);
  }
}

TEST(RollbackImage, AClearedHeaderIsNoFlush) {
  std::vector<uint8_t> image = TwoRecords();
  EXPECT_FALSE(RollbackImageCleared(image));
  // The records behind the header stay in place: the header bytes alone decide whether the image
  // counts as cleared.
  std::fill_n(image.begin(), ROLLBACK_HEADER_SIZE, 0);
  EXPECT_TRUE(RollbackImageCleared(image));
  // An image shorter than a header counts as cleared too, as long as the bytes it has are zero.
  EXPECT_TRUE(RollbackImageCleared(std::span(image).first(ROLLBACK_HEADER_SIZE - 1)));
  // A single non-zero byte at the header's end is enough to make the image not cleared, yet it
  // does not make a header that decodes. The two functions therefore both answer false here, and
  // one is not the opposite of the other.
  image[ROLLBACK_HEADER_SIZE - 1] = 1;  // a header cut short over a cleared one
  EXPECT_FALSE(RollbackImageCleared(image));
  TRollbackContents contents;
  EXPECT_FALSE(DecodeRollbackImage(image, contents));
}

// Both records are well formed and carry the right salt, so the range check alone can refuse them.
// Three bytes at 998 end at 1001, past the data file's old 1000. The BLOB file did not exist, so
// even position 0 is out of range.
TEST(RollbackImage, ARecordBeyondItsFilesOldLengthIsRefused) {
  TRollbackHeader header;
  header.Lengths = {1000, 500, ROLLBACK_NO_FILE};
  header.Salt = SALT;
  const auto head = EncodeRollbackHeader(header);
  for (const auto& [kind, position] : std::vector<std::pair<TRollbackFileKind, int64_t>>{
           {TRollbackFileKind::Data, 998}, {TRollbackFileKind::Blob, 0}}) {
    std::vector<uint8_t> image(head.begin(), head.end());
    const auto record = Record(kind, position, "abc");
    image.insert(image.end(), record.begin(), record.end());
    TRollbackContents contents;
    // The header stays valid, so decoding succeeds; the refused record is simply absent from the
    // list.
    ASSERT_TRUE(DecodeRollbackImage(image, contents));
    EXPECT_TRUE(contents.Records.empty()) << position;
  }
}

}  // namespace
}  // namespace zeltim::test
