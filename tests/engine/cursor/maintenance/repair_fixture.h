// Set-up of the table repair tests: a table of notes (an Integer "Id" with a unique index, a
// String "Name" with a non-unique one, an AUTOINC "Counter" and a memo "Note" on 512-byte
// BLOB blocks) beside the automatic primary index; rows written, deleted and damaged by the
// record writer; and the repair run with its log lines collected.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/engine/cursor/core/record_writer.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr const char* NOTES_TABLE = "notes";
inline constexpr uint8_t NOTES_BY_ID = 1;
inline constexpr uint8_t NOTES_BY_NAME = 2;
inline constexpr uint16_t NOTES_NAME_LENGTH = 12;
inline constexpr int32_t NOTES_BLOCK_SIZE = 512;
inline constexpr int32_t NOTES_PAYLOAD = NOTES_BLOCK_SIZE - 18;
inline constexpr int32_t NOTES_LAST_AUTO_INC = 100000;
inline constexpr uint16_t NOTES_ID = 1;
inline constexpr uint16_t NOTES_NAME = 2;
inline constexpr uint16_t NOTES_COUNTER = 3;
inline constexpr uint16_t NOTES_NOTE = 4;

struct TNoteRow {
  int32_t Id = 0;
  std::string Name;
  std::string Note;
  int32_t Number = 0;
  int32_t RecordID = 0;
};

// The notes table's rows, written and damaged below the cursor's checks.
class TNotesWriter : public TRecordWriter {
 public:
  explicit TNotesWriter(TDataCursor& Cursor)
      : TRecordWriter(Cursor, {PRIMARY_INDEX_POS, NOTES_BY_ID, NOTES_BY_NAME}, true) {}

  // A live record with its keys in every index, its memo in a chain and a sound hash.
  TNoteRow Insert(int32_t Id, const std::string& Name, const std::string& Note) {
    const TPlaced placed = TRecordWriter::Insert([&](uint8_t* Buffer, const uint8_t* Place) {
      Cursor().PutField(NOTES_ID, Buffer, &Id, false, false);
      char name[NOTES_NAME_LENGTH + 1] = {};
      std::strncpy(name, Name.c_str(), NOTES_NAME_LENGTH);
      Cursor().PutField(NOTES_NAME, Buffer, name, false, false);
      const int32_t counter = Id * 10;
      Cursor().PutField(NOTES_COUNTER, Buffer, &counter, false, false);
      TBlobValues blobs(Cursor());
      if (!Note.empty()) {
        int32_t size = 0;
        blobs.OpenBlob(NOTES_NOTE, Buffer, BLOB_OPEN_READ_WRITE, true, true, size);
        blobs.PutBlob(NOTES_NOTE, Buffer, 0, Note.data(), static_cast<int32_t>(Note.size()), true);
      }
      // The place's chains stay with it, as an append keeps them.
      blobs.KeepStoredChains(Place, Buffer);
      if (!Note.empty()) {
        blobs.UpdateBlobSignatures(Buffer, true);
        blobs.WriteDirtyBlobs(Buffer, true);
        blobs.UpdateBlobBlocks(Buffer, false, true);
        blobs.FreeAllBlobs(false);
      }
      TDataCursor::PutRecordHash(Cursor().CalcRecordHash(Buffer), Buffer);
    });
    return TNoteRow{Id, Name, Note, placed.Number, placed.RecordID};
  }

  // Changes block Number of the BLOB file through Change.
  template <typename TChange>
  void ChangeBlock(int32_t Number, TChange&& Change) {
    TBlock* block = nullptr;
    ASSERT_TRUE(Cursor().DataTable()->GetBlock(nullptr, Number, false, 0, block));
    Change(*block);
    block->SetIsDirty(true);
    Cursor().DataTable()->PutBlock(block);
  }

  // The first block of the record's memo chain.
  int32_t NoteBlock(int32_t Number) {
    std::vector<uint8_t> buffer = Read(Number);
    return GetBlobReference(buffer.data(), *Cursor().GetPhysicalFieldDefinition(NOTES_NOTE));
  }
};

class RepairTest : public CursorTest {
 protected:
  // The table the helpers work on; a test may make several.
  std::string FNotesTable = NOTES_TABLE;
  // The compression level of the memo of tables made from now on.
  uint8_t FNoteCompression = 0;

  static std::vector<TFieldDefinition> NotesFields() {
    return LaidOut(
        {SampleField("Id", dtInteger), SampleField("Name", dtString, 0, NOTES_NAME_LENGTH),
         SampleField("Counter", dtInteger, stAutoInc), SampleField("Note", dtBlob, stMemo)});
  }

