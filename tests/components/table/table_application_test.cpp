// The table component as the register program uses it: whether a table exists, table names
// with a path, and the maintenance table that verifies, repairs and optimises each table
// file on a session of its own, also while another process holds the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "components/session/zeltim_session.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/components/dropped_index_key.h"
#include "tests/components/table/table_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::table_test {
namespace {

std::string WithBackslashes(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Path;
}

class TableApplicationTest : public TableTest {
 protected:
  // Drops the key of the first record from the index in Slot, as a crash between writes
  // could leave it.
  void DropFirstKey(const std::string& Table, uint8_t Slot) {
    test::DropFirstKey(FFolder, Table, Slot);
  }

  // The database the main session keeps for the folder (connections are kept).
  static TZELTIMDatabase* KeptDatabase() {
    return MainSession()->DatabaseCount() == 1 ? MainSession()->Databases(0) : nullptr;
  }
};

TEST_F(TableApplicationTest, ExistsAndNamesWithAPath) {
  auto table = std::make_unique<TZELTIMTable>();
  EXPECT_FALSE(table->Exists());  // no name
  table->SetDatabaseName(FFolder);
  table->SetTableName("Gelen");
  EXPECT_FALSE(table->Exists());  // no files
  EXPECT_EQ(table->DBFlags(), 0);
  EXPECT_EQ(test::ErrorCodeOf([&] { table->Open(); }), ZELTIM_OSENOENT);
  EXPECT_EQ(table->DBFlags(), 0);

  MakeGelen(3);
  EXPECT_TRUE(table->Exists());
  table->Open();
  EXPECT_TRUE(table->Exists());
  EXPECT_EQ(table->FullTableName(), FFolder + "/Gelen");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->SetTableName("Giden"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->SetExclusive(true); }),
            "Cannot perform this operation on an open dataset");
  table->Close();

  // A path in the name, with either delimiter, names the folder as the database.
  for (const std::string& name : {FFolder + "/Gelen", WithBackslashes(FFolder + "/Gelen")}) {
    SCOPED_TRACE(name);
    TZELTIMTable other;
    other.SetTableName(name);
    EXPECT_EQ(other.DatabaseName(), FFolder + "/");
    EXPECT_EQ(other.TableName(), "Gelen");
    EXPECT_TRUE(other.Exists());
    other.Open();
    EXPECT_EQ(AllRows(other).size(), 3u);
    EXPECT_EQ(other.PhysicalRecordCount(), 3);
  }

  TZELTIMTable unnamed;
  unnamed.SetDatabaseName(FFolder);
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.Open(); }), "Missing table name");
  // A component name stays out of the text.
  unnamed.SetName("Table1");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.Open(); }), "Missing table name");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.FieldDefs().Update(); }), "Missing table name");
  unnamed.SetEngineVersion("1.0");
  EXPECT_EQ(unnamed.EngineVersion(), "4.40 Build 1");
}

