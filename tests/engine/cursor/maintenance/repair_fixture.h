// Set-up of the table repair tests: a table of notes (an Integer "Id" with a unique index, a
// String "Name" with a non-unique one, an AUTOINC "Counter" and a memo "Note" on 512-byte
// BLOB blocks) beside the automatic primary index; rows written, deleted and damaged through
// the storage engine's own routines; and the repair run with its log lines collected.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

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

// Writes through an open cursor under its write lock; the buffers are flushed at the end.
class TNotesWriter {
 public:
  explicit TNotesWriter(TDataCursor& Cursor) : FCursor(Cursor) { FCursor.WriteLockTable(); }
  ~TNotesWriter() {
    FCursor.FlushBuffers(true, false, true, true, true);
    FCursor.WriteUnlockTable();
  }
  TNotesWriter(const TNotesWriter&) = delete;
  TNotesWriter& operator=(const TNotesWriter&) = delete;

  // A live record with its keys in every index, its memo in a chain and a sound hash.
  TNoteRow Insert(int32_t Id, const std::string& Name, const std::string& Note) {
    TRecord* record = nullptr;
    while (!FCursor.AllocateRecord(record)) {
    }
    // The place's chains stay with it, as an append keeps them.
    const std::vector<uint8_t> place(record->Buffer(), record->Buffer() + record->Size());
    std::vector<uint8_t> buffer(FCursor.RecordSize(), 0);
    FCursor.ClearRecord(buffer.data());
    TNoteRow row{Id, Name, Note, record->Number(), FCursor.NextRecordID()};
    TDataCursor::PutRecordStatus(RECORD_IN_USE, buffer.data());
    TDataCursor::PutRecordNo(row.Number, buffer.data());
    TDataCursor::PutRecordID(row.RecordID, buffer.data());
    FCursor.PutField(NOTES_ID, buffer.data(), &Id, false, false);
    char name[NOTES_NAME_LENGTH + 1] = {};
    std::strncpy(name, Name.c_str(), NOTES_NAME_LENGTH);
    FCursor.PutField(NOTES_NAME, buffer.data(), name, false, false);
    const int32_t counter = Id * 10;
    FCursor.PutField(NOTES_COUNTER, buffer.data(), &counter, false, false);
    TBlobValues blobs(FCursor);
    if (!Note.empty()) {
      int32_t size = 0;
      blobs.OpenBlob(NOTES_NOTE, buffer.data(), BLOB_OPEN_READ_WRITE, true, true, size);
      blobs.PutBlob(NOTES_NOTE, buffer.data(), 0, Note.data(), static_cast<int32_t>(Note.size()),
                    true);
    }
    blobs.KeepStoredChains(place.data(), buffer.data());
    if (!Note.empty()) {
      blobs.UpdateBlobSignatures(buffer.data(), true);
      blobs.WriteDirtyBlobs(buffer.data(), true);
      blobs.UpdateBlobBlocks(buffer.data(), false, true);
      blobs.FreeAllBlobs(false);
    }
    TDataCursor::PutRecordHash(FCursor.CalcRecordHash(buffer.data()), buffer.data());
    std::memcpy(record->Buffer(), buffer.data(), FCursor.DataTable()->RecordSize());
    record->SetIsDirty(true);
    FCursor.ReleaseRecordBuffer(record);
    FCursor.DataTable()->IncRecordCount();
    ForEachKey(buffer.data(),
               [&](TIndexTree& Tree, const uint8_t* Key) { Tree.InsertIndexKey(Key, row.Number); });
    return row;
  }

  // The record's keys leave every index and the record joins the free list, its memo chain
  // left in place.
  void Delete(int32_t Number) {
    std::vector<uint8_t> buffer = Read(Number);
    ForEachKey(buffer.data(),
               [&](TIndexTree& Tree, const uint8_t* Key) { Tree.DeleteIndexKey(Key); });
    TRecord* record = Fetch(Number);
    FCursor.ReleaseRecord(record);
    FCursor.ReleaseRecordBuffer(record);
    FCursor.DataTable()->DecRecordCount();
  }

  std::vector<uint8_t> Read(int32_t Number) {
    TRecord* record = Fetch(Number);
    std::vector<uint8_t> buffer(record->Buffer(), record->Buffer() + record->Size());
    FCursor.ReleaseRecordBuffer(record);
    return buffer;
  }

