// A restore and a backup killed at every call that opens, writes, syncs, renames or deletes a
// file: after each kill and the next open of the tables, every table is byte for byte as it
// was or as restored, with no file beside it but its own; the backup's name holds the old
// backup or the new one, and the next backup to that name leaves nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/os_fault.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/engine/storage/tables/backup_test_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

constexpr int KILLED = -1001;  // what a child process that died answers
// The date and time in a backup's head: the one part two backups of the same tables differ in.
constexpr size_t BACKUP_DATE_OFFSET = 16 + 8;
constexpr size_t BACKUP_DATE_SIZE = 8;

// A table's files by name, grouped by the table they belong to (the name before its first dot).
using TTableImages = std::map<std::string, std::map<std::string, std::string>>;

TTableImages ByTable(const std::map<std::string, std::string>& Files) {
  TTableImages tables;
  for (const auto& [name, content] : Files) tables[name.substr(0, name.find('.'))][name] = content;
  return tables;
}

class BackupKill : public BackupTest {
 protected:
  // Runs Step on a directory of Folder in a child process whose every open, write, sync, rename
  // and delete of a file is counted while Step runs: killed at the Strike-th (KILLED), or living
  // to answer how many there were (-1 when Step failed).
  int RunStep(const std::function<bool(TDataDirectory&)>& Step, int64_t Strike) const {
    const std::string folder = FDir.Path();
    return RunInChildProcess([&] {
      zplat::DisarmOSFault();
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      zplat::TOSFaultPlan plan;
      plan.Calls = zplat::OS_FAULT_ANY_CALL | zplat::OS_FAULT_NAME_CALLS;
      plan.Strike = Strike;
      plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
      zplat::ArmOSFault(plan);
      const bool done = Step(*directory);
      const int64_t calls = zplat::OSFaultCallCount();
      zplat::DisarmOSFault();
      return done ? static_cast<int>(calls) : -1;
    });
  }

  // The table folder holds exactly Files (the lock file aside).
  void PutTableFiles(const std::map<std::string, std::string>& Files) const {
    for (const auto& [name, content] : TableFiles()) std::filesystem::remove(FDir.File(name));
    for (const auto& [name, content] : Files) WriteFileContents(FDir.File(name), content);
  }

  // Two tables, Gelen with a BLOB file and Kisiler without, backed up, then each given more
  // records, and Kisiler a stray BLOB file that a restore removes: the files as they are now
  // and as a restore of both makes them.
  void MakeTablesAndBackup(std::map<std::string, std::string>& Before,
                           std::map<std::string, std::string>& Restored) {
    CreateTable("Gelen", true, false, 40);
    CreateTable("Kisiler", false, false, 5);
    ASSERT_TRUE(FDirectory->Backup(BackupPath(), "Yedek", 1, {"Gelen", "Kisiler"}, true, true));
    Restored = TableFiles();
    for (const char* name : {"Gelen", "Kisiler"}) {
      TDataTable* table = Open(FDirectory, name);
      table->WriteLockTable();
      for (int32_t i = 0; i < 3; ++i) AppendRecord(*table, 1000 + i);
      table->FlushBuffers(true, false, false, false, false);
      table->WriteUnlockTable();
      Close(FDirectory, table);
    }
    WriteFileContents(FDir.File("Kisiler.blb"), "stray");
    Before = TableFiles();
    ASSERT_NE(ByTable(Before)["Gelen"], ByTable(Restored)["Gelen"]);
    ASSERT_NE(ByTable(Before)["Kisiler"], ByTable(Restored)["Kisiler"]);
  }

  // Lists the directory's tables and opens and closes each as the next user would, then finds
  // every table whole as it was or as restored, and no file in the folder that belongs to
  // neither.
  void ExpectEachTableBeforeOrRestored(const std::map<std::string, std::string>& Before,
                                       const std::map<std::string, std::string>& Restored,
                                       const std::vector<std::string>& RestoredTables) {
    std::vector<std::string> listed;
    FDirectory->ListTableNames(listed, false);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Gelen", "Kisiler"}));
    for (const char* name : {"Gelen", "Kisiler"}) Close(FDirectory, Open(FDirectory, name));
    TTableImages now = ByTable(TableFiles());
    const TTableImages before = ByTable(Before);
    const TTableImages restored = ByTable(Restored);
    for (const auto& [table, files] : before) {
      const bool wanted =
          std::find(RestoredTables.begin(), RestoredTables.end(), table) != RestoredTables.end();
      const bool asBefore = now[table] == files;
      const bool asRestored = wanted && now[table] == restored.at(table);
      EXPECT_TRUE(asBefore || asRestored)
          << table << ": " << ::testing::PrintToString(Names(now[table]));
      now.erase(table);
    }
    EXPECT_TRUE(now.empty()) << ::testing::PrintToString(Names(TableFiles()));
  }

