/*
 * Builds one known table in the in-memory database again and again on a single cursor. The first
 * call opens the session and directory and makes the cursor, which stay for the life of the
 * process. Every call then closes the cursor, creates the table anew and appends three records, so
 * a caller's changes do not reach the next call. References returned earlier are to the same
 * cursor and see the new table.
 */
#include "fuzz/support/fuzz_stream_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"
#include "tests/support/table_definitions.h"

namespace zeltim::fuzz {

namespace {

std::vector<TFieldDefinition> StreamTableFields() {
  using test::SampleField;
  TFieldDefinition fixed2 = SampleField("Fixed2", dtBCD);
  fixed2.Decimals = 2;
  return test::LaidOut({SampleField("Text", dtString, 0, 30),
                        SampleField("Fixed", dtString, stFixedChar, 8), SampleField("Day", dtDate),
                        SampleField("Memo", dtBlob, stMemo), SampleField("Flag", dtBoolean),
                        SampleField("Small", dtSmallInt), SampleField("Whole", dtInteger),
                        SampleField("Auto", dtInteger, stAutoInc), SampleField("Real", dtFloat),
                        SampleField("Money", dtFloat, stCurrency), fixed2,
                        SampleField("Raw", dtBytes, 0, 6), SampleField("At", dtTime),
                        SampleField("Stamp", dtTimestamp), SampleField("Count", dtWord),
                        SampleField("Varied", dtVarBytes, 0, 10), SampleField("Large", dtLargeInt),
                        SampleField("Binary", dtBlob)});
}

// The field numbers are positions in StreamTableFields: 1 Text, 4 Memo, 7 Whole and 9 Real, so a
// field inserted there must be matched here. Number 2 stores "record 2", 2, 3.0 and "memo text of
// record 2". The memo is put before the append, and its buffers are freed only after it.
void AppendSample(TDataCursor& Cursor, int32_t Number) {
  std::vector<uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  const std::string text = "record " + std::to_string(Number);
  Cursor.PutField(1, record.data(), text.c_str(), false, false);
  Cursor.PutField(7, record.data(), &Number, false, false);
  const double real = Number * 1.5;
  Cursor.PutField(9, record.data(), &real, false, false);
  const std::string memo = "memo text of " + text;
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(4, record.data(), BLOB_OPEN_READ_WRITE, false, false, size);
  blobs.PutBlob(4, record.data(), 0, memo.data(), static_cast<int32_t>(memo.size()), false);
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
  blobs.FreeAllBlobs(true);
}

}  // namespace

TDataCursor& FreshStreamTable() {
  static TDataCursor* cursor = [] {
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    TDataDirectory* directory = session->OpenDataDirectory("Memory", "", false, false, true);
    auto* made = new TDataCursor(directory);
    made->SetTableName("stream_target");
    made->SetExclusive(true);
    return made;
  }();
  cursor->CloseCursor(false);
  std::vector<TFieldDefinition> fields = StreamTableFields();
  // Slot 1 indexes field 1, Text; the full-text slot takes field 4, Memo, and is not part of the
  // index count of 1 passed below.
  TDataCursor::TIndexDefinitionArray indexes{};
  indexes[1].IndexName = "ByText";
  indexes[1].KeyFields[0] = 1;
  indexes[TEXT_INDEX_POS].KeyFields[0] = 4;
  cursor->CreateTable(0, 1, 0, false, "", "fuzz", 4096, 512, 0, nullptr, {}, {}, true, fields, 1,
                      indexes, true);
  for (int32_t number = 1; number <= 3; ++number) AppendSample(*cursor, number);
  return *cursor;
}

}  // namespace zeltim::fuzz
