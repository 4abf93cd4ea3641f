// Shared set-up of the table-maintenance tests: definition sets built field by field,
// exclusive cursors that create, open and inspect tables, and the paths of a table's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {

// Fields, the 32 index slots and the table parameters of one table to be created.
struct TDefinitionSet {
  std::vector<TFieldDefinition> Fields;
  TDataCursor::TIndexDefinitionArray Indexes{};
  uint8_t IndexCount = 0;
  int32_t IndexPageSize = 1024;
  int32_t BlobBlockSize = 512;
  int32_t LocaleID = 0;
  bool Encrypted = false;
  std::string Password;

  // Appends a field numbered after its position; answers its number.
  uint16_t Add(const std::string& Name, uint8_t DataType, uint8_t SubType = 0,
               uint16_t Length = 0) {
    TFieldDefinition field;
    field.FieldName = Name;
    field.DataType = DataType;
    field.SubType = SubType;
    field.Length = Length;
    field.FieldNum = static_cast<uint16_t>(Fields.size() + 1);
    Fields.push_back(field);
    return field.FieldNum;
  }
  // A secondary index over the fields; answers its slot.
  uint8_t AddIndex(const std::string& Name, std::vector<uint16_t> KeyFields, bool Unique) {
    TIndexDefinition& index = Indexes[++IndexCount];
    index.IndexName = Name;
    index.KeyUnique = Unique;
    for (size_t i = 0; i < KeyFields.size(); ++i) index.KeyFields[i] = KeyFields[i];
    return IndexCount;
  }
};

// Id (Integer, the primary key), Name (String 20), Note (Memo, in the full-text index).
inline TDefinitionSet SimpleSet() {
  TDefinitionSet set;
  set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = set.Add("Id", dtInteger);
  set.Add("Name", dtString, 0, 20);
  set.Indexes[TEXT_INDEX_POS].KeyFields[0] = set.Add("Note", dtBlob, stMemo);
  return set;
}

class MaintenanceTest : public CursorTest {
 protected:
  // A closed, exclusive cursor on the table Name.
  TDataCursor& TableCursor(const std::string& Name = SAMPLE_TABLE,
                           TDataDirectory* Owner = nullptr) {
    TDataCursor& cursor = NewCursor(Owner);
    cursor.SetTableName(Name);
    cursor.SetExclusive(true);
    return cursor;
  }

  static void Create(TDataCursor& Cursor, TDefinitionSet& Set, bool OverwriteExisting = false,
                     bool LeaveOpen = false, const std::vector<std::string>* StopWords = nullptr,
                     const TCharSet& SpaceChars = {}, const TCharSet& IncludeChars = {}) {
    Cursor.CreateTable(Set.LocaleID, 2, 3, Set.Encrypted, Set.Password, "Made by a test",
                       Set.IndexPageSize, Set.BlobBlockSize, 0, StopWords, SpaceChars, IncludeChars,
                       OverwriteExisting, Set.Fields, Set.IndexCount, Set.Indexes, LeaveOpen);
  }

  // The table's three files, with the engine's extensions, in the test's folder.
  std::vector<std::string> TableFiles(const std::string& Name = SAMPLE_TABLE) const {
    return {FDir.File(Name + ".dat"), FDir.File(Name + ".idx"), FDir.File(Name + ".blb")};
  }
  bool AnyTableFile(const std::string& Name = SAMPLE_TABLE) const {
    for (const std::string& path : TableFiles(Name)) {
      if (PlainFileExists(path)) return true;
    }
    return false;
  }
};

}  // namespace zeltim::test
