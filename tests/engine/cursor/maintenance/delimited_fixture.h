// Set-up of the delimited import and export tests: a ledger table holding a field of each
// kind a file carries (texts, numbers, dates and times, a Boolean, a memo), rows written
// into it straight through the storage engine, and the files' bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/maintenance/delimited_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {

// The ledger's columns by position.
enum TLedgerColumn : uint16_t {
  LEDGER_NAME = 1,  // String 40
  LEDGER_CODE,      // CHAR 12, keeps trailing blanks
  LEDGER_QTY,       // Integer
  LEDGER_PRICE,     // Float
  LEDGER_COST,      // BCD, 2 decimals
  LEDGER_DAY,       // Date
  LEDGER_AT,        // Time
  LEDGER_STAMP,     // Timestamp
  LEDGER_PAID,      // Boolean
  LEDGER_NOTE,      // Memo
  LEDGER_BIG,       // LargeInt
  LEDGER_COLUMNS = LEDGER_BIG
};

// One row as the texts of its fields in the ledger's formats; nullopt is NULL.
using TLedgerRow = std::vector<std::optional<std::string>>;

// The formats rows are written in: dates yyyy-mm-dd, times hh:mm:ss, the decimal point.
inline TDelimitedFormats LedgerFormats() { return {'.', "yyyy-mm-dd", "hh:mm:ss"}; }

class LedgerTest : public MaintenanceTest {
 protected:
  // Creates the ledger table Name (automatic primary index only) and opens an exclusive
  // cursor on it.
  TDataCursor& CreateLedger(const std::string& Name = "ledger") {
    TDefinitionSet set;
    set.IndexPageSize = 4096;
    set.Add("Name", dtString, 0, 40);
    set.Add("Code", dtString, stFixedChar, 12);
    set.Add("Qty", dtInteger);
    set.Fields.back().Default = "42";
    set.Add("Price", dtFloat);
    set.Add("Cost", dtBCD);
    set.Fields.back().Decimals = 2;
    set.Add("Day", dtDate);
    set.Add("At", dtTime);
    set.Add("Stamp", dtTimestamp);
    set.Add("Paid", dtBoolean);
    set.Add("Note", dtBlob, stMemo);
    set.Add("Big", dtLargeInt);
    TDataCursor& cursor = TableCursor(Name);
    Create(cursor, set, false, false);
    cursor.OpenCursor(false);
    return cursor;
  }

