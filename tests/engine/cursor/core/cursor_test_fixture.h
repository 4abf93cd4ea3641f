// Shared set-up of the cursor tests: the storage engine's table fixture with a table made
// through the directory as a program would make it (an AUTOINC key, a string with validity
// rules, a field with a default, a memo), cursors on it that are freed before their
// sessions, and the paths of its files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr int32_t ORDERS_LAST_AUTO_INC = 41;
inline constexpr int32_t ORDERS_BLOB_BLOCK_SIZE = 1024;
inline constexpr int32_t ORDERS_INDEX_PAGE_SIZE = 2048;

// Id (AUTOINC), Name (String 20, required, "A" to "zz"), Amount (Integer, default 7),
// Note (Memo), laid out one after another.
inline std::vector<TFieldDefinition> OrdersFields() {
  std::vector<TFieldDefinition> fields = {
      SampleField("Id", dtInteger, stAutoInc), SampleField("Name", dtString, 0, 20),
      SampleField("Amount", dtInteger), SampleField("Note", dtBlob, stMemo)};
  fields[1].Required = true;
  fields[1].Minimum = "A";
  fields[1].Maximum = "zz";
  fields[2].Default = "7";
  return LaidOut(std::move(fields));
}

class CursorTest : public TableTest {
 protected:
  void TearDown() override {
    FCursors.clear();
    TableTest::TearDown();
  }

  // The directory of the test's first session.
  TDataDirectory* Directory() {
    if (FDirectory == nullptr) FDirectory = OpenDirectory(NewSession());
    return FDirectory;
  }

  // Makes the orders table (SAMPLE_TABLE) through the directory and closes it again. An
  // encrypted one needs its password in the directory's session.
  void CreateOrders(bool Encrypted = false, const std::string& Password = {}) {
    const std::vector<TFieldDefinition> fields = OrdersFields();
    TIndexDefinitionSlots indexes{};
    TDataTable* table = Directory()->CreateDataTable(
        SAMPLE_TABLE, 0, 3, 4, Encrypted, Password, "Orders of the year", ORDERS_INDEX_PAGE_SIZE,
        ORDERS_BLOB_BLOCK_SIZE, ORDERS_LAST_AUTO_INC, fields, 0, indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
  }

  // A closed cursor on the orders table; freed before the sessions close.
  TDataCursor& NewCursor(TDataDirectory* Owner = nullptr) {
    FCursors.push_back(std::make_unique<TDataCursor>(Owner != nullptr ? Owner : Directory()));
    FCursors.back()->SetTableName(SAMPLE_TABLE);
    return *FCursors.back();
  }

  TDataCursor& OpenCursor(bool Exclusive = false, TDataDirectory* Owner = nullptr) {
    TDataCursor& cursor = NewCursor(Owner);
    cursor.SetExclusive(Exclusive);
    cursor.OpenCursor(false);
    return cursor;
  }

  // Appends Count records through an open cursor's table and writes them; answers the
  // numbers of the records. The records get no keys: the table is no sound one for the
  // census.
  std::vector<int32_t> AppendOrders(TDataCursor& Cursor, int32_t Count) {
    FDir.SkipTableCensus();
    std::vector<int32_t> numbers;
    Cursor.WriteLockTable();
    for (int32_t i = 1; i <= Count; ++i) numbers.push_back(AppendRecord(*Cursor.DataTable(), i));
    Cursor.FlushBuffers(true, false, false, false, false);
    Cursor.WriteUnlockTable();
    return numbers;
  }

  TDataDirectory* FDirectory = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
};

}  // namespace zeltim::test
