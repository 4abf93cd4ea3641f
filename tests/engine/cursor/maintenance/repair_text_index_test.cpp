// Damage to the index file of a table with a full-text index: the file cut short inside its
// pages, or a kilobyte of it overwritten. One repair must leave a table that verifies clean,
// every row with its fields and memo as they were (the data and BLOB files are whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/index/index_header.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

constexpr int32_t TEXT_PAGE_SIZE = 1024;

class RepairTextIndexTest : public RepairTest {
 protected:
  std::string IndexPath() const { return FDir.File(FNotesTable + ".idx"); }

  // The notes table with Name and Note in a full-text index, written through the cursor's own
  // appends so that every key is where the engine puts it; some rows deleted again.
  std::vector<TNoteRow> CreateIndexedNotes(int32_t Count, uint8_t NoteCompression = 0) {
    std::vector<TFieldDefinition> fields = NotesFields();
    fields[NOTES_NOTE - 1].Compression = NoteCompression;
    TDataCursor::TIndexDefinitionArray indexes{};
    indexes[NOTES_BY_ID].IndexName = "ById";
    indexes[NOTES_BY_ID].KeyUnique = true;
    indexes[NOTES_BY_ID].KeyFields[0] = NOTES_ID;
    indexes[NOTES_BY_NAME].IndexName = "ByName";
    indexes[NOTES_BY_NAME].KeyFields[0] = NOTES_NAME;
    indexes[TEXT_INDEX_POS].KeyFields[0] = NOTES_NAME;
    indexes[TEXT_INDEX_POS].KeyFields[1] = NOTES_NOTE;
    TDataCursor& creator = NewCursor();
    creator.SetTableName(FNotesTable);
    creator.SetExclusive(true);
    creator.CreateTable(0, 1, 0, false, "", "Notes", TEXT_PAGE_SIZE, NOTES_BLOCK_SIZE, 0, nullptr,
                        {}, {}, false, fields, 2, indexes, false);

    TDataCursor& cursor = OpenNotes();
    std::mt19937 random(7);
    std::vector<TNoteRow> rows;
    std::vector<int32_t> deleted;
    for (int32_t id = 1; id <= Count; ++id) {
      TNoteRow row;
      row.Id = id;
      row.Name = "w" + std::to_string(random() % 97);
      for (uint32_t words = random() % 60; words > 0; --words) {
        row.Note += "word" + std::to_string(random() % 400) + (words % 7 == 0 ? ". " : " ");
      }
      std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
      cursor.ClearRecord(buffer.data());
      cursor.PutField(NOTES_ID, buffer.data(), &row.Id, false, false);
      cursor.PutField(NOTES_NAME, buffer.data(), row.Name.c_str(), false, false);
      TBlobValues blobs(cursor);
      int32_t size = 0;
      blobs.OpenBlob(NOTES_NOTE, buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
      blobs.PutBlob(NOTES_NOTE, buffer.data(), 0, row.Note.data(),
                    static_cast<int32_t>(row.Note.size()), false);
      cursor.AppendRecord(buffer.data(), true, true, false, false, false);
      row.Number = TDataCursor::GetRecordNo(buffer.data());
      if (id % 9 == 0) {
        cursor.SetCurrentRecord(row.Number);
        std::vector<uint8_t> current(cursor.RecordSize());
        EXPECT_EQ(cursor.GetCurrentRecord(current.data(), false), 0);
        cursor.DeleteRecord(current.data(), true);
      } else {
        rows.push_back(row);
      }
    }
    cursor.CloseCursor(false);
    return rows;
  }

  // The table's three files as they were made, written back before each case.
  void SaveImages() {
    FImages.clear();
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      FImages.push_back(ReadFileContents(FDir.File(FNotesTable + extension)));
    }
  }
  void RestoreImages() {
    size_t i = 0;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      WriteFileContents(FDir.File(FNotesTable + extension), FImages[i++]);
    }
  }
  int64_t Pages() const {
    return (static_cast<int64_t>(FImages[1].size()) - INDEX_PAGES_START) / TEXT_PAGE_SIZE;
  }

  // The index file made again and then cut to Size bytes, or with the kilobyte at Offset
  // overwritten by bytes from Seed.
  void Cut(int64_t Size) {
    RestoreImages();
    std::filesystem::resize_file(IndexPath(), static_cast<uintmax_t>(Size));
  }
  void Overwrite(int64_t Offset, uint32_t Seed) {
    RestoreImages();
    std::mt19937 random(Seed);
    std::string bytes(1024, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::fstream file(IndexPath(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(Offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // One repair mends it all: a verification after it is clean and every row is as it was.
  void ExpectMendedByOneRepair(const std::vector<TNoteRow>& Rows) {
    const TRepairOutcome repair = RunRepair(false);
    const TRepairOutcome after = RunRepair(true);
    ASSERT_TRUE(after.Result) << ::testing::PrintToString(repair.Lines) << "\nthen\n"
                              << ::testing::PrintToString(after.Lines);
    const std::vector<TNoteRow> live = LiveRows();
    ASSERT_EQ(live.size(), Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) {
      EXPECT_EQ(live[i].Id, Rows[i].Id);
      EXPECT_EQ(live[i].Name, Rows[i].Name);
      EXPECT_EQ(live[i].Note, Rows[i].Note) << "id " << Rows[i].Id;
    }
  }

  std::vector<std::string> FImages;
};

TEST_F(RepairTextIndexTest, ACutInsideThePagesIsMendedByOneRepair) {
  const std::vector<TNoteRow> rows = CreateIndexedNotes(160);
  SaveImages();
  // On every page, at its start, inside its header or inside its entries.
  for (int64_t page = 0; page < Pages(); ++page) {
    const int64_t into = page % 3 == 0 ? 0 : page * 157 % TEXT_PAGE_SIZE;
    SCOPED_TRACE("page " + std::to_string(page) + " + " + std::to_string(into));
    Cut(INDEX_PAGES_START + page * TEXT_PAGE_SIZE + into);
    ExpectMendedByOneRepair(rows);
  }
}

TEST_F(RepairTextIndexTest, AnOverwrittenKilobyteIsMendedByOneRepair) {
  const std::vector<TNoteRow> rows = CreateIndexedNotes(160);
  SaveImages();
  // Every page overwritten whole, then kilobytes across two pages.
  for (uint32_t seed = 0; seed < Pages() + 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int64_t offset =
        seed < Pages() ? INDEX_PAGES_START + seed * TEXT_PAGE_SIZE
                       : INDEX_PAGES_START + 512 + (seed * 7919) % ((Pages() - 1) * TEXT_PAGE_SIZE);
    Overwrite(offset, seed);
    ExpectMendedByOneRepair(rows);
  }
}

TEST_F(RepairTextIndexTest, AMemoTheRepairCutsShortTakesItsWordsAlong) {
  const std::vector<TNoteRow> rows = CreateIndexedNotes(40);
  std::filesystem::resize_file(FDir.File(FNotesTable + ".blb"), 512 + 7 * NOTES_BLOCK_SIZE);
  EXPECT_FALSE(RunRepair(false).Result);
  EXPECT_TRUE(RunRepair(true).Result);
  // Every key of the full-text index is one a record makes now: the census of the folder at
  // the end of the test reads them all.
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(live[i].Name, rows[i].Name);
}

// The rebuild of the indexes cannot read the memos (their uncompression fails from then on):
// the run reports the records it could not mend and says the table is still invalid; a
// repair that can read them mends it all.
TEST_F(RepairTextIndexTest, ARepairThatLeavesErrorsSaysSo) {
  const std::vector<TNoteRow> rows = CreateIndexedNotes(12, 6);
  SaveImages();
  Cut(INDEX_PAGES_START + (Pages() - 1) * TEXT_PAGE_SIZE + 100);

  TDataCursor& cursor = NewCursor();
  cursor.SetTableName(FNotesTable);
  cursor.SetExclusive(true);
  std::vector<std::string> lines;
  cursor.SetLogCallback(&lines, [](void* Client, const std::string& Line) {
    static_cast<std::vector<std::string>*>(Client)->push_back(Line);
  });
  cursor.SetSteppedProgressCallback(nullptr, [](void*, const std::string& Step, uint16_t) {
    if (Step != "Repairing indexes") return;
    GetDataEngine()->SetDecompressCallback(
        nullptr,
        [](void*, const void*, int32_t, void*&, int32_t&) { throw std::runtime_error("no"); });
  });
  bool result = true;
  try {
    result = cursor.RepairTable(false, false, true, true, false, false);
  } catch (...) {
    GetDataEngine()->SetDecompressCallback(nullptr, nullptr);
    throw;
  }
  GetDataEngine()->SetDecompressCallback(nullptr, nullptr);
  EXPECT_FALSE(result);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Repair could not fix every error, the table is still invalid");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& Line) {
    return Line.find("during rebuild of index keys") != std::string::npos;
  }));
  EXPECT_FALSE(RunRepair(true).Result);

  EXPECT_FALSE(RunRepair(false).Result);
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(live[i].Note, rows[i].Note);
}

}  // namespace
}  // namespace zeltim::test
