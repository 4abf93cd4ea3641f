// Copying the table a cursor reads into another table: into the in-memory database or
// another folder with identifiers, hashes and counters kept, without indexes, over an
// existing table, through a filter, with a hidden field left out (indexes renumbered, hashes
// made afresh), and never onto the source itself.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

// Checks table copies by turning a table into text and comparing the texts of source and copy.
// MakeSource fills the stock table and returns the cursor still open on it, CopyTable is called on
// that cursor, and OpenCopy opens the result for Rows to read. Rows moves the cursor and switches
// its index, leaving it in physical order, so a caller cannot count on the position it had before.
// The test of copies onto the source compares the bytes of the source's files instead, and
// therefore flushes first.
class CopyTableTest : public RecordChangesTest {
 protected:
  // The stock table with Count records, every fourth deleted again; the source cursor is
  // left open on it.
  TDataCursor& MakeSource(int32_t Count) {
    CreateStock(Directory());
    TDataCursor& cursor = OpenCursor(true);
    std::vector<int32_t> numbers;
    // For i = 10 the record is 10, "k990", group 2, 40 and a memo of 970 % 900 = 70 characters.
    // Among the live records the text and the fourth field fall as i rises, so their order is the
    // reverse of the order of entry.
    for (int32_t i = 0; i < Count; ++i) {
      numbers.push_back(Append(cursor, {i, "k" + std::to_string(1000 - i), i % 4, 50 - i,
                                        std::string(static_cast<size_t>(i * 97 % 900), 'n')}));
    }
    // Deletes i = 0, 4, 8 and so on, which is exactly group 0. Groups 1 to 3 stay whole and the
    // identifiers get gaps, so a copy that renumbered its records would show.
    for (size_t i = 0; i < numbers.size(); i += 4) Delete(cursor, numbers[i]);
    // No record holds a 77, so a copy can report it only by taking over the counter itself.
    cursor.SetLastAutoIncID(77);
    return cursor;
  }

  // Each live record by identifier: the values of the named fields (memo included) and the
  // stored hash; for every index whether it reaches every record once.
  static std::string Rows(TDataCursor& Cursor, bool WithHash = true) {
    // Sorted by identifier, so the text does not depend on the order in which the records are
    // stored.
    std::map<int32_t, std::string> rows;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      std::ostringstream row;
      for (uint16_t field = 1; field <= Cursor.FieldCount(); ++field) {
        const TFieldDefinition& definition = *Cursor.GetFieldDefinition(field);
        if (definition.Hidden) continue;
        row << definition.FieldName << "=";
        if (definition.DataType == dtBlob) {
          // The blob is opened on a copy of the record, so the hash below is calculated from the
          // bytes as they were read. A memo adds its length to the row.
          std::vector<uint8_t> copy(buffer);
          TBlobValues blobs(Cursor);
          int32_t size = 0;
          blobs.OpenBlob(field, copy.data(), BLOB_OPEN_READ, false, false, size);
          row << size;
          blobs.FreeBlob(field, copy.data(), false, false);
        } else if (definition.DataType == dtString) {
          char text[64] = {};
          bool blank = true;
          Cursor.GetField(field, buffer.data(), text, blank);
          row << text;
        } else {
          row << IntField(Cursor, buffer.data(), field);
        }
        row << " ";
      }
      const TMD5Digest hash = TDataCursor::GetRecordHash(buffer.data());
      if (WithHash) {
        // "fits" compares the stored hash with one calculated from the record. The bytes follow as
        // well, because a hash made afresh would also fit, yet may differ from the source's.
        row << "hash " << (hash == Cursor.CalcRecordHash(buffer.data()) ? "fits" : "WRONG");
        for (uint8_t byte : hash.Bytes) row << " " << int(byte);
      }
      rows[TDataCursor::GetRecordID(buffer.data())] = row.str();
    }
    std::ostringstream out;
    for (const auto& [id, row] : rows) out << id << ": " << row << "\n";
    // Slot 0 is the primary index and the others follow up to IndexCount(), so a table with two
    // further indexes gives three lines.
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Cursor.IndexCount(); ++slot) {
      Cursor.SetIndexPos(slot);
      Cursor.SetToBegin();
      // A multiset rather than a set, so that a record reached twice through an index counts as a
      // difference, just like one that is missed.
      std::multiset<int32_t> reached;
      while (Cursor.GetNextRecord(buffer.data()) == 0) {
        reached.insert(TDataCursor::GetRecordID(buffer.data()));
      }
      std::multiset<int32_t> expected;
      for (const auto& entry : rows) expected.insert(entry.first);
      out << "index " << int(slot) << (reached == expected ? " whole" : " DIFFERS") << "\n";
    }
    Cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    out << "lastid " << Cursor.LastRecordID() << " autoinc " << Cursor.LastAutoIncID() << "\n";
    return out.str();
  }

  TDataCursor& OpenCopy(TDataDirectory* Owner, const std::string& Name = "copy") {
    TDataCursor& cursor = NewCursor(Owner);
    cursor.SetTableName(Name);
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    return cursor;
  }

  std::vector<std::string> SourceImages() const {
    std::vector<std::string> images;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      images.push_back(ReadFileContents(FDir.File(std::string(SAMPLE_TABLE) + extension)));
    }
    return images;
  }
};