  void CreateNotes() {
    std::vector<TFieldDefinition> fields = NotesFields();
    fields[NOTES_NOTE - 1].Compression = FNoteCompression;
    TIndexDefinition byId = OneFieldIndex("ById", NOTES_ID, 1 + 4, true);
    TIndexDefinition byName =
        OneFieldIndex("ByName", NOTES_NAME,
                      static_cast<uint16_t>(1 + fields[1].DataSize + KEY_RECORD_ID_SIZE), false);
    TIndexDefinitionSlots indexes{};
    indexes[NOTES_BY_ID] = &byId;
    indexes[NOTES_BY_NAME] = &byName;
    TDataTable* table = Directory()->CreateDataTable(FNotesTable, 0, 1, 0, false, "", "Notes", 1024,
                                                     NOTES_BLOCK_SIZE, NOTES_LAST_AUTO_INC, fields,
                                                     2, indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
  }

  // An exclusive cursor on the notes table, open.
  TDataCursor& OpenNotes() {
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(FNotesTable);
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    return cursor;
  }

  // The rows written into a fresh table: ids 1, 2 and 3 with a three-block, a one-block and
  // no memo.
  std::vector<TNoteRow> CreateThreeNotes() {
    CreateNotes();
    TDataCursor& cursor = OpenNotes();
    std::vector<TNoteRow> rows;
    {
      TNotesWriter writer(cursor);
      rows.push_back(writer.Insert(1, "ayse", LongNote(1200)));
      rows.push_back(writer.Insert(2, "bora", "short"));
      rows.push_back(writer.Insert(3, "cem", ""));
    }
    cursor.CloseCursor(false);
    return rows;
  }

  // Damages the closed table through Action on a writer, then closes it again.
  template <typename TAction>
  void Damage(TAction&& Action) {
    TDataCursor& cursor = OpenNotes();
    {
      TNotesWriter writer(cursor);
      Action(writer, cursor);
    }
    cursor.CloseCursor(false);
  }

  static std::string LongNote(size_t Size) {
    std::string note(Size, ' ');
    for (size_t i = 0; i < Size; ++i) note[i] = static_cast<char>('a' + i % 26);
    return note;
  }

  struct TRepairOutcome {
    bool Result = false;
    std::vector<std::string> Lines;  // without the started and completed lines
    std::vector<std::string> Steps;  // step names reported, each once, in order
  };

  // One run on a closed exclusive cursor; the framing lines are checked and cut off.
  TRepairOutcome RunRepair(bool VerifyOnly, bool ForceIndexRebuild = false,
                           bool RecoverDeletedRecords = false, bool FixBlobSignatures = false) {
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(FNotesTable);
    cursor.SetExclusive(true);
    TRepairOutcome outcome;
    cursor.SetLogCallback(&outcome, [](void* Client, const std::string& Line) {
      static_cast<TRepairOutcome*>(Client)->Lines.push_back(Line);
    });
    cursor.SetSteppedProgressCallback(&outcome,
                                      [](void* Client, const std::string& Step, uint16_t) {
                                        auto& steps = static_cast<TRepairOutcome*>(Client)->Steps;
                                        if (steps.empty() || steps.back() != Step)
                                          steps.push_back(Step);
                                      });
    outcome.Result = cursor.RepairTable(VerifyOnly, FixBlobSignatures, true, true,
                                        ForceIndexRebuild, RecoverDeletedRecords);
    const std::string kind = VerifyOnly ? "Verification of table " : "Repair of table ";
    EXPECT_GE(outcome.Lines.size(), 2u);
    if (outcome.Lines.size() >= 2) {
      EXPECT_EQ(outcome.Lines.front().rfind(kind + FNotesTable + " started at ", 0), 0u)
          << outcome.Lines.front();
      EXPECT_EQ(outcome.Lines.back().rfind(kind + FNotesTable + " completed at ", 0), 0u)
          << outcome.Lines.back();
      outcome.Lines.erase(outcome.Lines.begin());
      outcome.Lines.pop_back();
    }
    EXPECT_FALSE(cursor.IsOpen());
    EXPECT_FALSE(cursor.Repairing());
    return outcome;
  }

  // The live rows as the table holds them now: id, name, note, in physical order.
  std::vector<TNoteRow> LiveRows() {
    TDataCursor& cursor = OpenNotes();
    std::vector<TNoteRow> rows;
    const int32_t used = cursor.PhysicalRecordsUsed();
    {
      TNotesWriter writer(cursor);
      for (int32_t number = 1; number <= used; ++number) {
        std::vector<uint8_t> buffer = writer.Read(number);
        if (TDataCursor::GetRecordStatus(buffer.data()) != RECORD_IN_USE) continue;
        TNoteRow row;
        row.Number = number;
        row.RecordID = TDataCursor::GetRecordID(buffer.data());
        bool blank = true;
        cursor.GetField(NOTES_ID, buffer.data(), &row.Id, blank);
        char name[NOTES_NAME_LENGTH + 2] = {};
        cursor.GetField(NOTES_NAME, buffer.data(), name, blank);
        row.Name = name;
        TBlobValues blobs(cursor);
        int32_t size = 0;
        blobs.OpenBlob(NOTES_NOTE, buffer.data(), BLOB_OPEN_READ, true, true, size);
        row.Note.resize(static_cast<size_t>(size));
        int32_t actual = 0;
        blobs.GetBlob(NOTES_NOTE, buffer.data(), 0, row.Note.data(), size, actual, true);
        blobs.FreeAllBlobs(false);
        rows.push_back(row);
      }
    }
    cursor.CloseCursor(false);
    return rows;
  }
};

}  // namespace zeltim::test
