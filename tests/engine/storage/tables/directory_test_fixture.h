// Shared set-up of the directory tests: sample tables made and opened through a directory,
// and a look at which tables a directory holds.
#pragma once

#include <string>
#include <vector>

#include "engine/storage/tables/data_directory.h"
#include "tests/engine/storage/tables/table_test_fixture.h"

namespace zeltim::test {

class DirectoryTest : public TableTest {
 protected:
  // Creates the sample table's files under Name and closes it again.
  static void CreateThrough(TDataDirectory* Directory, const std::string& Name,
                            bool IsTemporary = false) {
    TIndexDefinitionSlots indexes{};
    const std::vector<TFieldDefinition> fields = SampleFields(false);
    TDataTable* table =
        Directory->CreateDataTable(Name, 0, 1, 0, false, "", "Sample", 1024, 512, -1, fields, 0,
                                   indexes, IsTemporary, false, false);
    Directory->CloseDataTable(table, false, false, false, false);
  }

  // A client's open, shared unless asked.
  static TDataTable* Open(TDataDirectory* Directory, const std::string& Name,
                          bool IsExclusive = false) {
    return Directory->OpenDataTable(Name, "", IsExclusive, false, false, false, false, true);
  }

  static void Close(TDataDirectory* Directory, TDataTable* Table) {
    Directory->CloseDataTable(Table, true, false, false, false);
  }

  static std::vector<std::string> TableNames(const TDataDirectory* Directory) {
    std::vector<std::string> names;
    for (const auto& table : Directory->DataTableList()) names.push_back(table->TableName());
    return names;
  }
};

}  // namespace zeltim::test
