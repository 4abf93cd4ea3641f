// Verifying and repairing a table: one fault per small table, the exact lines of the
// verification and of the repair, the verdicts, a clean verification afterwards and the rows
// that survive; the guards; the check of one chain and the BLOB space statistic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"

namespace zeltim::test {
namespace {

using TDamage = std::function<void(TNotesWriter&, TDataCursor&, const std::vector<TNoteRow>&)>;

// One row of the fault table: Damage is applied to a fresh table of three notes, then a
// verification must give exactly VerifyLines and a repair exactly RepairLines, in that order of
// lines. Empty RepairLines also mean that the repair must return true.
struct TRepairCase {
  const char* Name;
  TDamage Damage;
  std::vector<std::string> VerifyLines;
  std::vector<std::string> RepairLines;
  // Passed to both the verification and the repair of the case, but not to the final verification,
  // which must be clean without it.
  bool ForceIndexRebuild = false;
};

// The tail that many messages share: Record(2, 2) gives "2 (logical record ID of 2)". A few repair
// messages lack the space before the bracket and are therefore spelled out in the cases.
std::string Record(int32_t Number, int32_t ID) {
  return std::to_string(Number) + " (logical record ID of " + std::to_string(ID) + ")";
}

// The first field starts right behind the record header. Its value starts one byte later, since a
// field takes one byte more than its DataSize, so the tests write the id at IdOffset + 1.
constexpr size_t IdOffset = RECORD_HEADER_SIZE;

// The lowest byte of the counter's value: hashed, in no index.
size_t CounterByte(TDataCursor& Cursor) {
  // The added 1 steps over the field's leading byte to the value itself.
  return Cursor.GetPhysicalFieldDefinition(NOTES_COUNTER)->Offset + 1u;
}

// The last byte of the stored record, which lies past every field (records are padded to a
// multiple of 8): counted by the hash as every byte outside the BLOB and hidden fields is.
size_t ByteOfNoField(TDataCursor& Cursor) {
  size_t end = 0;
  for (uint16_t position = 1; position <= Cursor.PhysicalFieldCount(); ++position) {
    const TFieldDefinition& field = *Cursor.GetPhysicalFieldDefinitionByPos(position);
    // The extra 1 counts the field's leading byte, so end is the first offset behind the furthest
    // field. With fields ending at 59 in a record of 64 bytes, the byte returned is 63; a record
    // without padding fails the expectation below.
    end = std::max(end, size_t{field.Offset} + field.DataSize + 1);
  }
  const size_t last = Cursor.PhysicalRecordSize() - 1u;
  EXPECT_GE(last, end) << "the record has no byte outside its fields";
  return last;
}

// Changes the reference alone. The field's signature and its has-value flag stay as they were, so
// a case that needs them to agree with the new reference has to set them itself.
void SetNoteReference(TDataCursor& Cursor, uint8_t* Buffer, int32_t Reference) {
  PutBlobReference(Buffer, *Cursor.GetPhysicalFieldDefinition(NOTES_NOTE), Reference);
}

class RepairTableTest : public RepairTest {};

// Runs the same sequence over each case: build, damage, verify twice, repair, verify again. Lines
// are compared whole and in order, so a fault that sets off a second finding must list both.
TEST_F(RepairTableTest, EachFaultIsReportedRepairedAndThenVerifiesClean) {
  const std::string indexes = "Indexes do not match record data and are invalid";
  // Blocks a cut or dropped chain no longer holds, which a repair puts on the free list.
  const std::string LOST = "BLOB blocks neither in use nor on the free block list in BLOB file: ";
  const std::vector<TRepairCase> cases = {
      {"valid table", [](TNotesWriter&, TDataCursor&, const std::vector<TNoteRow>&) {}, {}, {}},
      {"duplicate record ID",
       [](TNotesWriter& Writer, TDataCursor&, const std::vector<TNoteRow>& Rows) {
         // Records 2 and 3 now share record ID 2, and the finding is expected on the later one. No
         // checksum line is expected, unlike for a changed data byte.
         Writer.Change(Rows[2].Number, [&](uint8_t* Buffer) {
           TDataCursor::PutRecordID(Rows[1].RecordID, Buffer);
         });
       },
       {"Record ID 2 for physical record # 3 is invalid", indexes},
       {"Record ID 2 for physical record # 3 is invalid, error fixed",
        indexes + ", starting to fix indexes", "Invalid indexes fixed"}},
      {"changed data byte",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // An increment changes the byte even at 255, where it wraps to 0. As the counter is in no
         // index, the checksum is the only finding.
         Writer.Change(Rows[1].Number, [&](uint8_t* Buffer) { Buffer[CounterByte(Cursor)]++; });
       },
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
        "most likely corrupted"},
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
        "most likely corrupted, error fixed"}},
      {"changed byte of no field",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         Writer.Change(Rows[1].Number, [&](uint8_t* Buffer) { Buffer[ByteOfNoField(Cursor)]++; });
       },
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
        "most likely corrupted"},
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
        "most likely corrupted, error fixed"}},
      {"BLOB reference past the file",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // Record 2 holds the memo "short" in a single block; with its reference gone that block
         // belongs to no chain, which gives the count of 1.
         Writer.Change(Rows[1].Number,
                       [&](uint8_t* Buffer) { SetNoteReference(Cursor, Buffer, 99999); });
       },
       {"Invalid BLOB offset into BLOB file for physical record # " + Record(2, 2), LOST + "1"},
       {"Invalid BLOB offset into BLOB file for physical record # 2(logical record ID of 2), "
        "error fixed",
        LOST + "1, error fixed"}},
      {"zero BLOB reference of a field that is not NULL",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // Record 3 was written without a memo, so its reference is already 0. Setting the flag
         // alone creates the contradiction, and since no chain is cut no lost blocks are expected.
         Writer.Change(Rows[2].Number, [&](uint8_t* Buffer) {
           SetFieldHasValue(Buffer, *Cursor.GetPhysicalFieldDefinition(NOTES_NOTE), true);
         });
       },
       {"Invalid BLOB offset into BLOB file for physical record # " + Record(3, 3)},
       {"Invalid BLOB offset into BLOB file for physical record # 3(logical record ID of 3), "
        "error fixed"}},
      {"chain looping back to its own block",
       [](TNotesWriter& Writer, TDataCursor&, const std::vector<TNoteRow>& Rows) {
         const int32_t first = Writer.NoteBlock(Rows[0].Number);
         int32_t second = 0;
         // This call only reads the link to the second block; the next one does the damage.
         Writer.ChangeBlock(first, [&](TBlock& Block) { second = Block.NextNumber(); });
         // The 1,200-byte memo fills three blocks. Linking the second back to the first leaves two
         // reachable, too few for the stored size, and the third becomes the one lost block.
         Writer.ChangeBlock(second, [&](TBlock& Block) { Block.SetNextNumber(first); });
       },
       {"Recursive intra-block pointer in BLOB file for physical record # " + Record(1, 1),
        "BLOB size mismatch in BLOB file for physical record # " + Record(1, 1), LOST + "1"},
       {"Recursive intra-block pointer in BLOB file for physical record # " + Record(1, 1) +
            ", error fixed",
        "BLOB size mismatch in BLOB file for physical record # " + Record(1, 1) + ", error fixed",
        LOST + "1, error fixed"}},
      {"chain pointing outside the file",
       [](TNotesWriter& Writer, TDataCursor&, const std::vector<TNoteRow>& Rows) {
         // The very first link is broken, so only the first of the three blocks can be reached and
         // the other two are lost.
         Writer.ChangeBlock(Writer.NoteBlock(Rows[0].Number),
                            [](TBlock& Block) { Block.SetNextNumber(5000); });
       },
       {"Invalid intra-block pointer in BLOB file for physical record # " + Record(1, 1),
        "BLOB size mismatch in BLOB file for physical record # " + Record(1, 1), LOST + "2"},
       {"Invalid intra-block pointer in BLOB file for physical record # " + Record(1, 1) +
            ", error fixed",
        "BLOB size mismatch in BLOB file for physical record # " + Record(1, 1) + ", error fixed",
        LOST + "2, error fixed"}},
      {"wrong block length",
       [](TNotesWriter& Writer, TDataCursor&, const std::vector<TNoteRow>& Rows) {
         // The block holds the five bytes of "short" but now claims 3, so verification also sees
         // the size disagree. The repair is expected to report the block length alone, with no
         // size mismatch after it.
         Writer.ChangeBlock(Writer.NoteBlock(Rows[1].Number),
                            [](TBlock& Block) { Block.SetLength(3); });
       },
       {"Invalid block size in BLOB file for physical record # " + Record(2, 2),
        "BLOB size mismatch in BLOB file for physical record # " + Record(2, 2)},
       {"Invalid block size in BLOB file for physical record # " + Record(2, 2) + ", error fixed"}},
      {"another record's chain",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // Reference and signature are both copied from record 1, so the chain looks right for
         // record 2 as well and the fault is that two records claim it. Record 2 is the one
         // reported, and the block it held before is lost.
         const std::vector<uint8_t> first = Writer.Read(Rows[0].Number);
         const TFieldDefinition& note = *Cursor.GetPhysicalFieldDefinition(NOTES_NOTE);
         Writer.Change(Rows[1].Number, [&](uint8_t* Buffer) {
           PutBlobReference(Buffer, note, GetBlobReference(first.data(), note));
           PutBlobFieldSignature(Buffer, note, GetBlobFieldSignature(first.data(), note));
         });
       },
       {"Invalid BLOB offset in BLOB file for physical record # " + Record(2, 2), LOST + "1"},
       {"Invalid BLOB offset in BLOB file for physical record # " + Record(2, 2) + ", error fixed",
        LOST + "1, error fixed"}},
      {"blocks outside every chain and the free list",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // Reference and flag are cleared together, so the record itself is consistent and the
         // three blocks of its memo are the whole finding.
         Writer.Change(Rows[0].Number, [&](uint8_t* Buffer) {
           SetNoteReference(Cursor, Buffer, 0);
           SetFieldHasValue(Buffer, *Cursor.GetPhysicalFieldDefinition(NOTES_NOTE), false);
         });
       },
       {LOST + "3"},
       {LOST + "3, error fixed"}},
      {"key missing from an index",
       [](TNotesWriter& Writer, TDataCursor&, const std::vector<TNoteRow>& Rows) {
         // The vector returned by Read lives until the end of this statement, long enough for
         // RemoveKey to use its buffer.
         Writer.RemoveKey(NOTES_BY_NAME, Writer.Read(Rows[1].Number).data());
       },
       {indexes},
       {indexes + ", starting to fix indexes", "Invalid indexes fixed"}},
      {"stale key of a table without live records",
       [](TNotesWriter& Writer, TDataCursor& Cursor, const std::vector<TNoteRow>& Rows) {
         // Each record is marked free with a link of 0, so none points to another, while the index
         // keys are left in place.
         for (const TNoteRow& row : Rows) {
           Writer.Change(row.Number, [](uint8_t* Buffer) {
             TDataCursor::PutRecordStatus(RECORD_FREE, Buffer);
             TDataCursor::PutRecordNo(0, Buffer);
           });
         }
         // The stored count must agree with the freed records, or a wrong total would be reported
         // next to the stale keys.
         Cursor.DataTable()->SetRecordCount(0);
       },
       {indexes},
       {indexes + ", starting to fix indexes", "Invalid indexes fixed"}},
      {"forced rebuild of a valid table",
       [](TNotesWriter&, TDataCursor&, const std::vector<TNoteRow>&) {},
       {indexes},
       {},
       true},
      {"counters behind the records",
       [](TNotesWriter&, TDataCursor& Cursor, const std::vector<TNoteRow>&) {
         // Three records carry record IDs 1 to 3, so a last ID of 1 is too low and a total of 7
         // too high. Each message quotes the stored value, not the right one.
         Cursor.SetLastRecordID(1);
         Cursor.SetLastAutoIncID(5);
         Cursor.SetTotalRecordCount(7);
       },
       {"Invalid next available record ID of 1", "Invalid next available auto-increment value of 5",
        "Invalid total record count of 7"},
       {"Invalid next available record ID of 1, error fixed",
        "Invalid next available auto-increment value of 5, error fixed",
        "Invalid total record count of 7, error fixed"}},
      // Two memos were written, under signatures 1 and 2.
      {"BLOB signature counter behind the records",
       [](TNotesWriter&, TDataCursor& Cursor, const std::vector<TNoteRow>&) {
         Cursor.SetLastBlobSignature(1);
       },
       {"Invalid last BLOB signature of 1, below the signature 2 in use"},
       {"Invalid last BLOB signature of 1, below the signature 2 in use, error fixed"}},
  };

  int32_t table = 0;
  for (const TRepairCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new name for each case keeps the damage of one from reaching the next.
    FNotesTable = "notes" + std::to_string(++table);
    const std::vector<TNoteRow> rows = CreateThreeNotes();
    // The lambda only adds the rows to the arguments, so that a case can address records by the
    // numbers and IDs they were given on insertion.
    Damage([&](TNotesWriter& Writer, TDataCursor& Cursor) { c.Damage(Writer, Cursor, rows); });
    // A forced rebuild is no finding: the verdict stays with the records.
    const bool valid = c.VerifyLines.empty() || c.ForceIndexRebuild;

    const TRepairOutcome verify = RunRepair(true, c.ForceIndexRebuild);
    EXPECT_EQ(verify.Lines, c.VerifyLines);
    EXPECT_EQ(verify.Result, valid);
    // Verifying changes nothing: the same findings again.
    EXPECT_EQ(RunRepair(true, c.ForceIndexRebuild).Lines, c.VerifyLines);

    const TRepairOutcome repair = RunRepair(false, c.ForceIndexRebuild);
    EXPECT_EQ(repair.Lines, c.RepairLines);
    // A repair returns false when it reported something, even though everything was mended;
    // whether the table is sound now is told by the verification after it.
    EXPECT_EQ(repair.Result, c.RepairLines.empty());

    const TRepairOutcome after = RunRepair(true);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(after.Lines.empty()) << after.Lines.front();
    EXPECT_TRUE(after.Result);
  }
}

