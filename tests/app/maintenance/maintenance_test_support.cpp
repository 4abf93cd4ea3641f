#include "tests/app/maintenance/maintenance_test_support.h"

#include <gtest/gtest.h>

#include "app/data/data_layout.h"
#include "components/database/zeltim_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "tests/support/file_contents.h"

namespace korvadin::test {

std::vector<std::string> MaintenanceReportLines() {
  std::vector<std::string> lines;
  const std::string text = zeltim::test::ReadFileContents(MaintenanceReportFile());
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void DropFirstKey(const std::string& Folder, const std::string& Table, uint8_t Slot) {
  zeltim::TZELTIMDatabase maker(nullptr);
  maker.SetDatabaseName("maker");
  maker.SetDirectory(Folder);
  maker.Open();
  zeltim::TDataCursor cursor(maker.Handle());
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false);
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  cursor.WriteLockTable();
  cursor.SelectIndexPos(Slot);
  {
    zeltim::TIndexTree tree(cursor, *cursor.DataTable(), &cursor);
    zeltim::TKeyBuffer key{};
    cursor.GetKeyValues(record.data(), key.data());
    tree.DeleteIndexKey(key.data());
  }
  cursor.FlushBuffers(true, false, true, true, true);
  cursor.WriteUnlockTable();
  cursor.CloseCursor(false);
}

}  // namespace korvadin::test
