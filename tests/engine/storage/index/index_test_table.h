// The index tests' open table and files: the stand-in index owner, exclusive, with fields
// added one by one; index definitions sized from its fields; and index files created and
// opened as a table creation and an open do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/stand_in_index_owner.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

class TIndexTestTable : public TStandInIndexOwner {
 public:
  TIndexTestTable() {
    TableName = "Orders";
    IsExclusive = true;
  }

  // Appends a field numbered after its position, with its data size set.
  const TFieldDefinition& AddField(const std::string& Name, uint8_t DataType, uint16_t Length = 0,
                                   uint8_t SubType = 0) {
    Fields.push_back(SampleField(Name, DataType, SubType, Length));
    Fields.back().FieldNum = static_cast<uint16_t>(Fields.size());
    return Fields.back();
  }
};

// A definition over the fields with the given numbers, its key size from the table's fields
// (5 for the record ID), plus the record-ID tail when it is not unique.
inline TIndexDefinition MakeIndexDefinition(const TIndexTestTable& Table, const std::string& Name,
                                            std::vector<uint16_t> FieldNums, bool Unique = true,
                                            uint8_t Compression = 0) {
  TIndexDefinition definition;
  definition.IndexName = Name;
  definition.KeyUnique = Unique;
  definition.KeyCompressionType = Compression;
  definition.KeyFieldCount = static_cast<uint8_t>(FieldNums.size());
  int32_t size = Unique ? 0 : 4;
  for (size_t i = 0; i < FieldNums.size(); ++i) {
    definition.KeyFields[i] = FieldNums[i];
    if (FieldNums[i] == RECORD_ID_FIELD_NUM) {
      size += 5;
    } else if (const TFieldDefinition* field = Table.GetFieldDefinitionByPos(FieldNums[i])) {
      size += FieldKeySize(*field) + 1;
    }
  }
  definition.KeySize = static_cast<uint16_t>(size);
  return definition;
}

// The full-text definition over the given fields.
inline TIndexDefinition MakeTextIndexDefinition(std::vector<uint16_t> FieldNums) {
  TIndexDefinition definition;
  definition.IndexName = TEXT_INDEX_NAME;
  definition.KeySize = TEXT_INDEX_KEY_SIZE;
  definition.KeyCompressionType = KEY_COMPRESSION_BOTH;
  definition.NoKeyStatistics = true;
  definition.KeyFieldCount = static_cast<uint8_t>(FieldNums.size());
  for (size_t i = 0; i < FieldNums.size(); ++i) definition.KeyFields[i] = FieldNums[i];
  return definition;
}

// Creates the file as a table creation does: the automatic primary index, the secondary
// indexes given, the full-text slot, then header and definitions written.
inline void CreateIndexFile(TIndexFile& File, const std::string& Path,
                            const std::vector<TIndexDefinition>& Secondaries = {},
                            const TIndexDefinition& Text = MakeTextIndexDefinition({})) {
  File.SetFileName(Path);
  File.SetExclusive(true);
  File.CreateFile();
  File.InitializeBuffers();
  const TIndexDefinition primary = MakeAutoPrimaryIndex();
  File.AddPrimaryIndex(&primary);
  for (const TIndexDefinition& definition : Secondaries) File.AddSecondaryIndex(&definition);
  File.SetIndexDefinition(TEXT_INDEX_POS, &Text);
  File.WriteHeader(true);
  File.WriteIndexDefinitions(true);
}

inline void OpenIndexFile(TIndexFile& File, const std::string& Path) {
  File.SetFileName(Path);
  File.SetExclusive(true);
  File.OpenFile();
}

}  // namespace zeltim::test