// The exact-line test above does not look at the rows, so this one puts three faults into one
// table, a different record each, and compares the contents after the repair.
TEST_F(RepairTableTest, RepairsKeepTheDataTheyDoNotDrop) {
  std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor& Cursor) {
    // A changed counter, a chain cut short after its second block, a lost name key.
    Writer.Change(rows[1].Number, [&](uint8_t* Buffer) { Buffer[CounterByte(Cursor)]++; });
    const int32_t first = Writer.NoteBlock(rows[0].Number);
    int32_t second = 0;
    Writer.ChangeBlock(first, [&](TBlock& Block) { second = Block.NextNumber(); });
    // The same loop as in the fault table: the second block points back to the first, which cuts
    // off the third.
    Writer.ChangeBlock(second, [&](TBlock& Block) { Block.SetNextNumber(first); });
    Writer.RemoveKey(NOTES_BY_NAME, Writer.Read(rows[2].Number).data());
  });
  EXPECT_FALSE(RunRepair(false).Result);
  EXPECT_TRUE(RunRepair(true).Result);

  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 3u);
  // The repair keeps the part of the memo it could still reach, two full blocks, rather than
  // dropping the value.
  EXPECT_EQ(live[0].Note, LongNote(1200).substr(0, 2 * NOTES_PAYLOAD));
  EXPECT_EQ(live[1].Name, "bora");
  EXPECT_EQ(live[1].Note, "short");
  EXPECT_EQ(live[2].Name, "cem");
  // None of these faults concerns record IDs, so a repair that renumbered a record would be caught
  // here.
  for (size_t i = 0; i < live.size(); ++i) EXPECT_EQ(live[i].RecordID, rows[i].RecordID);
}