  // Stores Buffer as record Number, as it is.
  void Write(int32_t Number, const std::vector<uint8_t>& Buffer) {
    TRecord* record = Fetch(Number);
    std::memcpy(record->Buffer(), Buffer.data(), Buffer.size());
    record->SetIsDirty(true);
    FCursor.ReleaseRecordBuffer(record);
  }

  // Changes record Number's bytes through Change; with Rehash its hash is made sound again.
  template <typename TChange>
  void Change(int32_t Number, TChange&& Change, bool Rehash = false) {
    std::vector<uint8_t> buffer = Read(Number);
    Change(buffer.data());
    if (Rehash) TDataCursor::PutRecordHash(FCursor.CalcRecordHash(buffer.data()), buffer.data());
    Write(Number, buffer);
  }

  // Changes block Number of the BLOB file through Change.
  template <typename TChange>
  void ChangeBlock(int32_t Number, TChange&& Change) {
    TBlock* block = nullptr;
    ASSERT_TRUE(FCursor.DataTable()->GetBlock(nullptr, Number, false, 0, block));
    Change(*block);
    block->SetIsDirty(true);
    FCursor.DataTable()->PutBlock(block);
  }

  // The first block of the record's memo chain.
  int32_t NoteBlock(int32_t Number) {
    std::vector<uint8_t> buffer = Read(Number);
    return GetBlobReference(buffer.data(), *FCursor.GetPhysicalFieldDefinition(NOTES_NOTE));
  }

  void RemoveKey(uint8_t Slot, const uint8_t* Buffer) {
    FCursor.SelectIndexPos(Slot);
    TIndexTree tree(FCursor, *FCursor.DataTable(), &FCursor);
    TKeyBuffer key{};
    FCursor.GetKeyValues(Buffer, key.data());
    tree.DeleteIndexKey(key.data());
  }

  template <typename TAction>
  void ForEachKey(const uint8_t* Buffer, TAction&& Action) {
    for (uint8_t slot : {PRIMARY_INDEX_POS, NOTES_BY_ID, NOTES_BY_NAME}) {
      FCursor.SelectIndexPos(slot);
      TIndexTree tree(FCursor, *FCursor.DataTable(), &FCursor);
      TKeyBuffer key{};
      FCursor.GetKeyValues(Buffer, key.data());
      Action(tree, key.data());
    }
  }

 private:
  TRecord* Fetch(int32_t Number) {
    TRecord* record = nullptr;
    while (!FCursor.FetchRecordBuffer(Number, false, 0, false, record)) {
    }
    return record;
  }

  TDataCursor& FCursor;
};

class RepairTest : public CursorTest {
 protected:
  // The table the helpers work on; a test may make several.
  std::string FNotesTable = NOTES_TABLE;
  // The compression level of the memo of tables made from now on.
  uint8_t FNoteCompression = 0;

  static std::vector<TFieldDefinition> NotesFields() {
    std::vector<TFieldDefinition> fields = {
        SampleField("Id", dtInteger), SampleField("Name", dtString, 0, NOTES_NAME_LENGTH),
        SampleField("Counter", dtInteger, stAutoInc), SampleField("Note", dtBlob, stMemo)};
    uint16_t offset = RECORD_HEADER_SIZE;
    for (size_t i = 0; i < fields.size(); ++i) {
      fields[i].FieldNum = static_cast<uint16_t>(i + 1);
      fields[i].Offset = offset;
      offset = static_cast<uint16_t>(offset + fields[i].DataSize + 1);
    }
    return fields;
  }

  void CreateNotes() {
    std::vector<TFieldDefinition> fields = NotesFields();
    fields[NOTES_NOTE - 1].Compression = FNoteCompression;
    TIndexDefinition byId;
    byId.IndexName = "ById";
    byId.KeyUnique = true;
    byId.KeyFieldCount = 1;
    byId.KeyFields[0] = NOTES_ID;
    byId.KeySize = 1 + 4;
    TIndexDefinition byName;
    byName.IndexName = "ByName";
    byName.KeyFieldCount = 1;
    byName.KeyFields[0] = NOTES_NAME;
    byName.KeySize = static_cast<uint16_t>(1 + fields[1].DataSize + KEY_RECORD_ID_SIZE);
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
