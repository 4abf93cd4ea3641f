// The data header's last BLOB signature left below the signatures the records' values carry,
// as a process killed in a commit leaves it: the census finds it, verify reports it, repair
// raises it, and the next value written takes a signature no value has.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_header.h"
#include "engine/storage/records/data_header.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/table_census.h"

namespace zeltim::test {
namespace {

class BlobSignatureCounterTest : public RepairTest {
 protected:
  // Sets the counter in the closed table's data file image.
  void PlantCounter(int32_t Value) {
    const std::string path = FDir.File(FNotesTable + ".dat");
    std::string image = ReadFileContents(path);
    ASSERT_GE(image.size(), DATA_HEADER_SIZE);
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    TDataHeader header;
    DecodeDataHeader(std::span<const uint8_t, DATA_HEADER_SIZE>(bytes, DATA_HEADER_SIZE), header);
    header.LastBlobSignature = Value;
    EncodeDataHeader(header, std::span<uint8_t, DATA_HEADER_SIZE>(bytes, DATA_HEADER_SIZE));
    WriteFileContents(path, image);
  }

  // Adds one block at the end of the closed table's BLOB file, at the head of its free list:
  // the first block of a one-block value under Signature that no record names, as a commit
  // killed after its new value reached the disk and before its record did leaves it.
  void PlantUnnamedFirstBlock(int32_t Signature) {
    const std::string path = FDir.File(FNotesTable + ".blb");
    std::string image = ReadFileContents(path);
    ASSERT_GE(image.size(), BLOB_HEADER_IMAGE_SIZE);
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    TBlobHeader header;
    DecodeBlobHeader(
        std::span<const uint8_t, BLOB_HEADER_IMAGE_SIZE>(bytes, BLOB_HEADER_IMAGE_SIZE), header);
    const int32_t number = header.NextEndingBlock;
    ASSERT_EQ(image.size(), BLOB_HEADER_IMAGE_SIZE + size_t(number - 1) * NOTES_BLOCK_SIZE);
    std::string block(NOTES_BLOCK_SIZE, '\0');
    const TBlockHeader first{.PrevNumber = 0,
                             .NextNumber = header.NextFreeBlock,
                             .Length = 5,
                             .Signature = Signature,
                             .TotalLength = 5};
    EncodeBlockHeader(
        first, std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE>(reinterpret_cast<uint8_t*>(block.data()),
                                                           BLOCK_HEADER_IMAGE_SIZE));
    image += block;
    bytes = reinterpret_cast<uint8_t*>(image.data());
    header.NextFreeBlock = number;
    header.NextEndingBlock = number + 1;
    EncodeBlobHeader(header,
                     std::span<uint8_t, BLOB_HEADER_IMAGE_SIZE>(bytes, BLOB_HEADER_IMAGE_SIZE));
    WriteFileContents(path, image);
  }

  // The counter stands at Expected, and the next value written takes the signature after it.
  void ExpectCounterAndNextValue(int32_t Expected) {
    TDataCursor& cursor = OpenNotes();
    EXPECT_EQ(cursor.LastBlobSignature(), Expected);
    {
      TNotesWriter writer(cursor);
      const TNoteRow added = writer.Insert(4, "deniz", "a new note");
      const std::vector<uint8_t> record = writer.Read(added.Number);
      EXPECT_EQ(
          GetBlobFieldSignature(record.data(), *cursor.GetPhysicalFieldDefinition(NOTES_NOTE)),
          Expected + 1);
    }
    cursor.CloseCursor(false);
  }

  std::vector<std::string> Census() { return TableCensus(FDir.File(FNotesTable + ".dat")); }
};

TEST_F(BlobSignatureCounterTest, ACounterBelowASignatureInUseIsFoundAndRaised) {
  // Two memos, written under signatures 1 and 2.
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  ASSERT_EQ(Census(), std::vector<std::string>{});
  PlantCounter(0);

  const std::string finding = "BLOB signature above the data header's last one: ";
  EXPECT_EQ(Census(), (std::vector<std::string>{
                          finding + "record 1 field Note carries 1, the header 0",
                          finding + "record 1 field Note first block 1 carries 1, the header 0",
                          finding + "record 2 field Note carries 2, the header 0",
                          finding + "record 2 field Note first block 4 carries 2, the header 0"}));

  const TRepairOutcome verify = RunRepair(true);
  EXPECT_FALSE(verify.Result);
  EXPECT_EQ(verify.Lines, std::vector<std::string>{
                              "Invalid last BLOB signature of 0, below the signature 2 in use"});
  const TRepairOutcome repair = RunRepair(false);
  EXPECT_FALSE(repair.Result);
  EXPECT_EQ(repair.Lines, std::vector<std::string>{"Invalid last BLOB signature of 0, below the "
                                                   "signature 2 in use, error fixed"});
  EXPECT_EQ(Census(), std::vector<std::string>{});
  EXPECT_TRUE(RunRepair(true).Result);

  ExpectCounterAndNextValue(2);
}

TEST_F(BlobSignatureCounterTest, AFirstBlockNoRecordNamesRaisesTheCounterToo) {
  CreateThreeNotes();
  PlantUnnamedFirstBlock(9);
  ASSERT_EQ(Census(), std::vector<std::string>{});

  const TRepairOutcome verify = RunRepair(true);
  EXPECT_FALSE(verify.Result);
  EXPECT_EQ(verify.Lines, std::vector<std::string>{
                              "Invalid last BLOB signature of 2, below the signature 9 in use"});
  EXPECT_FALSE(RunRepair(false).Result);
  EXPECT_TRUE(RunRepair(true).Result);

  ExpectCounterAndNextValue(9);
}

}  // namespace
}  // namespace zeltim::test
