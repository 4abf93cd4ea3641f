/*
 * Turns a soak row into the record bytes the table stores, and back, and walks the table to check
 * it. A writer's path goes from a TSoakRow through MakeRecord or FillRecord into a record buffer,
 * with the memo and BLOB regenerated from their seeds. A checker's path goes from ReadAllRows
 * through ReadRow to the values as stored, which BlobsMatch compares with freshly generated ones
 * once the seeds are filled in. Both directions rely on the generators giving the same bytes for
 * the same seed and length. CheckIndexOrder works apart from row values, setting each index walk
 * against keys rebuilt from the records.
 */
#include "tests/soak/soak_rows.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <utility>

#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "tests/support/blob_value.h"
#include "tests/support/table_definitions.h"

namespace zeltim::soak {
namespace {

// Truncating to zero before writing matters when the record was read for an edit: a new value
// shorter than the old one would otherwise leave the old tail behind. An empty Value ends at the
// truncation. The BLOB is not closed here.
void PutBlobValue(TDataCursor& Cursor, uint16_t FieldNum, std::vector<uint8_t>& Buffer,
                  const std::string& Value) {
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(FieldNum, Buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
  blobs.TruncateBlob(FieldNum, Buffer.data(), 0, false);
  if (!Value.empty()) {
    blobs.PutBlob(FieldNum, Buffer.data(), 0, Value.data(), static_cast<int32_t>(Value.size()),
                  false);
  }
}

// A blank field reads as 0, so callers cannot tell it from a stored 0.
int32_t IntField(TDataCursor& Cursor, const uint8_t* Record, uint16_t FieldNum) {
  int32_t value = 0;
  bool blank = true;
  Cursor.GetField(FieldNum, Record, &value, blank);
  return blank ? 0 : value;
}

}  // namespace

// Comparing seeds and lengths stands in for comparing the generated bytes. A row fresh from
// ReadRow has zero seeds, so it needs the logged ones first.
bool TSoakRow::SameValues(const TSoakRow& Other) const {
  return Id == Other.Id && Code == Other.Code && Grp == Other.Grp && NoteSeed == Other.NoteSeed &&
         NoteLength == Other.NoteLength && PicSeed == Other.PicSeed && PicLength == Other.PicLength;
}

// Seq and RecordID are left out. Code must be non-empty and free of white space, because FromText
// splits on it: with Id 7, an empty Code and Grp 3, the 3 would be read back as the Code and the
// last number would be missing.
std::string TSoakRow::Text() const {
  std::ostringstream out;
  out << Id << " " << Code << " " << Grp << " " << NoteSeed << " " << NoteLength << " " << PicSeed
      << " " << PicLength;
  return out.str();
}

// Fields are read straight into Row, so after a false return Row may be partly overwritten. Seq
// and RecordID keep what they held.
bool TSoakRow::FromText(const std::string& Text, TSoakRow& Row) {
  std::istringstream in(Text);
  in >> Row.Id >> Row.Code >> Row.Grp >> Row.NoteSeed >> Row.NoteLength >> Row.PicSeed >>
      Row.PicLength;
  return !in.fail();
}

// The generator's sequence is fixed by the C++ standard, so a checking process rebuilds what a
// writer stored. For Seed 0 it starts from 1 and yields 48271 and then 182605794, which leave 15
// and 20 modulo 26, so Length 2 gives "pu". Length must not be negative.
std::string NoteText(uint32_t Seed, int32_t Length) {
  std::minstd_rand random(Seed + 1);
  std::string text(static_cast<size_t>(Length), ' ');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

std::string PicBytes(uint32_t Seed, int32_t Length) {
  // Runs of repeated bytes, so that the compression has work to do.
  std::minstd_rand random(Seed + 7);
  std::string bytes;
  while (bytes.size() < static_cast<size_t>(Length)) {
    bytes.append(1 + random() % 40, static_cast<char>(random() % 256));
  }
  // The last run may overshoot: runs of 30 and 35 for a Length of 50 make 65 bytes, cut here to
  // 50.
  bytes.resize(static_cast<size_t>(Length));
  return bytes;
}

void CreateSoakTable(TDataDirectory& Directory) {
  std::vector<TFieldDefinition> fields = {test::SampleField("Id", dtInteger),
                                          test::SampleField("Code", dtString, 0, CODE_LENGTH),
                                          test::SampleField("Grp", dtInteger),
                                          test::SampleField("Seq", dtInteger, stAutoInc),
                                          test::SampleField("Note", dtBlob, stMemo),
                                          test::SampleField("Pic", dtBlob, stGraphic)};
  // Field numbers start at 1 and the vector at 0, hence the subtraction.
  fields[FIELD_PIC - 1].Compression = 6;
  fields = test::LaidOut(std::move(fields));
  const TIndexDefinition byCode = test::OneFieldIndex(
      "ByCode", FIELD_CODE, static_cast<uint16_t>(1 + fields[FIELD_CODE - 1].DataSize), true);
  const TIndexDefinition byGrp =
      test::OneFieldIndex("ByGrp", FIELD_GRP, 1 + 4 + KEY_RECORD_ID_SIZE, false);
  // The slots hold pointers to the two local definitions, which must therefore outlive the
  // CreateDataTable call.
  TIndexDefinitionSlots indexes{};
  indexes[BY_CODE] = &byCode;
  indexes[BY_GRP] = &byGrp;
  // Small index pages and BLOB blocks, so that pages split and chains grow often.
  TDataTable* table = Directory.CreateDataTable(SOAK_TABLE, 0, 1, 0, false, "", "Soak", 1024, 512,
                                                0, fields, 2, indexes, false, false, false);
  Directory.CloseDataTable(table, false, false, false, false);
}

// Seq is not written, as the table assigns it.
void FillRecord(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, const TSoakRow& Row) {
  Cursor.PutField(FIELD_ID, Buffer.data(), &Row.Id, false, false);
  char code[CODE_LENGTH + 1] = {};
  // The array is one byte longer than the field and zeroed, so a Code of 16 or more characters is
  // cut to 16 and still terminated.
  std::strncpy(code, Row.Code.c_str(), CODE_LENGTH);
  Cursor.PutField(FIELD_CODE, Buffer.data(), code, false, false);
  Cursor.PutField(FIELD_GRP, Buffer.data(), &Row.Grp, false, false);
  PutBlobValue(Cursor, FIELD_NOTE, Buffer, NoteText(Row.NoteSeed, Row.NoteLength));
  PutBlobValue(Cursor, FIELD_PIC, Buffer, PicBytes(Row.PicSeed, Row.PicLength));
}

std::vector<uint8_t> MakeRecord(TDataCursor& Cursor, const TSoakRow& Row) {
  std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
  Cursor.ClearRecord(buffer.data());
  FillRecord(Cursor, buffer, Row);
  return buffer;
}

// Row must carry the seeds of the logged row to compare with, since ReadRow leaves them at 0.
bool TStoredRow::BlobsMatch() const {
  return Note == NoteText(Row.NoteSeed, Row.NoteLength) &&
         Pic == PicBytes(Row.PicSeed, Row.PicLength);
}

TStoredRow ReadRow(TDataCursor& Cursor, const uint8_t* Record, int32_t Number) {
  TStoredRow stored;
  stored.Number = Number;
  TSoakRow& row = stored.Row;
  row.Id = IntField(Cursor, Record, FIELD_ID);
  char code[CODE_LENGTH + 2] = {};
  bool blank = true;
  Cursor.GetField(FIELD_CODE, Record, code, blank);
  row.Code = code;
  row.Grp = IntField(Cursor, Record, FIELD_GRP);
  row.Seq = IntField(Cursor, Record, FIELD_SEQ);
  row.RecordID = TDataCursor::GetRecordID(Record);
  stored.NoteBlock = GetBlobReference(Record, *Cursor.GetFieldDefinition(FIELD_NOTE));
  stored.PicBlock = GetBlobReference(Record, *Cursor.GetFieldDefinition(FIELD_PIC));
  stored.Note = test::BlobValueOf(Cursor, FIELD_NOTE, Record);
  stored.Pic = test::BlobValueOf(Cursor, FIELD_PIC, Record);
  // The seeds are not stored; the lengths are, as the values' sizes.
  row.NoteLength = static_cast<int32_t>(stored.Note.size());
  row.PicLength = static_cast<int32_t>(stored.Pic.size());
  return stored;
}

std::vector<TStoredRow> ReadAllRows(TDataCursor& Cursor) {
  std::vector<TStoredRow> rows;
  const int32_t used = Cursor.PhysicalRecordsUsed();
  std::vector<uint8_t> record(Cursor.RecordSize());
  for (int32_t number = 1; number <= used; ++number) {
    TRecord* stored = nullptr;
    if (!Cursor.FetchRecordBuffer(number, false, 0, false, stored)) continue;
    // The record is copied and its buffer released before ReadRow goes back to the cursor for the
    // memo and BLOB.
    std::copy_n(stored->Buffer(), record.size(), record.begin());
    Cursor.ReleaseRecordBuffer(stored);
    if (record[RECORD_STATUS_OFFSET] == RECORD_FREE) continue;
    rows.push_back(ReadRow(Cursor, record.data(), number));
  }
  return rows;
}

// The live records are collected once, then each slot's keys are built from them, sorted and
// compared with the walk. The table must not change meanwhile, or a correct index would be
// reported as differing.
std::string CheckIndexOrder(TDataCursor& Cursor) {
  std::ostringstream out;
  TDataTable& table = *Cursor.DataTable();
  const int32_t used = Cursor.PhysicalRecordsUsed();
  std::vector<int32_t> live;
  for (int32_t number = 1; number <= used; ++number) {
    TRecord* stored = nullptr;
    if (!Cursor.FetchRecordBuffer(number, false, 0, false, stored)) continue;
    if (stored->Buffer()[RECORD_STATUS_OFFSET] != RECORD_FREE) live.push_back(number);
    Cursor.ReleaseRecordBuffer(stored);
  }
  for (uint8_t slot = 0; slot <= table.IndexCount(); ++slot) {
    TCursorKeyPath path;
    LoadIndexKeyPath(table, slot, path);
    using TKeyed = std::pair<std::vector<uint8_t>, int32_t>;
    std::vector<TKeyed> expected;
    TKeyBuffer key{};
    for (int32_t number : live) {
      TRecord* stored = nullptr;
      if (!Cursor.FetchRecordBuffer(number, false, 0, false, stored)) continue;
      BuildRecordKey(path, stored->Buffer(), key.data());
      Cursor.ReleaseRecordBuffer(stored);
      // The key is copied because the same buffer is refilled for the next record.
      expected.emplace_back(std::vector<uint8_t>(key.data(), key.data() + path.FKeySize), number);
    }
    std::stable_sort(expected.begin(), expected.end(), [&](const TKeyed& A, const TKeyed& B) {
      return CompareKeys(path, A.first.data(), B.first.data(), path.FKeySize) < 0;
    });
    // The order counts: the index is selected, the range and filters refreshed for it, and only
    // then is the cursor set before the first record. The walk ends at any nonzero result, so an
    // error midway shows up as too few records.
    Cursor.SelectIndexPos(slot);
    Cursor.RefreshRangeAndFilters();
    Cursor.SetToBegin();
    std::vector<int32_t> walked;
    while (Cursor.GetNextRecord(nullptr) == 0) walked.push_back(Cursor.PhysicalRecordNumber());
    std::vector<int32_t> sorted;
    for (const TKeyed& each : expected) sorted.push_back(each.second);
    // Equal keys of a unique index cannot occur; of the group index the record ID breaks
    // ties, and it is part of the key, so the order is fixed.
    if (walked != sorted) {
      // The lists are compared by record number and position, so two equal counts in this message
      // mean a wrong order or a wrong record rather than a missing one.
      out << "index " << int(slot) << " walks " << walked.size() << " records, the keys say "
          << sorted.size() << "; ";
    }
  }
  // The cursor is left in physical order, whatever index was selected before the call.
  Cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
  Cursor.RefreshRangeAndFilters();
  return out.str();
}

}  // namespace zeltim::soak
