// An index damaged on purpose, as a crash between writes could leave it, so that verifying a
// table finds the fault and repairing it has work to do; shared by the component and program
// tests of maintenance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim::test {

// Drops the key of the first record of Table in Folder from the index in Slot.
inline void DropFirstKey(const std::string& Folder, const std::string& Table, uint8_t Slot) {
  TZELTIMDatabase maker(nullptr);
  maker.SetDatabaseName("maker");
  maker.SetDirectory(Folder);
  maker.Open();
  TDataCursor cursor(maker.Handle());
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false);
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  cursor.WriteLockTable();
  cursor.SelectIndexPos(Slot);
  {
    TIndexTree tree(cursor, *cursor.DataTable(), &cursor);
    TKeyBuffer key{};
    cursor.GetKeyValues(record.data(), key.data());
    tree.DeleteIndexKey(key.data());
  }
  cursor.FlushBuffers(true, false, true, true, true);
  cursor.WriteUnlockTable();
  cursor.CloseCursor(false);
}

}  // namespace zeltim::test