  static std::vector<std::string> Names(const std::map<std::string, std::string>& Files) {
    std::vector<std::string> names;
    for (const auto& [name, content] : Files) names.push_back(name);
    return names;
  }
};

// A restore of one table and of two, killed at each of its calls in turn.
TEST_F(BackupKill, ARestoreKilledAnywhereLeavesEachTableAsItWasOrAsRestored) {
  std::map<std::string, std::string> before, restored;
  MakeTablesAndBackup(before, restored);
  const std::string backup = BackupPath();
  for (const std::vector<std::string>& tables :
       {std::vector<std::string>{"Gelen"}, std::vector<std::string>{"Gelen", "Kisiler"}}) {
    SCOPED_TRACE(tables.size());
    const auto restore = [&](TDataDirectory& Directory) {
      return Directory.Restore(backup, tables, false, false);
    };
    PutTableFiles(before);
    ASSERT_GT(RunStep(restore, 0), 0);
    TTableImages restoredTables = ByTable(restored);
    TTableImages expectedTables = ByTable(before);
    for (const std::string& table : tables) expectedTables[table] = restoredTables[table];
    std::map<std::string, std::string> expected;
    for (const auto& [table, files] : expectedTables) expected.insert(files.begin(), files.end());
    ASSERT_EQ(TableFiles(), expected);
    int killed = 0, restoredCount = 0;
    for (int strike = 1;; ++strike) {
      SCOPED_TRACE("killed at call " + std::to_string(strike));
      PutTableFiles(before);
      const int outcome = RunStep(restore, strike);
      ExpectEachTableBeforeOrRestored(before, expected, tables);
      if (outcome != KILLED) {
        ASSERT_GT(outcome, 0);
        EXPECT_EQ(TableFiles(), expected);
        break;
      }
      ++killed;
      if (ByTable(TableFiles())["Gelen"] == restoredTables["Gelen"]) ++restoredCount;
    }
    // Kills came both before the swap and after it.
    EXPECT_GT(restoredCount, 0);
    EXPECT_LT(restoredCount, killed);
  }
}

// A backup over an older one, killed at each of its calls in turn.
TEST_F(BackupKill, ABackupKilledAnywhereLeavesTheOldBackupOrTheNew) {
  CreateTable("Gelen", true, false, 40);
  CreateTable("Kisiler", false, false, 5);
  ASSERT_TRUE(FDirectory->Backup(BackupPath(), "Eski", 0, {"Kisiler"}, true, true));
  const std::string old = ReadFileContents(BackupPath());
  const std::string backup = BackupPath();
  const auto backUp = [&](TDataDirectory& Directory) {
    return Directory.Backup(backup, "Yeni", 1, {"Gelen", "Kisiler"}, false, false);
  };
  // Two backups of the same tables differ only in their date.
  const auto withoutDate = [](std::string Image) {
    if (Image.size() >= BACKUP_DATE_OFFSET + BACKUP_DATE_SIZE) {
      Image.replace(BACKUP_DATE_OFFSET, BACKUP_DATE_SIZE, BACKUP_DATE_SIZE, '\0');
    }
    return Image;
  };
  ASSERT_GT(RunStep(backUp, 0), 0);
  const std::string fresh = withoutDate(ReadFileContents(BackupPath()));
  ASSERT_NE(fresh, withoutDate(old));
  const std::map<std::string, std::string> tables = TableFiles();
  int killed = 0, newCount = 0;
  for (int strike = 1;; ++strike) {
    SCOPED_TRACE("killed at call " + std::to_string(strike));
    WriteFileContents(BackupPath(), old);
    const int outcome = RunStep(backUp, strike);
    if (outcome != KILLED) {
      ASSERT_GT(outcome, 0);
      EXPECT_EQ(withoutDate(ReadFileContents(BackupPath())), fresh);
      EXPECT_EQ(Names(FolderFiles(FBackupDir)), std::vector<std::string>{"yedek.zbk"});
      break;
    }
    ++killed;
    const std::string left = ReadFileContents(BackupPath());
    EXPECT_TRUE(left == old || withoutDate(left) == fresh);
    if (left != old) ++newCount;
    EXPECT_EQ(TableFiles(), tables);
    // The next backup to the name replaces what the killed one left.
    ASSERT_TRUE(FDirectory->Backup(backup, "", 0, {"Kisiler"}, true, true)) << FLog.back();
    EXPECT_EQ(Names(FolderFiles(FBackupDir)), std::vector<std::string>{"yedek.zbk"});
  }
  EXPECT_GT(newCount, 0);
  EXPECT_LT(newCount, killed);
}

}  // namespace
}  // namespace zeltim::test