// Changed bytes inside a block of a compressed value leave its chain whole; the value is
// dropped, since every read of it would fail, and the other values are kept.
TEST_F(RepairTableTest, ACompressedValueThatCannotBeUncompressedIsDropped) {
  // Has to be set before the table is created to have an effect on it.
  FNoteCompression = 6;
  std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor&) {
    Writer.ChangeBlock(Writer.NoteBlock(rows[0].Number), [](TBlock& Block) {
      uint8_t bytes[8] = {};
      Block.GetBlockData(0, sizeof(bytes), bytes);
      // Inverting the bits changes each of the eight bytes whatever its value.
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(~byte);
      // The length is read before the write and put back after it, so that the block keeps its old
      // length and only the compressed content is wrong. Otherwise a block size finding could
      // appear in the lines below.
      const uint16_t length = Block.Length();
      Block.PutBlockData(0, sizeof(bytes), bytes);
      Block.SetLength(length);
    });
  });
  const TRepairOutcome verified = RunRepair(true);
  EXPECT_FALSE(verified.Result);
  EXPECT_EQ(verified.Lines,
            std::vector<std::string>{
                "Compressed BLOB data that cannot be uncompressed for physical record # " +
                Record(1, 1)});
  EXPECT_FALSE(RunRepair(false).Result);
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 3u);
  // Only the value goes: the record stays, with an empty memo and its old record ID.
  EXPECT_EQ(live[0].Note, "");
  EXPECT_EQ(live[1].Note, "short");
  EXPECT_EQ(live[0].RecordID, rows[0].RecordID);
}

