// A BLOB file cut short: below its 512-byte header (empty included) or inside its chains. A
// normal opening refuses it, a verification reports it as damage, and one repair writes the
// header anew, keeps every record and empties only the values whose blocks are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"

namespace zeltim::test {
namespace {

struct TCutRow {
  TNoteRow Row;
  int32_t LastBlock = 0;  // the highest block of its memo's chain, 0 without one
};

class RepairBlobFileCutTest : public RepairTest {
 protected:
  std::string BlobPath() const { return FDir.File(FNotesTable + ".blb"); }

  // Rows with memos of none to four blocks, each with the highest block its chain uses.
  std::vector<TCutRow> CreateRows() {
    CreateNotes();
    TDataCursor& cursor = OpenNotes();
    std::vector<TCutRow> rows;
    {
      TNotesWriter writer(cursor);
      for (int32_t id = 1; id <= 10; ++id) {
        const size_t blocks = static_cast<size_t>(id % 5);
        const size_t size =
            blocks == 0 ? 0 : blocks * NOTES_PAYLOAD - static_cast<size_t>(id % 2) * 100;
        TCutRow row{writer.Insert(id, "n" + std::to_string(id), LongNote(size)), 0};
        for (int32_t block = writer.NoteBlock(row.Row.Number); block != 0;) {
          row.LastBlock = std::max(row.LastBlock, block);
          writer.ChangeBlock(block, [&](TBlock& Block) { block = Block.NextNumber(); });
        }
        rows.push_back(row);
      }
    }
    cursor.CloseCursor(false);
    return rows;
  }

  static std::string Line(const std::string& Text, const TNoteRow& Row) {
    return Text + std::to_string(Row.Number) + " (logical record ID of " +
           std::to_string(Row.RecordID) + ")";
  }
};

TEST_F(RepairBlobFileCutTest, AFileCutBelowItsHeaderIsMendedByOneRepair) {
  for (const int64_t size : {0, 1, 511}) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    FNotesTable = "cut" + std::to_string(size);
    const std::vector<TCutRow> rows = CreateRows();
    std::filesystem::resize_file(BlobPath(), static_cast<uintmax_t>(size));
    EXPECT_EQ(ErrorCodeOf([&] { OpenNotes(); }), ZELTIM_READERR);

    // The block count (and the signature, when the cut reaches it) is wrong, and every
    // value had its blocks in the part that is gone.
    std::vector<std::string> findings = {"Physical BLOB block count not correct"};
    if (size < 25) findings.push_back("Invalid version or signature in BLOB file header");
    std::vector<std::string> values;
    for (const TCutRow& row : rows) {
      if (row.LastBlock == 0) continue;
      values.push_back(Line("Invalid BLOB offset into BLOB file for physical record # ", row.Row));
    }
    const TRepairOutcome verify = RunRepair(true);
    EXPECT_FALSE(verify.Result);
    std::vector<std::string> expected = findings;
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(verify.Lines, expected);
    EXPECT_EQ(std::filesystem::file_size(BlobPath()), static_cast<uintmax_t>(size));

    const TRepairOutcome repair = RunRepair(false);
    EXPECT_FALSE(repair.Result);
    ASSERT_EQ(repair.Lines.size(), expected.size()) << ::testing::PrintToString(repair.Lines);
    for (size_t i = 0; i < findings.size(); ++i)
      EXPECT_EQ(repair.Lines[i], findings[i] + ", error fixed");
    EXPECT_TRUE(RunRepair(true).Result);
    EXPECT_EQ(std::filesystem::file_size(BlobPath()), 512u);

    const std::vector<TNoteRow> live = LiveRows();
    ASSERT_EQ(live.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(live[i].Id, rows[i].Row.Id);
      EXPECT_EQ(live[i].Name, rows[i].Row.Name);
      EXPECT_EQ(live[i].Note, "");
    }
  }
}

TEST_F(RepairBlobFileCutTest, AFileCutInsideItsChainsKeepsTheWholeValues) {
  for (const int32_t keptBlocks : {1, 4, 9}) {
    SCOPED_TRACE("cut after block " + std::to_string(keptBlocks));
    FNotesTable = "chains" + std::to_string(keptBlocks);
    const std::vector<TCutRow> rows = CreateRows();
    std::filesystem::resize_file(BlobPath(),
                                 static_cast<uintmax_t>(512 + keptBlocks * NOTES_BLOCK_SIZE + 100));

    EXPECT_FALSE(RunRepair(true).Result);
    EXPECT_FALSE(RunRepair(false).Result);
    EXPECT_TRUE(RunRepair(true).Result);

    // A value whose chain lay below the cut is whole; the others keep what was left of them.
    const std::vector<TNoteRow> live = LiveRows();
    ASSERT_EQ(live.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(live[i].Id, rows[i].Row.Id);
      EXPECT_EQ(live[i].Name, rows[i].Row.Name);
      if (rows[i].LastBlock <= keptBlocks) {
        EXPECT_EQ(live[i].Note, rows[i].Row.Note) << "id " << rows[i].Row.Id;
      } else {
        EXPECT_EQ(rows[i].Row.Note.rfind(live[i].Note, 0), 0u) << "id " << rows[i].Row.Id;
      }
    }
  }
}

}  // namespace
}  // namespace zeltim::test
