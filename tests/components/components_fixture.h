// Shared set-up of the session and database component tests: a fresh folder, an engine whose
// lock waits give up after a few short tries, tables made and read straight through a
// database's directory, and a dataset that uses its database the way the engine's datasets
// do (it opens the database through its session when it opens, and gives it back when it
// closes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/db/connection/db_session.h"
#include "platform/db/dataset/dataset.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/database_error_text.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {

class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineInstance()) InitializeZELTIMComponents();
    Engine().SetActive(false);
    SetLockRetries(3, 1);
  }

  void TearDown() override {
    zplat::PasswordDialog() = nullptr;
    if (!EngineInstance()) InitializeZELTIMComponents();
    // A test may have put its own hook in place of the instance's bridge.
    EngineInstance()->RegisterBridges();
    MainSession()->OnStartup = nullptr;
    MainSession()->OnShutdown = nullptr;
    MainSession()->OnPassword = nullptr;
    Engine().SetActive(false);
    SetLockRetries(32768, 3);
  }

  static TZELTIMEngine& Engine() { return *EngineComponent(); }

  static void SetLockRetries(uint16_t Retries, uint16_t Wait) {
    Engine().SetTableReadLockRetryCount(Retries);
    Engine().SetTableWriteLockRetryCount(Retries);
    Engine().SetTableTransLockRetryCount(Retries);
    Engine().SetTableReadLockWaitTime(Wait);
    Engine().SetTableWriteLockWaitTime(Wait);
    Engine().SetTableTransLockWaitTime(Wait);
  }

  // A new folder inside the test's folder, named as given, without a trailing delimiter.
  std::string NewFolder(const std::string& Name) const {
    const std::string path = FDir.File(Name);
    std::filesystem::create_directories(path);
    return path;
  }

  TTempDir FDir;
};

// A components test whose database is the folder "data" inside the test's folder. The main
// session keeps the connections its components open and drops them at the end, so that no
// table of the folder stays open after the test.
class DataFolderTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    FFolder = NewFolder("data");
  }

  void TearDown() override {
    MainSession()->SetKeepConnections(true);
    MainSession()->DropConnections();
    ComponentsTest::TearDown();
  }

  std::string FFolder;
};

// The sample table (Id, Name) made in the open database's directory and closed again.
inline void CreateTable(TZELTIMDatabase& Database, const std::string& Name, bool Encrypted = false,
                        const std::string& Password = {}) {
  TIndexDefinitionSlots indexes{};
  const std::vector<TFieldDefinition> fields = SampleFields(false);
  TDataDirectory* directory = Database.Handle();
  TDataTable* table = directory->CreateDataTable(Name, 0, 1, 0, Encrypted, Password, "Sample", 1024,
                                                 512, -1, fields, 0, indexes, false, false, false);
  directory->CloseDataTable(table, false, false, false, false);
}

// Opens the table in the database's directory, runs Body on it and closes it again.
template <typename TBody>
void WithTable(TZELTIMDatabase& Database, const std::string& Name, TBody&& Body) {
  TDataDirectory* directory = Database.Handle();
  TDataTable* table = directory->OpenDataTable(Name, "", false, false, false, false, false, true);
  try {
    Body(*table);
  } catch (...) {
    directory->CloseDataTable(table, true, false, false, false);
    throw;
  }
  directory->CloseDataTable(table, true, false, false, false);
}

inline void AddRecords(TZELTIMDatabase& Database, const std::string& Name, int Count) {
  WithTable(Database, Name, [&](TDataTable& Table) {
    Table.WriteLockTable();
    for (int i = 0; i < Count; ++i) AppendRecord(Table, i + 1);
    Table.FlushBuffers(true, false, false, false, false);
    Table.WriteUnlockTable();
  });
}

inline int32_t RecordCountOf(TZELTIMDatabase& Database, const std::string& Name) {
  int32_t count = -1;
  WithTable(Database, Name, [&](TDataTable& Table) {
    Table.ReadLockTable();
    count = Table.RecordCount();
    Table.ReadUnlockTable();
  });
  return count;
}

// A dataset without records that holds its database while open, as the engine's datasets
// do: the session's OpenDatabase when it opens, registered as the database's client, and the
// session's CloseDatabase when it closes.
class TUsingDataSet : public zplat::TDataSet {
 public:
  explicit TUsingDataSet(zplat::TComponent* AOwner = nullptr) : zplat::TDataSet(AOwner) {}
  ~TUsingDataSet() override {
    Destroying();
    Close();
  }

  std::string DatabaseName;
  std::string SessionName;
  TZELTIMDatabase* Database = nullptr;

  bool GetFieldData(zplat::TField*, void*) override { return false; }
  void StoreFieldData(zplat::TField*, const void*) override {}

 protected:
  void ActivateCursor() override {
    TZELTIMSession* session = Engine().GetSessionByName(SessionName);
    Database = session->OpenDatabase(DatabaseName);
    Database->RegisterClient(this);
    zplat::TDataSet::ActivateCursor();
  }
  void DeactivateCursor() override {
    zplat::TDataSet::DeactivateCursor();
    if (!Database) return;
    TZELTIMDatabase* database = Database;
    Database = nullptr;
    database->UnRegisterClient(this);
    database->Session()->CloseDatabase(database);
  }
  void OpenRecordSource() override { FOpen = true; }
  void CloseRecordSource() override { FOpen = false; }
  bool RecordSourceIsOpen() const override { return FOpen; }
  zplat::TRecordBuffer NewRecordBuffer() override { return new uint8_t[8](); }
  void DisposeRecordBuffer(zplat::TRecordBuffer& Buffer) override {
    delete[] Buffer;
    Buffer = nullptr;
  }
  void ClearRecordBuffer(zplat::TRecordBuffer) override {}
  zplat::TGetResult FetchRecord(zplat::TRecordBuffer, zplat::TGetMode, bool) override {
    return zplat::TGetResult::grEOF;
  }
  void MoveToBeginning() override {}
  void MoveToEnd() override {}
  void DeleteCursorRecord() override {}
  void PositionOnBuffer(zplat::TRecordBuffer) override {}
  void PositionOnBookmark(const zplat::TBookmark&) override {}
  zplat::TBookmarkFlag ReadBookmarkFlag(zplat::TRecordBuffer) override {
    return zplat::TBookmarkFlag::bfEOF;
  }
  void WriteBookmarkFlag(zplat::TRecordBuffer, zplat::TBookmarkFlag) override {}
  void ReadBookmarkData(zplat::TRecordBuffer, zplat::TBookmark&) override {}
  void WriteBookmarkData(zplat::TRecordBuffer, const zplat::TBookmark&) override {}

 private:
  static TZELTIMEngine& Engine() { return *EngineComponent(); }
  bool FOpen = false;
};

}  // namespace zeltim::test