// Here both records pass the checksum, so nothing tells a damaged one from a sound one and the
// record that comes later gives way.
TEST_F(RepairTableTest, EqualUniqueKeysDropTheLaterRecord) {
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor&) {
    const int32_t one = 1;
    // The last argument, true, sets this change apart from the one in the next test: the record
    // still passes its checksum afterwards, so the index line is the only finding of the
    // verification.
    Writer.Change(
        rows[2].Number,
        [&](uint8_t* Buffer) { std::memcpy(Buffer + IdOffset + 1, &one, sizeof(one)); }, true);
  });
  EXPECT_EQ(RunRepair(true).Lines,
            std::vector<std::string>{"Indexes do not match record data and are invalid"});
  const TRepairOutcome repair = RunRepair(false);
  // The deletion has a consequence of its own: two records are left while the header still says
  // three, hence the total count line at the end.
  EXPECT_EQ(repair.Lines,
            (std::vector<std::string>{
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Error rebuilding index keys for physical record # " + Record(3, 3) +
                    ", error fixed but physical record deleted",
                "Invalid indexes fixed", "Invalid total record count of 3, error fixed"}));
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].Id, 1);
  EXPECT_EQ(live[1].Id, 2);

  // The freed record is the next append's, and nothing else is.
  TDataCursor& cursor = OpenNotes();
  TNotesWriter writer(cursor);
  EXPECT_EQ(writer.Insert(7, "deniz", "x").Number, rows[2].Number);
  // Records 1 and 2 are live and 3 was just reused, so the next number has to be a new one at the
  // end, 4. Any other number would mean that the free list held more than the one record.
  EXPECT_EQ(writer.Insert(8, "ece", "y").Number, 4);
}