TEST_F(TableApplicationTest, MaintenanceTableOnItsOwnSession) {
  MakeGelen(20);
  TZELTIMSession session(nullptr);
  session.SetSessionName("Bakim");
  TZELTIMTable bakim;
  bakim.SetSessionName("Bakim");
  bakim.SetDatabaseName(FFolder);
  bakim.SetTableName("Gelen.dat");

  // A sound table verifies; log lines reach the program only when it asks for them.
  EXPECT_TRUE(bakim.VerifyTable());
  std::vector<std::string> log;
  std::vector<std::string> steps;
  bakim.OnVerifyLog = [&](zplat::TDataSet* Sender, const std::string& Line) {
    EXPECT_EQ(Sender, &bakim);
    log.push_back(Line);
  };
  bakim.OnVerifyProgress = [&](zplat::TDataSet*, const std::string& Step, uint16_t) {
    if (steps.empty() || steps.back() != Step) steps.push_back(Step);
  };
  EXPECT_TRUE(bakim.VerifyTable());
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(bakim.DBFlags(), 0);
  EXPECT_EQ(bakim.Database(), nullptr);

  // A key missing from an index: found, repaired, and then the table verifies clean.
  DropFirstKey("Gelen", 1);
  log.clear();
  EXPECT_FALSE(bakim.VerifyTable());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& Line) {
    return Line.find("Indexes do not match record data") != std::string::npos;
  }));
  std::vector<std::string> repairLog;
  bakim.OnRepairLog = [&](zplat::TDataSet*, const std::string& Line) { repairLog.push_back(Line); };
  EXPECT_FALSE(bakim.RepairTable(false));
  EXPECT_TRUE(std::any_of(repairLog.begin(), repairLog.end(), [](const std::string& Line) {
    return Line.find("Invalid indexes fixed") != std::string::npos;
  }));
  EXPECT_TRUE(bakim.VerifyTable());

  // Optimising keeps the old files as backups.
  std::vector<uint16_t> percents;
  bakim.OnOptimizeProgress = [&](zplat::TDataSet*, uint16_t Percent) {
    percents.push_back(Percent);
  };
  bakim.OptimizeTable("", false);
  for (const char* extension : {".dbk", ".ibk", ".bbk"})
    EXPECT_TRUE(std::filesystem::exists(FilePath(std::string("Gelen") + extension))) << extension;
  EXPECT_FALSE(percents.empty());
  EXPECT_TRUE(bakim.VerifyTable());
  EXPECT_EQ(bakim.DBFlags(), 0);

  auto gelen = NewTable();
  gelen->Open();
  EXPECT_EQ(AllRows(*gelen).size(), 20u);
}

// Another process holds the table exclusively: every operation raises the engine's error and
// leaves no cursor, flag or database use behind.
TEST_F(TableApplicationTest, TableHeldByAnotherProcess) {
  MakeGelen(5);
  const std::string folder = FFolder;
  test::TChildProcess child([&] {
    test::ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    auto* cursor = new TDataCursor(session->OpenDataDirectory("Main", folder, false, false, true));
    cursor->SetTableName("Gelen");
    cursor->SetExclusive(true);
    cursor->OpenCursor(false);
    return 0;
  });
  ASSERT_EQ(child.Result(), 0);

  auto table = NewTable();
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"Open", [&] { table->Open(); }},
      {"FieldDefs",
       [&] {
         table->FieldDefs().SetUpdated(false);
         table->FieldDefs().Update();
       }},
      {"VerifyTable", [&] { table->VerifyTable(); }},
      {"RepairTable", [&] { table->RepairTable(true); }},
      {"OptimizeTable", [&] { table->OptimizeTable("ByKonu", true); }},
      {"UpgradeTable", [&] { table->UpgradeTable(); }},
      {"EmptyTable", [&] { table->EmptyTable(); }},
      {"AddIndex", [&] { table->AddIndex("ByTarih", "Tarih", 0); }},
      {"DeleteIndex", [&] { table->DeleteIndex("ByKonu"); }},
      {"DeleteAllIndexes", [&] { table->DeleteAllIndexes(); }},
      {"CopyTable", [&] { table->CopyTable("", "Kopya"); }},
      {"AlterTable", [&] { table->AlterTable(); }},
      {"RenameTable", [&] { table->RenameTable("Eski"); }},
      {"DeleteTable", [&] { table->DeleteTable(); }},
  };
  DefineGelen(*table);
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_NE(test::ErrorCodeOf(call), 0);
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->DBFlags(), 0);
    EXPECT_EQ(table->Database(), nullptr);
    TZELTIMDatabase* kept = KeptDatabase();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->RefCount(), 0);
    EXPECT_EQ(kept->Handle()->DataCursorList().Count(), 0u);
  }
  EXPECT_EQ(table->TableName(), "Gelen");
  child.Release();

  // Nothing of the refused calls was done.
  EXPECT_TRUE(table->VerifyTable());
  table->Open();
  EXPECT_EQ(AllRows(*table).size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(FilePath("Kopya.dat")));
}