TEST_F(CopyTableTest, CopiesIntoTheMemoryDatabaseAndOtherFoldersKeepingIdentifiersAndHashes) {
  TTempDir other;
  TDataCursor& source = MakeSource(40);
  // Taken before the first copy, so it also stands for the source as it was before any copying.
  const std::string expected = Rows(source);
  struct TTarget {
    std::string Given;
    bool InMemory;
  };
  for (const TTarget& target :
       {TTarget{"memory", true}, TTarget{" \\MEMORY\\ ", true}, TTarget{other.Path(), false}}) {
    SCOPED_TRACE(target.Given);
    // The length of the given text tells the copies apart: "memory" gives copy6 and the spelling
    // with blanks and backslashes gives copy10, so the two do not replace each other in the one
    // memory database.
    const std::string name = "copy" + std::to_string(target.Given.size());
    source.CopyTable(target.Given, name, true, false, true);
    TDataDirectory* owner = Directory()->DataSession()->OpenDataDirectory(
        target.InMemory ? "Memory" : other.Path(), target.InMemory ? "" : other.Path(), false,
        false, false);
    TDataCursor& copy = OpenCopy(owner, name);
    EXPECT_EQ(Rows(copy), expected);
    EXPECT_EQ(copy.IndexCount(), 3);
    EXPECT_EQ(copy.GetIndexDefinition(STOCK_BY_TAG)->IndexName, "ByTag");
    copy.CloseCursor(false);
  }
  EXPECT_TRUE(PlainFileExists(other.File("copy" + std::to_string(other.Path().size()) + ".dat")));
}

TEST_F(CopyTableTest, WithoutIndexesOnlyTheAutomaticPrimaryIndexIsMade) {
  TDataCursor& source = MakeSource(12);
  source.CopyTable("", "copy", false, false, true);
  TDataCursor& copy = OpenCopy(Directory());
  // IndexCount() leaves out the primary index, so it is 0 here although the primary slot is
  // filled. A first key field of 0 in the text slot means that no field is indexed there.
  EXPECT_EQ(copy.IndexCount(), 0);
  EXPECT_TRUE(IsAutoPrimaryIndex(*copy.GetIndexDefinition(PRIMARY_INDEX_POS)));
  EXPECT_EQ(copy.GetIndexDefinition(TEXT_INDEX_POS)->KeyFields[0], 0);
  EXPECT_EQ(copy.TotalRecordCount(), 9);
}

