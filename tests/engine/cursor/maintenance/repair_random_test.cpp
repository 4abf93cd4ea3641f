// Random damage to a table's files, seeded: bytes of records, index pages and BLOB blocks
// changed on disk; the repair must end, the table then verify clean, and every record whose
// bytes and blocks were not hit keep its values and its memo. Bytes changed in the headers
// and definitions end in a clean verification or a documented error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_header.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"

namespace zeltim::test {
namespace {

// Builds small tables from a seeded generator, changes bytes in their closed files and checks what
// a repair leaves behind. Build fills a table through a cursor, returns its live rows with the
// block numbers of their memos, measures the layout and closes the cursor; FlipByte then works on
// the plain files at offsets computed from that layout. One test damages records, index pages and
// blocks and remembers which records and blocks it hit, so that the remaining rows can be compared
// with what was written. The other damages headers, where ending in one of the listed error codes
// is accepted too.
struct TRandomRow {
  TNoteRow Row;
  std::vector<int32_t> Blocks;  // of its memo chain
};

// Filled by Build while the cursor is open, then used to aim damage: the random offsets are taken
// modulo these counts and sizes, so they must describe the files as they are on disk.
struct TTableShape {
  int64_t DataHeaderSize = 0;
  int32_t RecordSize = 0;
  int32_t Records = 0;
  int64_t IndexPagesStart = 0;
  int32_t PageSize = 0;
  int32_t Pages = 0;
  int32_t Blocks = 0;
};

// XORs one byte in place, so a nonzero mask is sure to change it; callers draw the mask as 1 +
// random % 255, giving 1 to 255. The second seek is needed because the read moved the position on
// by one, and a file stream needs a reposition between reading and writing.
void FlipByte(const std::string& Path, int64_t Offset, uint8_t Mask) {
  std::fstream file(Path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(Offset);
  char byte = 0;
  file.read(&byte, 1);
  byte = static_cast<char>(byte ^ static_cast<char>(Mask));
  file.seekp(Offset);
  file.write(&byte, 1);
}

class RepairRandomTest : public RepairTest {
 protected:
  std::string FilePath(const char* Extension) const { return FDir.File(FNotesTable + Extension); }

  // A table of Count rows with unique ids, memos of up to four blocks, every fifth row
  // deleted; the live rows with the blocks of their memos, and the table's shape.
  std::vector<TRandomRow> Build(std::mt19937& Random, int32_t Count, TTableShape& Shape) {
    CreateNotes();
    TDataCursor& cursor = OpenNotes();
    std::vector<TRandomRow> rows;
    {
      TNotesWriter writer(cursor);
      for (int32_t id = 1; id <= Count; ++id) {
        // From 0 to 4 * NOTES_PAYLOAD - 1 bytes, which fits in four blocks at most.
        const auto size = static_cast<size_t>(Random() % (4 * NOTES_PAYLOAD));
        const std::string name = "n" + std::to_string(Random() % 11);
        TRandomRow row{writer.Insert(id, name, Random() % 4 == 0 ? "" : LongNote(size)), {}};
        rows.push_back(row);
      }
      // Index 4 holds id 5, index 9 holds id 10 and so on, so these are the same rows that the Id
      // % 5 filter below takes out of the expected list.
      for (size_t i = 4; i < rows.size(); i += 5) writer.Delete(rows[i].Row.Number);
      std::erase_if(rows, [&](const TRandomRow& Row) { return Row.Row.Id % 5 == 0; });
      for (TRandomRow& row : rows) {
        int32_t block = writer.NoteBlock(row.Row.Number);
        // Stops at the end of the chain or once the blocks taken cover the memo: a memo of exactly
        // two payloads gives two blocks, an empty one gives none.
        for (size_t taken = 0; block != 0 && taken * NOTES_PAYLOAD < row.Row.Note.size(); ++taken) {
          row.Blocks.push_back(block);
          writer.ChangeBlock(block, [&](TBlock& Block) { block = Block.NextNumber(); });
        }
      }
    }
    Shape.DataHeaderSize = DataHeaderSize(cursor.PhysicalFieldCount());
    Shape.RecordSize = cursor.DataTable()->RecordSize();
    Shape.Records = cursor.PhysicalRecordsUsed();
    Shape.PageSize = cursor.IndexPageSize();
    Shape.Pages = cursor.PhysicalPagesUsed();
    Shape.Blocks = cursor.PhysicalBlocksUsed();
    cursor.CloseCursor(false);
    // The pages fill the end of the file, so what precedes them is the header area: a file of
    // 20,000 bytes with three pages of 4,096 would have its first page at 7,712.
    Shape.IndexPagesStart = static_cast<int64_t>(std::filesystem::file_size(FilePath(".idx"))) -
                            static_cast<int64_t>(Shape.Pages) * Shape.PageSize;
    return rows;
  }
};

TEST_F(RepairRandomTest, DamagedRecordsPagesAndBlocksLeaveTheRestIntact) {
  int32_t found = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FNotesTable = "random" + std::to_string(seed);
    // The generator's sequence for a given seed is fixed by the C++ standard, so the seed named in
    // the trace is enough to replay a failure.
    std::mt19937 random(seed);
    TTableShape shape;
    const std::vector<TRandomRow> rows = Build(random, 30, shape);

    std::set<int32_t> hitRecords;
    std::set<int32_t> hitBlocks;
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int h = 0; h < hits; ++h) {
      const auto mask = static_cast<uint8_t>(1 + random() % 255);
      switch (random() % 3) {
        case 0: {
          // Record numbers start at 1, hence record - 1 in the offset: record 1 lies directly
          // behind the data header.
          const auto record = static_cast<int32_t>(1 + random() % shape.Records);
          hitRecords.insert(record);
          FlipByte(FilePath(".dat"),
                   shape.DataHeaderSize + int64_t{record - 1} * shape.RecordSize +
                       static_cast<int64_t>(random() % shape.RecordSize),
                   mask);
          break;
        }
        // Index hits are not remembered, because damage to a page excuses no row from the
        // comparison below.
        case 1:
          FlipByte(FilePath(".idx"),
                   shape.IndexPagesStart +
                       static_cast<int64_t>(random() % shape.Pages) * shape.PageSize +
                       static_cast<int64_t>(random() % shape.PageSize),
                   mask);
          break;
        default: {
          const auto block = static_cast<int32_t>(1 + random() % shape.Blocks);
          hitBlocks.insert(block);
          // Block 1 starts right after the 512 bytes of the file's header.
          FlipByte(FilePath(".blb"),
                   512 + int64_t{block - 1} * NOTES_BLOCK_SIZE +
                       static_cast<int64_t>(random() % NOTES_BLOCK_SIZE),
                   mask);
          break;
        }
      }
    }

    const TRepairOutcome repair = RunRepair(false);
    // A false result means that the repair had something to report, not that it failed.
    if (!repair.Result) ++found;
    const TRepairOutcome after = RunRepair(true);
    EXPECT_TRUE(after.Result) << (after.Lines.empty() ? "" : after.Lines.front());

    std::map<int32_t, TNoteRow> live;
    for (const TNoteRow& row : LiveRows()) live[row.Id] = row;
    for (const TRandomRow& row : rows) {
      if (hitRecords.contains(row.Row.Number)) continue;
      if (std::any_of(row.Blocks.begin(), row.Blocks.end(),
                      [&](int32_t Block) { return hitBlocks.contains(Block); })) {
        continue;
      }
      // Must stop the test here: the operator[] below would insert an empty row for a missing id.
      ASSERT_TRUE(live.contains(row.Row.Id)) << "id " << row.Row.Id;
      EXPECT_EQ(live[row.Row.Id].Name, row.Row.Name);
      EXPECT_EQ(live[row.Row.Id].Note, row.Row.Note) << "id " << row.Row.Id;
    }
  }
  // A byte of unused room in a page, a block or a string goes unnoticed; the rest is found.
  EXPECT_GE(found, 8);
}

TEST_F(RepairRandomTest, DamagedHeadersEndCleanOrInADocumentedError) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FNotesTable = "header" + std::to_string(seed);
    std::mt19937 random(seed);
    TTableShape shape;
    Build(random, 8, shape);
    // The array is a temporary, but the pointer copied out of it refers to a string literal and
    // stays valid.
    const char* extension = std::array{".dat", ".idx", ".blb"}[random() % 3];
    // Comparing with std::string compares the characters; two plain pointers would compare
    // addresses.
    const int64_t headerBytes = extension == std::string(".dat")   ? shape.DataHeaderSize
                                : extension == std::string(".idx") ? shape.IndexPagesStart
                                                                   : 512;
    FlipByte(FilePath(extension), static_cast<int64_t>(random() % headerBytes),
             static_cast<uint8_t>(1 + random() % 255));

    // The repair and the verification share one call, so an error from either gives the code, and
    // 0 means that both ran to their end.
    const uint16_t code = ErrorCodeOf([&] {
      RunRepair(false);
      EXPECT_TRUE(RunRepair(true).Result);
    });
    EXPECT_TRUE(code == 0 || code == ZELTIM_HEADERCORRUPT || code == ZELTIM_BADSIGNATURE ||
                code == ZELTIM_OLDVERSION || code == ZELTIM_CANNOTLOADLDDRV ||
                code == ZELTIM_NOTSUFFTABLERIGHTS || code == ZELTIM_BLOBLIMIT ||
                code == ZELTIM_FILECORRUPT || code == ZELTIM_INDEXCORRUPT)
        << code;
  }
}

}  // namespace
}  // namespace zeltim::test