  // Every field of the cursor, in order, as a list of a delimited file's columns.
  static TDataCursor::TDelimitedFieldList AllColumns(TDataCursor& Cursor) {
    TDataCursor::TDelimitedFieldList list;
    for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i)
      list.push_back(*Cursor.GetFieldDefinition(i));
    return list;
  }

  // Writes a row into the table: a new record, its key in the primary index.
  static void InsertLedgerRow(TDataCursor& Cursor, const TLedgerRow& Row) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.InitRecord(buffer.data());
    FillLedgerRecord(Cursor, Row, buffer);
    InsertLedgerRecord(Cursor, buffer);
  }

  // Writes a record buffer into the table as it is.
  static void InsertLedgerRecord(TDataCursor& Cursor, std::vector<uint8_t>& buffer) {
    Cursor.WriteLockTable();
    TRecord* record = nullptr;
    while (!Cursor.AllocateRecord(record)) {
    }
    const int32_t number = record->Number();
    TDataCursor::PutRecordStatus(0, buffer.data());
    TDataCursor::PutRecordNo(number, buffer.data());
    TDataCursor::PutRecordID(Cursor.NextRecordID(), buffer.data());
    std::memcpy(record->Buffer(), buffer.data(), Cursor.DataTable()->RecordSize());
    record->SetIsDirty(true);
    Cursor.ReleaseRecordBuffer(record);
    Cursor.DataTable()->IncRecordCount();
    Cursor.SelectIndexPos(PRIMARY_INDEX_POS);
    {
      TIndexTree tree(Cursor, *Cursor.DataTable(), &Cursor);
      TKeyBuffer key{};
      Cursor.GetKeyValues(buffer.data(), key.data());
      tree.InsertIndexKey(key.data(), number);
    }
    Cursor.FlushBuffers(true, false, false, false, false);
    Cursor.WriteUnlockTable();
    Cursor.ForceRefresh();
  }

  // The row's texts read into the record's fields (the memo stays NULL).
  static void FillLedgerRecord(TDataCursor& Cursor, const TLedgerRow& Row,
                               std::vector<uint8_t>& Buffer) {
    for (uint16_t i = 1; i <= Row.size(); ++i) {
      const TFieldDefinition& field = *Cursor.GetFieldDefinition(i);
      if (!Row[i - 1].has_value() || field.DataType == dtBlob) {
        Cursor.PutField(i, Buffer.data(), nullptr, false, false);
        continue;
      }
      std::vector<uint8_t> value(DelimitedBufferSize(field));
      ASSERT_TRUE(DelimitedTextValue(field, LedgerFormats(), *Row[i - 1], value)) << *Row[i - 1];
      Cursor.PutField(i, Buffer.data(), value.data(), false, false);
    }
  }

  // The visible records in order, each field as its text in the ledger's formats.
  static std::vector<TLedgerRow> ReadLedger(TDataCursor& Cursor) {
    std::vector<TLedgerRow> rows;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      TLedgerRow& row = rows.emplace_back();
      for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
        const TFieldDefinition& field = *Cursor.GetFieldDefinition(i);
        std::vector<uint8_t> value(DelimitedBufferSize(field), 0);
        bool isBlank = true;
        Cursor.GetField(i, buffer.data(), value.data(), isBlank);
        if (isBlank) {
          row.emplace_back();
          continue;
        }
        std::string text;
        EXPECT_TRUE(DelimitedValueText(field, LedgerFormats(), value, text));
        row.emplace_back(text);
      }
    }
    return rows;
  }

  // A ledger row as an import of a line that names only the given columns leaves it: NULL,
  // and the quantity's default.
  static TLedgerRow ImportedRow(std::vector<std::pair<uint16_t, std::string>> Values) {
    TLedgerRow row(LEDGER_COLUMNS);
    row[LEDGER_QTY - 1] = "42";
    for (const auto& [column, text] : Values) row[column - 1] = text;
    return row;
  }

  // The listed columns (0: an empty entry).
  static TDataCursor::TDelimitedFieldList Columns(TDataCursor& Cursor,
                                                  std::vector<uint16_t> Positions) {
    TDataCursor::TDelimitedFieldList list;
    for (uint16_t pos : Positions) {
      if (pos == 0) {
        list.emplace_back();
      } else {
        list.push_back(*Cursor.GetFieldDefinition(pos));
      }
    }
    return list;
  }

  // Writes Text into a file and imports it.
  int32_t Import(TDataCursor& Cursor, const std::string& Text,
                 TDataCursor::TDelimitedFieldList& List, bool Headers = false, char Delimiter = ',',
                 const TDelimitedFormats& Formats = LedgerFormats()) {
    WriteFileContents(FDir.File("in.txt"), Text);
    return ImportFile(Cursor, "in.txt", List, Headers, Delimiter, Formats);
  }
  int32_t ImportFile(TDataCursor& Cursor, const std::string& File,
                     TDataCursor::TDelimitedFieldList& List, bool Headers = false,
                     char Delimiter = ',', const TDelimitedFormats& Formats = LedgerFormats()) {
    return Cursor.ImportTable(FDir.File(File), Delimiter, true, Headers, Formats.DecimalSeparator,
                              Formats.TimeFormat, Formats.DateFormat, 1023, List);
  }

  int32_t Export(TDataCursor& Cursor, const std::string& File, char Delimiter = ',',
                 bool Headers = false, const TDelimitedFormats& Formats = LedgerFormats()) {
    return Cursor.ExportTable(FDir.File(File), Delimiter, true, Headers, Formats.DecimalSeparator,
                              Formats.TimeFormat, Formats.DateFormat, 1023, AllColumns(Cursor));
  }
};

}  // namespace zeltim::test
