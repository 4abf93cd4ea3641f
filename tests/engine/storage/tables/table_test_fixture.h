// Shared set-up of the tests of shared open tables: an initialised engine with short lock
// retries, sessions with quick record-lock retries, directories on a fresh folder, a sample
// table (an Integer "Id", a String "Name" and, when asked, a Memo "Note"), and records
// written and read straight through the table's data cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/table_definitions.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {

inline constexpr const char* SAMPLE_TABLE = "orders";
// The Id field's flag byte; its value follows.
inline constexpr int32_t ID_OFFSET = RECORD_HEADER_SIZE;

// Numbered and laid out one after another from the record header on.
inline std::vector<TFieldDefinition> SampleFields(bool WithBlob) {
  std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                          SampleField("Name", dtString, 0, 20)};
  if (WithBlob) fields.push_back(SampleField("Note", dtBlob, stMemo));
  return LaidOut(std::move(fields));
}

class TableTest : public LockFileTest {
 protected:
  void TearDown() override {
    FTables.clear();
    for (TDataSession* session : FSessions) GetDataEngine()->CloseDataSession(session);
    FSessions.clear();
    LockFileTest::TearDown();
  }

  // A session whose record and table locks give up after three quick attempts.
  TDataSession* NewSession() {
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    session->SetLockRetries(2);
    session->SetLockWait(1);
    FSessions.push_back(session);
    return session;
  }

  TDataDirectory* OpenDirectory(TDataSession* Session, bool KeepTablesOpen = false) {
    return Session->OpenDataDirectory("Main", FDir.Path(), KeepTablesOpen, false, true);
  }

  // A table object of the directory, freed before the sessions close.
  TDataTable& NewTable(TDataDirectory* Directory, const std::string& Name = SAMPLE_TABLE) {
    FTables.push_back(std::make_unique<TDataTable>(Directory));
    FTables.back()->SetTableName(Name);
    return *FTables.back();
  }

  // Creates the sample table's files through Table, which is left open with one use, and
  // exclusive, as its directory makes a table it creates.
  static void CreateSample(TDataTable& Table, bool WithBlob = false, bool Encrypted = false,
                           const std::string& Password = {}) {
    TIndexDefinitionSlots indexes{};
    Table.SetExclusive(true);
    const std::vector<TFieldDefinition> fields = SampleFields(WithBlob);
    Table.CreateTable(0, 1, 0, Encrypted, Password, "Sample", 1024, 512, -1, fields, 0, indexes,
                      false, false);
  }

  // Opens a new table object of a new session on the sample table.
  TDataTable& OpenSample(bool KeepTablesOpen = false) {
    TDataTable& table = NewTable(OpenDirectory(NewSession(), KeepTablesOpen));
    table.OpenTable(false, true);
    return table;
  }

  std::string TablePath(const std::string& Extension) const {
    return FDir.File(std::string(SAMPLE_TABLE) + Extension);
  }

  // The files' bytes: data, index and BLOB file (empty when missing).
  std::vector<std::string> FileImages() const {
    std::vector<std::string> images;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      const std::string path = TablePath(extension);
      images.push_back(PlainFileExists(path) ? ReadFileContents(path) : std::string());
    }
    return images;
  }

  std::vector<TDataSession*> FSessions;
  std::vector<std::unique_ptr<TDataTable>> FTables;
};

inline void PutInt32(uint8_t* Bytes, int32_t Value) {
  const auto bits = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t GetInt32(const uint8_t* Bytes) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = bits << 8 | Bytes[i];
  return static_cast<int32_t>(bits);
}

// Appends a record whose Id is Value at the end of the table and counts it in the header;
// nothing is written until the table flushes. Answers the record's number.
inline int32_t AppendRecord(TDataTable& Table, int32_t Value) {
  const int32_t number = Table.PhysicalRecordsUsed() + 1;
  TRecord* record = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record));
  record->SetStatus(0);
  record->SetOriginalNumber(number);
  record->SetID(Table.GetNextRecordID());
  record->Buffer()[ID_OFFSET] = 1;
  PutInt32(record->Buffer() + ID_OFFSET + 1, Value);
  Table.PutRecord(record);
  Table.IncRecordCount();
  return number;
}

inline int32_t IdOf(TDataTable& Table, int32_t Number) {
  TRecord* record = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record));
  const int32_t value = GetInt32(record->Buffer() + ID_OFFSET + 1);
  Table.PutRecord(record);
  return value;
}

inline void SetIdOf(TDataTable& Table, int32_t Number, int32_t Value) {
  TRecord* record = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record));
  PutInt32(record->Buffer() + ID_OFFSET + 1, Value);
  record->SetIsDirty(true);
  Table.PutRecord(record);
}

// For a forked child: the engine as a process of its own would have it, and the sample table
// opened in a new session. The objects are left to the child's exit, so that the locks it
// takes stay held until the parent releases the child.
inline TDataTable& OpenSampleInChild(const std::string& Folder) {
  ForgetInheritedFiles();
  TDataSession* session = nullptr;
  GetDataEngine()->StartDataSession(session);
  session->SetLockRetries(2);
  session->SetLockWait(1);
  auto* table = new TDataTable(session->OpenDataDirectory("Main", Folder, false, false, true));
  table->SetTableName(SAMPLE_TABLE);
  table->OpenTable(false, true);
  return *table;
}

}  // namespace zeltim::test