// Damage that gives a record the unique key of a sound one costs the damaged record its
// place, never the sound one, though the damaged one comes first.
TEST_F(RepairTableTest, ADamagedRecordGivesWayToASoundOneOnAUniqueKey) {
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor&) {
    const int32_t three = 3;
    // Without the last argument of the previous test the checksum goes stale, and that marks
    // record 1 as the damaged one. It now has id 3, the unique key of the sound record 3.
    Writer.Change(rows[0].Number, [&](uint8_t* Buffer) {
      std::memcpy(Buffer + IdOffset + 1, &three, sizeof(three));
    });
  });
  const TRepairOutcome repair = RunRepair(false);
  // The checksum is mended before the indexes are rebuilt, yet record 1 is still the one deleted,
  // so the repair has to remember which records it found damaged.
  EXPECT_EQ(repair.Lines,
            (std::vector<std::string>{
                "Checksum for physical record # " + Record(1, 1) +
                    " is invalid and the data is most likely corrupted, error fixed",
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Error rebuilding index keys for physical record # " + Record(1, 1) +
                    ", error fixed but physical record deleted",
                "Invalid indexes fixed", "Invalid total record count of 3, error fixed"}));
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 2u);
  // Record 1 is gone, so the first live row is now record 2.
  EXPECT_EQ(live[0].Name, "bora");
  EXPECT_EQ(live[1].Id, 3);
  EXPECT_EQ(live[1].Name, "cem");
}

TEST_F(RepairTableTest, RecoveringDeletedRecordsRevivesThemAndRebuildsIndexes) {
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  // Deleting takes the keys of record 2 out of the indexes. That is why a verification that counts
  // the record as recovered finds the indexes not matching.
  Damage([&](TNotesWriter& Writer, TDataCursor&) { Writer.Delete(rows[1].Number); });
  // Verifying with recovery reports, and changes nothing.
  const TRepairOutcome verify = RunRepair(true, false, true);
  EXPECT_EQ(verify.Lines,
            (std::vector<std::string>{"Indexes do not match record data and are invalid",
                                      "Record count adjusted to reflect undeleted records"}));
  // A verification without recovery is clean and two rows are live, which shows that the run
  // before it left the record deleted.
  EXPECT_TRUE(RunRepair(true).Result);
  EXPECT_EQ(LiveRows().size(), 2u);

  const TRepairOutcome repair = RunRepair(false, false, true);
  EXPECT_EQ(repair.Lines,
            std::vector<std::string>{"Record count adjusted to reflect undeleted records"});
  // The repair lists no index finding, so the step names are what shows that the indexes were
  // rebuilt.
  EXPECT_EQ(repair.Steps,
            (std::vector<std::string>{"Repairing headers", "Repairing record, index, and BLOB data",
                                      "Rebuilding indexes"}));
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[1].Name, "bora");
  // The memo comes back with the record, so the blocks of the deleted record must still hold it.
  EXPECT_EQ(live[1].Note, "short");
}