TEST_F(CopyTableTest, AnExistingTableIsReplacedAndAFilterDecidesTheRecords) {
  TDataCursor& source = MakeSource(20);
  source.CopyTable("", "copy", true, false, true);
  int32_t handle = 0;
  source.AddFilter(nullptr, "Grp = 2", nullptr, true, nullptr, false, false, false, false, handle);
  source.ActivateFilter(handle);
  // The other spelling must reach the table made above, since the result is then opened as "copy".
  // Of 20 records, i = 2, 6, 10, 14 and 18 are in group 2, hence the five expected.
  source.CopyTable("", "COPY", true, false, true);
  TDataCursor& copy = OpenCopy(Directory());
  EXPECT_EQ(copy.TotalRecordCount(), 5);
  std::vector<uint8_t> buffer(copy.RecordSize());
  copy.SetToBegin();
  while (copy.GetNextRecord(buffer.data()) == 0) EXPECT_EQ(IntField(copy, buffer.data(), 3), 2);
  // The copy was opened exclusively, so it is closed before the next CopyTable replaces it.
  copy.CloseCursor(false);
  // Without data the copy is the empty table.
  source.CopyTable("", "copy", true, false, false);
  TDataCursor& empty = OpenCopy(Directory());
  EXPECT_EQ(empty.TotalRecordCount(), 0);
  EXPECT_EQ(empty.IndexCount(), 3);
}

// A hidden field is left out, so the later fields move up: the indexes over them name the
// copy's numbers, the index over the hidden field is not copied, and every record gets a hash
// of its own fields.
TEST_F(CopyTableTest, AHiddenFieldIsLeftOutAndTheIndexesFollowTheFields) {
  TDataCursor& source = MakeSource(16);
  std::vector<TFieldDefinition> visible;
  for (uint16_t field = 1; field <= source.FieldCount(); ++field) {
    visible.push_back(*source.GetFieldDefinition(field));
  }
  // The vector counts from 0 and the fields from 1, so this hides field 2, the "k" text.
  visible[1].Hidden = true;
  source.SetFieldMapping(visible);
  const std::string expected = Rows(source, false);
  source.CopyTable("", "copy", true, false, true);
  TDataCursor& copy = OpenCopy(Directory());
  EXPECT_EQ(copy.PhysicalFieldCount(), 4);
  ASSERT_EQ(copy.IndexCount(), 2);
  EXPECT_EQ(copy.GetIndexDefinition(1)->IndexName, "ByGrp");
  // The group was field 3 in the source and is field 2 in the copy; the key after it moves from 4
  // to 3 in the same way.
  EXPECT_EQ(copy.GetIndexDefinition(1)->KeyFields[0], 2);
  EXPECT_EQ(copy.GetIndexDefinition(2)->KeyFields[0], 3);
  std::string rows = Rows(copy);
  EXPECT_EQ(rows.find("WRONG"), std::string::npos) << rows;
  // The records and the closing counter line must match the source's text. Only the index lines
  // between them are replaced, because the source has one index more.
  EXPECT_EQ(Rows(copy, false), expected.substr(0, expected.find("index")) +
                                   "index 0 whole\nindex 1 whole\nindex 2 whole\n" +
                                   expected.substr(expected.find("lastid")));
}

TEST_F(CopyTableTest, ACopyOntoItselfFailsWithNothingChanged) {
  TDataCursor& source = MakeSource(10);
  // Writes out what is still buffered first, as a later write of it would change the files and
  // look like damage done by the copy.
  source.FlushBuffers(true, false, true, true, true);
  const std::vector<std::string> before = SourceImages();
  const std::string folder = FDir.Path();
  // Four ways to name the source: no folder and another case, the file extension, surplus
  // backslashes with a leading blank, and the folder without its last character.
  for (const auto& [directory, name] : std::vector<std::pair<std::string, std::string>>{
           {"", "ORDERS"},
           {folder, "orders.dat"},
           {folder + "\\\\", " Orders"},
           {folder.substr(0, folder.size() - 1), "orders"}}) {
    SCOPED_TRACE(directory + "|" + name);
    EXPECT_EQ(ErrorCodeOf([&] { source.CopyTable(directory, name, true, false, true); }),
              ZELTIM_OSEACCES);
    // Compared inside EXPECT_TRUE, so a failure does not print whole files.
    EXPECT_TRUE(SourceImages() == before);
  }
  EXPECT_EQ(source.TotalRecordCount(), 7);
}

}  // namespace
}  // namespace zeltim::test