TEST_F(TableApplicationTest, TableLevelOperations) {
  MakeGelen(6);
  auto table = NewTable();

  // Copies: into the own folder, into another folder, and into the folder of a database
  // component of the session.
  const std::string other = NewFolder("other");
  TZELTIMDatabase arsiv(nullptr);
  arsiv.SetDatabaseName("Arsiv");
  arsiv.SetDirectory(NewFolder("arsiv"));
  std::vector<uint16_t> copied;
  table->OnCopyProgress = [&](zplat::TDataSet*, uint16_t Percent) { copied.push_back(Percent); };
  table->CopyTable("", "Kopya");
  table->CopyTable(other, "Gelen", false);
  table->Open();
  table->CopyTable("Arsiv", "Gelen2024");
  table->Close();
  EXPECT_FALSE(copied.empty());
  for (const auto& [folder, name, rows] : {std::tuple{FFolder, "Kopya", 6},
                                           {other, "Gelen", 0},
                                           {arsiv.Directory(), "Gelen2024", 6}}) {
    TZELTIMTable copy;
    copy.SetDatabaseName(folder);
    copy.SetTableName(name);
    copy.Open();
    EXPECT_EQ(AllRows(copy).size(), size_t(rows)) << folder << " " << name;
  }

  // Emptying the open table empties what it shows too; the closed one only on disk.
  table->SetExclusive(true);
  table->Open();
  table->MoveBy(2);
  table->EmptyTable();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecordCount(), 0);
  AppendRows(*table, 1, 2);
  table->Close();
  auto kopya = NewTable("Kopya");
  kopya->EmptyTable();
  kopya->Open();
  EXPECT_EQ(AllRows(*kopya).size(), 0u);
  kopya->Close();

  // Renamed, the component names the new table; deleted, it is gone.
  kopya->RenameTable("Yeni.dat");
  EXPECT_EQ(kopya->TableName(), "Yeni");
  EXPECT_TRUE(kopya->Exists());
  EXPECT_FALSE(NewTable("Kopya")->Exists());
  kopya->DeleteTable();
  EXPECT_FALSE(kopya->Exists());
  EXPECT_FALSE(std::filesystem::exists(FilePath("Yeni.dat")));

  // A table of the present format is only reported as such.
  std::vector<std::string> upgradeLog;
  table->OnUpgradeLog = [&](zplat::TDataSet*, const std::string& Line) {
    upgradeLog.push_back(Line);
  };
  table->UpgradeTable();
  EXPECT_FALSE(upgradeLog.empty());

  // Locks and the header of the open table.
  table->SetExclusive(false);
  table->Open();
  EXPECT_FALSE(table->TableIsLocked());
  table->LockTable();
  EXPECT_TRUE(table->TableIsLocked());
  table->UnlockTable();
  EXPECT_FALSE(table->TableIsLocked());
  EXPECT_TRUE(table->LockSemaphore(3));
  EXPECT_TRUE(table->UnlockSemaphore(3));
  EXPECT_FALSE(table->RecordIsLocked());
  EXPECT_GT(table->TableSize(), 0);
  EXPECT_EQ(table->VersionNum(), NewTable()->VersionNum());
  table->Close();
  for (const auto& [name, call] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"LockTable", [&] { table->LockTable(); }},
           {"TableSize", [&] { table->TableSize(); }},
           {"PhysicalRecordCount", [&] { table->PhysicalRecordCount(); }}}) {
    // The framework's own errors name the dataset.
    EXPECT_EQ(test::DatabaseErrorOf(call),
              "Table1: Cannot perform this operation on a closed dataset")
        << name;
  }
  // Operations of the closed table refuse the open one.
  table->Open();
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->VerifyTable(); }),
            "Table1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(table->DBFlags(), 1u << DBFLAG_OPEN);
}

}  // namespace
}  // namespace zeltim::table_test