TEST_F(RepairTableTest, RenumberingSkipsIdentifiersInUse) {
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor& Cursor) {
    // The counter fell back to 1 and the third record repeats the first identifier: the
    // next identifier, 2, is the second record's.
    Writer.Change(rows[2].Number, [](uint8_t* Buffer) { TDataCursor::PutRecordID(1, Buffer); });
    // The renumbering starts from this counter: 1 + 1 gives 2, which record 2 uses, so 3 is the
    // first free identifier.
    Cursor.SetLastRecordID(1);
  });
  const TRepairOutcome repair = RunRepair(false);
  // Only the first line is compared, as the other findings are not the subject here.
  EXPECT_EQ(repair.Lines.front(), "Record ID 1 for physical record # 3 is invalid, error fixed");
  EXPECT_TRUE(RunRepair(true).Result);
  const std::vector<TNoteRow> live = LiveRows();
  ASSERT_EQ(live.size(), 3u);
  // Getting 2 here would repeat the identifier of the second record.
  EXPECT_EQ(live[2].RecordID, 3);
}

TEST_F(RepairTableTest, RepairRebuildsALoopedFreeList) {
  const std::vector<TNoteRow> rows = CreateThreeNotes();
  Damage([&](TNotesWriter& Writer, TDataCursor&) {
    // Both records go on the free list; record 3 stays live and must not be handed out below.
    Writer.Delete(rows[0].Number);
    Writer.Delete(rows[1].Number);
    // The second free record links to itself.
    Writer.Change(rows[1].Number,
                  [&](uint8_t* Buffer) { TDataCursor::PutRecordNo(rows[1].Number, Buffer); });
  });
  RunRepair(false);
  TDataCursor& cursor = OpenNotes();
  TNotesWriter writer(cursor);
  std::vector<int32_t> numbers;
  // One insert more than there are free records: two must reuse 1 and 2, and the third must go to
  // the end as 4. A loop left in the list would hand out the same number twice.
  for (int32_t id = 10; id < 13; ++id) numbers.push_back(writer.Insert(id, "n", "").Number);
  // Sorted because the order in which the rebuilt list gives out its records is not part of the
  // check.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(RepairTableTest, AHeaderClaimingRecordsBeyondTheFileIsBoundByTheFile) {
  CreateThreeNotes();
  {
    // The header's next record number, at byte 29, says two billion records.
    std::fstream file(FDir.File(std::string(NOTES_TABLE) + ".dat"),
                      std::ios::in | std::ios::out | std::ios::binary);
    // The stream is closed at the end of this block, so the bytes are in the file before the
    // verification opens it.
    file.seekp(29);
    // Lowest byte first: 0x77359400 is 2,000,000,000. The cast is needed because 0x94 does not fit
    // a signed char, and a braced list refuses narrowing.
    const char huge[4] = {0, static_cast<char>(0x94), 0x35, 0x77};
    file.write(huge, sizeof(huge));
  }
  // Besides the finding, this shows that the run ends: the claimed records must not be walked one
  // by one.
  const TRepairOutcome verify = RunRepair(true);
  EXPECT_EQ(verify.Lines, std::vector<std::string>{"Physical record count not correct"});
  EXPECT_FALSE(verify.Result);
  EXPECT_EQ(RunRepair(false).Lines,
            std::vector<std::string>{"Physical record count not correct, error fixed"});
  EXPECT_TRUE(RunRepair(true).Result);
  EXPECT_EQ(LiveRows().size(), 3u);
}

// The version and signature of the index and BLOB files only confirm what the data file says:
// one changed byte there keeps the table from opening, and the repair stamps it again rather
// than refusing a table whose records are all sound. An index file found so is rebuilt too.
// Header bytes of the index and BLOB files that a normal opening refuses: a repair opens the
// table all the same, reports and mends the byte, and keeps every row.
TEST_F(RepairTableTest, ADamagedIndexOrBlobFileHeaderByteIsMended) {
  struct TStampCase {
    // Also decides the expected lines: a case on ".idx" gets the index rebuild lines added to its
    // findings.
    const char* Extension;
    int64_t Offset;
    std::vector<uint8_t> Bytes;  // written there
    uint16_t OpenError;
    std::vector<std::string> Findings;  // as verification reports them
  };
  // The definitions lie after the 512-byte header, 768 bytes each; slot 2 is "ByName".
  constexpr int64_t COUNT_AT = 33;
  // Slot 0 starts at 512, so slot 2 starts at 512 + 1,536 = 2,048, and its key size at offset 61
  // lies at byte 2,109 of the file.
  constexpr int64_t BY_NAME_AT = 512 + 2 * 768;
  // Slot 31 starts at 512 + 23,808 = 24,320.
  constexpr int64_t TEXT_AT = 512 + 31 * 768;
  const std::string index = "Invalid version or signature in index header";
  const std::string blob = "Invalid version or signature in BLOB file header";
  // Multi-byte values are written lowest byte first: 0x10, 0x27 is 0x2710, the 10,000 of the
  // message.
  const std::vector<TStampCase> cases = {
      // The version byte, the signature's first and last bytes.
      {".idx", 8, {0xA5}, ZELTIM_BADSIGNATURE, {index}},
      {".idx", 9, {0xA5}, ZELTIM_BADSIGNATURE, {index}},
      {".idx", 24, {0xA5}, ZELTIM_BADSIGNATURE, {index}},
      {".idx", COUNT_AT, {88}, ZELTIM_HEADERCORRUPT, {"Invalid index count of 88"}},
      {".idx", COUNT_AT, {255}, ZELTIM_HEADERCORRUPT, {"Invalid index count of 255"}},
      {".idx",  // the key size, 10000
       BY_NAME_AT + 61,
       {0x10, 0x27},
       ZELTIM_HEADERCORRUPT,
       {"Invalid key size of 10000 for index ByName"}},
      {".idx",  // the compression type
       BY_NAME_AT + 129,
       {90},
       ZELTIM_HEADERCORRUPT,
       {"Invalid key compression type of 90 for index ByName"}},
      {".idx",  // the full-text key size, 30
       TEXT_AT + 61,
       {30},
       ZELTIM_HEADERCORRUPT,
       {"Invalid index definition for index Sys Text"}},
      {".blb", 8, {0xA5}, ZELTIM_BADSIGNATURE, {blob}},
      {".blb", 15, {0xA5}, ZELTIM_BADSIGNATURE, {blob}},
      {".blb", 24, {0xA5}, ZELTIM_BADSIGNATURE, {blob}},
  };
  const std::string indexes = "Indexes do not match record data and are invalid";
  int32_t table = 0;
  for (const TStampCase& c : cases) {
    SCOPED_TRACE(std::string(c.Extension) + " byte " + std::to_string(c.Offset));
    FNotesTable = "stamp" + std::to_string(++table);
    const std::vector<TNoteRow> rows = CreateThreeNotes();
    {
      std::fstream file(FDir.File(FNotesTable + c.Extension),
                        std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(c.Offset);
      for (const uint8_t b : c.Bytes) file.put(static_cast<char>(b));
    }
    // Proves that the damage matters: if a normal opening still worked, the repair below would
    // have nothing to show.
    EXPECT_EQ(ErrorCodeOf([&] { OpenNotes(); }), c.OpenError);

    // A finding in the index file's header makes the indexes be rebuilt.
    const bool inIndex = std::string(c.Extension) == ".idx";
    std::vector<std::string> verifyLines = c.Findings;
    std::vector<std::string> repairLines;
    // The repair's findings differ from the verification's only by this ending, so they are
    // derived instead of being listed twice.
    for (const std::string& finding : c.Findings) repairLines.push_back(finding + ", error fixed");
    if (inIndex) {
      verifyLines.push_back(indexes);
      repairLines.push_back(indexes + ", starting to fix indexes");
      repairLines.push_back("Invalid indexes fixed");
    }
    const TRepairOutcome verify = RunRepair(true);
    EXPECT_EQ(verify.Lines, verifyLines);
    EXPECT_FALSE(verify.Result);
    // Verifying again must give the same lines, since a verification may not mend the header on
    // its way.
    EXPECT_EQ(RunRepair(true).Lines, verifyLines);
    EXPECT_EQ(RunRepair(false).Lines, repairLines);
    EXPECT_TRUE(RunRepair(true).Result);

    // The normal opening refused above has to work again. The cursor is closed at once, before the
    // rows are read.
    OpenNotes().CloseCursor(false);
    const std::vector<TNoteRow> live = LiveRows();
    ASSERT_EQ(live.size(), rows.size());
    for (size_t i = 0; i < live.size(); ++i) {
      EXPECT_EQ(live[i].Name, rows[i].Name);
      EXPECT_EQ(live[i].Note, rows[i].Note);
    }
  }
}

TEST_F(RepairTableTest, GuardsAndProgress) {
  CreateThreeNotes();
  TDataCursor& shared = NewCursor();
  shared.SetTableName(NOTES_TABLE);
  // This cursor was only given a table name, not exclusive access, so the call must be refused,
  // and it must not leave the table open behind it.
  EXPECT_EQ(ErrorCodeOf([&] { shared.RepairTable(true, false, true, true, false, false); }),
            ZELTIM_NEEDEXCLACCESS);
  EXPECT_FALSE(shared.IsOpen());
  TDataCursor& open = OpenNotes();
  // A cursor that already has the table open may not repair it either. It is closed below so that
  // the runs that follow can open the table themselves.
  EXPECT_EQ(ErrorCodeOf([&] { open.RepairTable(true, false, true, true, false, false); }),
            ZELTIM_TABLEOPEN);
  open.CloseCursor(false);

  const TRepairOutcome verify = RunRepair(true);
  EXPECT_EQ(verify.Steps,
            (std::vector<std::string>{"Verifying headers", "Verifying record, index, and BLOB data",
                                      "Verifying index data"}));
  const TRepairOutcome forced = RunRepair(false, true);
  // Forcing a rebuild is no finding, so a valid table still gives true, but the last step is the
  // rebuild instead of the index check.
  EXPECT_TRUE(forced.Result);
  EXPECT_EQ(forced.Steps.back(), "Rebuilding indexes");
}

TEST_F(RepairTableTest, BlobSpaceCountsValuesAndFreeBlocks) {
  CreateThreeNotes();
  TDataCursor& cursor = OpenNotes();
  // 1,200 bytes take three blocks, "short" one.
  EXPECT_EQ(cursor.GetBlobSpaceUsed(), 4 * NOTES_BLOCK_SIZE);
  // A free block counts whole: here the last block, which ends its list.
  cursor.DataTable()->SetNextFreeBlockNumber(cursor.PhysicalBlocksUsed());
  // The last block belongs to a memo as well and is counted both times: four blocks in chains plus
  // one on the list.
  EXPECT_EQ(cursor.GetBlobSpaceUsed(), 5 * NOTES_BLOCK_SIZE);
  // Takes the block off the free list again; left there, it would be both free and in use by a
  // memo.
  cursor.DataTable()->SetNextFreeBlockNumber(0);
  cursor.CloseCursor(false);

  // A chain checked outside a run: sound, and its blocks listed in order.
  TDataCursor& again = OpenNotes();
  TNotesWriter writer(again);
  const int32_t first = writer.NoteBlock(1);
  const std::vector<uint8_t> record = writer.Read(1);
  const int32_t signature =
      GetBlobFieldSignature(record.data(), *again.GetPhysicalFieldDefinition(NOTES_NOTE));
  // A separate variable is passed to the check, so that first still names the start of the chain
  // for the look-ups below.
  int32_t block = first;
  EXPECT_TRUE(again.CheckBlobChain(true, block, false, 1, 1, signature));
  int32_t index = -1;
  // Depends on the check just made: the look-up searches the blocks which that check listed, so
  // the two calls cannot change places.
  EXPECT_TRUE(again.FindBlockNumber(first, index));
  // The chain has three blocks, so a number 100 further on is in no list.
  EXPECT_FALSE(again.FindBlockNumber(first + 100, index));
  // The chain is the same, only the expected signature differs, so the refusal shows that the
  // blocks are compared with the signature held in the record.
  EXPECT_FALSE(again.CheckBlobChain(true, block, false, 1, 1, signature + 1));
}

}  // namespace
}  // namespace zeltim::test
