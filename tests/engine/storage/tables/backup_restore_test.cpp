// Backup and restore of a directory's tables: round trips, partial restores, the log lines
// and progress steps, failures that must leave every file as it was, and the locks between
// processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "platform/rtl/date_time_format.h"
#include "tests/engine/storage/tables/backup_test_fixture.h"

namespace zeltim::test {
namespace {

using BackupRestore = BackupTest;

TEST_F(BackupRestore, RoundTripsGiveTheTablesBackByteForByte) {
  CreateTables();
  // A BLOB file that the backup's Giden lacks goes, as do files in another letter case.
  const std::map<std::string, std::string> original = TableFiles();
  // Level 0 stores the streams raw and the higher levels compress them, so both forms are read
  // back. Each round starts from the tables the round before restored.
  for (uint8_t compression : {0, 1, 9}) {
    SCOPED_TRACE(compression);
    ASSERT_TRUE(BackupAll(compression));
    SpoilTables();
    WriteFileContents(FDir.File("Giden.blb"), "stray");
    // The comparison below goes by exact file name, so a restore that wrote its data into
    // KISILER.DAT instead of Kisiler.dat would fail it.
    std::filesystem::rename(FDir.File("Kisiler.dat"), FDir.File("KISILER.DAT"));
    ASSERT_TRUE(RestoreAll());
    EXPECT_EQ(TableFiles(), original);
    EXPECT_TRUE(ErrorLines().empty());
  }
  // The restored tables open, the encrypted one with its password.
  Close(FDirectory, Open(FDirectory, "Giden"));
  TDataTable* gelen = Open(FDirectory, "Gelen");
  EXPECT_EQ(gelen->RecordCount(), 2500);
  // Reading the last of the 2500 records, whose id is 2500 * 7 = 17500, shows that the data can be
  // used to its end and not just that the count in the table is right.
  EXPECT_EQ(IdOf(*gelen, 2500), 2500 * 7);
  Close(FDirectory, gelen);
}

TEST_F(BackupRestore, RestoringSomeTablesPassesOverTheOthers) {
  CreateTables();
  const std::map<std::string, std::string> original = TableFiles();
  for (uint8_t compression : {0, 6}) {
    SCOPED_TRACE(compression);
    ASSERT_TRUE(BackupAll(compression));
    SpoilTables();
    // Taken after the spoiling, so that the table left out of the restore can be held against its
    // spoilt content, which shows that the restore did not touch it.
    const std::map<std::string, std::string> spoilt = TableFiles();
    // Names compare without folder and data extension and ignoring case; a table the backup
    // does not hold is silently left out.
    ASSERT_TRUE(FDirectory->Restore(BackupPath(), {"gelen", "sub/KISILER.DAT", "Yok"}, true, true));
    std::map<std::string, std::string> expected = original;
    // Gelen and Kisiler are expected as they were at first, Giden's two files as SpoilTables left
    // them.
    for (const char* name : {"Giden.dat", "Giden.idx"}) expected[name] = spoilt.at(name);
    EXPECT_EQ(TableFiles(), expected);
    // Brings Giden back as well. Without this the round at level 6 would begin by backing up a
    // spoilt Giden.
    ASSERT_TRUE(RestoreAll());
  }
}

// The date and time at the end of a log line, between two moments.
void ExpectLogTime(const std::string& Line, const std::string& Prefix, zplat::TDateTime Before,
                   zplat::TDateTime After) {
  // A failed ASSERT returns from this helper alone; the calling test goes on with its next check.
  ASSERT_TRUE(Line.starts_with(Prefix)) << Line;
  zplat::TDateTime when = 0;
  ASSERT_TRUE(zplat::TryStrToDateTime(Line.substr(Prefix.size()), when)) << Line;
  // Times count in days, so a second is 1 / 86400. The margin allows for a text without fractions:
  // a moment of 10:00:05.7 written as 10:00:05 reads back 0.7 seconds too early, which still
  // passes.
  constexpr double SECOND = 1.0 / 86400;
  EXPECT_GE(when, Before - SECOND) << Line;
  EXPECT_LE(when, After + SECOND) << Line;
}

TEST_F(BackupRestore, LogLinesAndProgressStepsAreThoseDocumented) {
  CreateTable("Gelen", true, false, 2500);
  const auto sizeOf = [&](const char* Name) {
    return std::to_string(std::filesystem::file_size(FDir.File(Name)));
  };
  // The sizes are taken once, before the backup. Neither the backup nor the restore of the same
  // content changes them, so they serve for the log lines of both.
  const std::string data = sizeOf("Gelen.dat");
  const std::string index = sizeOf("Gelen.idx");
  const std::string blobs = sizeOf("Gelen.blb");
  const std::string database = FDirectory->ProperDataDirectoryName();
  const std::string backup = BackupPath();

  zplat::TDateTime before = zplat::Now();
  ASSERT_TRUE(FDirectory->Backup(backup, "", 0, {"Gelen.dat"}, false, false));
  zplat::TDateTime after = zplat::Now();
  // Two lines with a time and six between them. This has to stop the test when it fails, since the
  // checks below index up to FLog[7] and cut off the first and last line.
  ASSERT_EQ(FLog.size(), 8u);
  ExpectLogTime(FLog[0], "Backup of database " + database + " started at ", before, after);
  EXPECT_EQ(std::vector<std::string>(FLog.begin() + 1, FLog.end() - 1),
            (std::vector<std::string>{"Backup file " + backup + " created",
                                      "Starting backup of table Gelen",
                                      "Backing up table Gelen (data) " + data + " bytes",
                                      "Backing up table Gelen (index) " + index + " bytes",
                                      "Backing up table Gelen (BLOBs) " + blobs + " bytes",
                                      "Backup of table Gelen completed"}));
  ExpectLogTime(FLog[7], "Backup of database " + database + " completed at ", before, after);

  // Each file is one step, from 0 to 100 in steps of the session's progress percentage (5);
  // the data file of more than one 64 KB piece reports in between.
  const auto checkSteps = [&] {
    // Gathers the step names in the order they appear, one entry for each run of reports with the
    // same name, while checking the percentages along the way.
    std::vector<std::string> steps;
    for (size_t i = 0; i < FProgress.size(); ++i) {
      const auto& [step, percent] = FProgress[i];
      // A new name starts a step: it has to begin at 0, and the step before it must have ended at
      // 100. The first report has no step before it, which is why FProgress[i - 1] is read only
      // when steps already holds a name.
      if (steps.empty() || steps.back() != step) {
        EXPECT_EQ(percent, 0) << step;
        if (!steps.empty()) {
          EXPECT_EQ(FProgress[i - 1].second, 100) << steps.back();
        }
        steps.push_back(step);
      } else {
        const uint16_t last = FProgress[i - 1].second;
        // Within a step the percentage grows by at least 5, except that 100 may follow whatever
        // came last. So 90 to 95 passes, 95 to 97 fails and 97 to 100 passes.
        EXPECT_TRUE(percent == 100 ? last <= 100 : percent >= last + 5) << step << " " << percent;
      }
    }
    EXPECT_EQ(FProgress.back().second, 100);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Gelen (data)", "Gelen (indexes)", "Gelen (BLOBs)"}));
    // Three files with a 0 and a 100 each give 3 * 2 = 6 reports, so more than 7 means at least
    // two further ones.
    EXPECT_GT(FProgress.size(), 7u);
  };
  checkSteps();

  // The restore is checked with the same counts and the same lambda, so the backup's lines and
  // steps must go first; left in place, the log would hold 16 lines instead of 8.
  FLog.clear();
  FProgress.clear();
  before = zplat::Now();
  ASSERT_TRUE(FDirectory->Restore(backup, {"Gelen"}, false, false));
  after = zplat::Now();
  ASSERT_EQ(FLog.size(), 8u);
  ExpectLogTime(FLog[0], "Restore of database " + database + " started at ", before, after);
  // The wording differs from the backup's log, which says "(index)" where the restore's log and
  // the progress steps say "(indexes)". Each text is compared exactly, so changing one of them
  // breaks this test.
  EXPECT_EQ(std::vector<std::string>(FLog.begin() + 1, FLog.end() - 1),
            (std::vector<std::string>{"Backup file " + backup + " read",
                                      "Starting restore of table Gelen",
                                      "Restoring table Gelen (data) " + data + " bytes",
                                      "Restoring table Gelen (indexes) " + index + " bytes",
                                      "Restoring table Gelen (BLOBs) " + blobs + " bytes",
                                      "Restore of table Gelen completed"}));
  ExpectLogTime(FLog[7], "Restore of database " + database + " completed at ", before, after);
  checkSteps();
}

TEST_F(BackupRestore, BackupInfoDescribesABackup) {
  CreateTables();
  // Longer than the file can hold: a string in the backup has a one-byte length, so 255 of the 300
  // characters are expected back.
  const std::string description(300, 'd');
  const zplat::TDateTime before = zplat::Now();
  ASSERT_TRUE(
      FDirectory->Backup(BackupPath(), description, 0, {"Kisiler", "Gelen.dat"}, true, true));
  const zplat::TDateTime after = zplat::Now();
  std::string readDescription;
  zplat::TDateTime when = 0;
  // Starts with a leftover name to show that BackupInfo replaces the list and does not append to
  // it.
  std::vector<std::string> tables{"old"};
  ASSERT_TRUE(FDirectory->BackupInfo(BackupPath(), readDescription, when, tables));
  EXPECT_EQ(readDescription, description.substr(0, 255));
  // No margin of a second is needed here, unlike for the log lines, because the backup's head
  // keeps the time as a double and not as text.
  EXPECT_GE(when, before);
  EXPECT_LE(when, after);
  // The names come back in the order they were given to Backup, without the data extension.
  EXPECT_EQ(tables, (std::vector<std::string>{"Kisiler", "Gelen"}));

  // A file that is not a backup, or none at all.
  EXPECT_FALSE(FDirectory->BackupInfo(FDir.File("Gelen.dat"), readDescription, when, tables));
  // The list still held the two names of the successful call, so a failed call has to clear it
  // too.
  EXPECT_TRUE(tables.empty());
  EXPECT_FALSE(FDirectory->BackupInfo(BackupPath("yok.zbk"), readDescription, when, tables));
}

TEST_F(BackupRestore, FailedBackupLeavesTheEarlierBackupAsItWas) {
  CreateTables();
  ASSERT_TRUE(BackupAll(0));
  const std::map<std::string, std::string> backups = FolderFiles(FBackupDir);
  const std::map<std::string, std::string> tables = TableFiles();

  // A missing table fails after the other tables were written.
  EXPECT_FALSE(FDirectory->Backup(BackupPath(), "", 5, {"Gelen", "Yok"}, true, true));
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_NE(ErrorLines()[0].find("# 11010 "), std::string::npos) << ErrorLines()[0];
  EXPECT_TRUE(FLog.back().starts_with("Error during backup of database ")) << FLog.back();
  // The whole backup folder is compared, names and contents, so this also catches a partly written
  // file left beside the old backup.
  EXPECT_EQ(FolderFiles(FBackupDir), backups);

  // A backup over a listed table's own file would destroy the table.
  FLog.clear();
  // The second path names Giden's index file in another letter case and with a "./" in it, and has
  // to be recognised as the table's own file all the same.
  for (const char* file : {"Giden.dat", "./GIDEN.IDX"}) {
    EXPECT_FALSE(FDirectory->Backup(FDir.File(file), "", 0, {"Giden"}, true, true));
  }
  ASSERT_EQ(ErrorLines().size(), 2u);
  EXPECT_NE(ErrorLines()[0].find("# 11013 "), std::string::npos) << ErrorLines()[0];
  EXPECT_EQ(TableFiles(), tables);
  // A refused backup must not keep tables open, since a table in use would make a later restore
  // fail.
  EXPECT_FALSE(FDirectory->HasOpenTables());
}

TEST_F(BackupRestore, TableInUseRefusesTheRestoreBeforeAnyFileMoves) {
  CreateTables();
  ASSERT_TRUE(BackupAll(1));
  // Gelen comes first in the backup, Kisiler, which a cursor of this directory holds, last.
  TDataTable* kisiler = Open(FDirectory, "Kisiler");
  // Makes Gelen differ from the backup. If its files were still the same, a restore that replaced
  // Gelen before finding Kisiler in use would go unnoticed.
  for (const char* name : {"Gelen.dat", "Gelen.idx"}) WriteFileContents(FDir.File(name), "spoilt");
  const std::map<std::string, std::string> before = TableFiles();
  EXPECT_FALSE(RestoreAll());
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_NE(ErrorLines()[0].find("# 11013 "), std::string::npos) << ErrorLines()[0];
  EXPECT_EQ(TableFiles(), before);
  Close(FDirectory, kisiler);
}

TEST_F(BackupRestore, FailedSwapPutsEveryTableBack) {
  CreateTables();
  ASSERT_TRUE(BackupAll(0));
  SpoilTables();
  // Kisiler, swapped last, finds a folder where its index file goes.
  std::filesystem::remove(FDir.File("Kisiler.idx"));
  // A file cannot be renamed over a folder, so the swap fails at Kisiler, after the tables before
  // it have had their turn.
  std::filesystem::create_directory(FDir.File("Kisiler.idx"));
  const std::map<std::string, std::string> before = TableFiles();
  EXPECT_FALSE(RestoreAll());
  EXPECT_EQ(ErrorLines().size(), 1u);
  // The files in before are the spoilt ones, so a table left with its restored content fails here
  // just as a damaged one would.
  EXPECT_EQ(TableFiles(), before);
  EXPECT_NE(ErrorLines()[0].find("Kisiler.idx"), std::string::npos) << ErrorLines()[0];
}

TEST_F(BackupRestore, ReadOnlyDirectoryRefusesTheRestore) {
  CreateTables();
  ASSERT_TRUE(BackupAll(0));
  SpoilTables();
  const std::map<std::string, std::string> spoilt = TableFiles();
  // File permissions count when a file is opened, not for a handle already open. So the directory
  // is closed before the lock file loses its write permission, and a new session opens it again.
  FSessions[0]->CloseDataDirectory(FDirectory, false);
  ASSERT_EQ(chmod(LockFilePath().c_str(), 0444), 0);
  TDataDirectory* readOnly = OpenDirectory(NewSession());
  Watch(readOnly);
  EXPECT_FALSE(readOnly->Restore(BackupPath(), {"Gelen"}, true, true));
  // Set back before the next ASSERT, which could leave the test early with the lock file still
  // read-only.
  chmod(LockFilePath().c_str(), 0644);
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_NE(ErrorLines()[0].find("# 11013 "), std::string::npos) << ErrorLines()[0];
  EXPECT_EQ(TableFiles(), spoilt);
}

TEST_F(BackupRestore, IdleTableKeptOpenIsClosedForTheRestore) {
  TDataDirectory* keeping = OpenDirectory(NewSession(), true);
  ASSERT_NE(keeping, FDirectory);
  Watch(keeping);
  // The fixture's helpers work on FDirectory, so from here on tables are created, backed up and
  // restored through the directory that keeps its tables open.
  FDirectory = keeping;
  CreateTables();
  const std::map<std::string, std::string> original = TableFiles();
  ASSERT_TRUE(BackupAll(0));
  Close(keeping, Open(keeping, "Gelen"));
  // Makes sure of the case under test: the table has no user after Close but is still open in the
  // directory. Without this the restore could succeed with nothing to close.
  ASSERT_TRUE(keeping->HasOpenTables());
  SpoilTables();
  ASSERT_TRUE(RestoreAll()) << FLog.back();
  EXPECT_FALSE(keeping->HasOpenTables());
  EXPECT_EQ(TableFiles(), original);
}

TEST_F(BackupRestore, MemoryDatabaseRoundTrip) {
  TDataDirectory* memory = NewSession()->OpenDataDirectory("Memory", "", false, false, true);
  Watch(memory);
  FDirectory = memory;
  CreateTable("Gelen", true, false, 100);
  ASSERT_TRUE(memory->Backup(BackupPath(), "", 3, {"Gelen"}, true, true));
  TDataTable* table = Open(memory, "Gelen");
  table->WriteLockTable();
  // Record 101 is added after the backup, so a count of 100 after the restore shows that the
  // backup's content came back.
  AppendRecord(*table, 1);
  table->FlushBuffers(true, false, false, false, false);
  table->WriteUnlockTable();
  // The table has to be closed before the restore, which refuses tables in use.
  Close(memory, table);
  ASSERT_TRUE(memory->Restore(BackupPath(), {"Gelen"}, true, true));
  table = Open(memory, "Gelen");
  EXPECT_EQ(table->RecordCount(), 100);
  Close(memory, table);
  std::vector<std::string> names;
  GetDataEngine()->GetFileNames(true, "*", true, true, names);
  EXPECT_EQ(names.size(), 4u);  // the lock file and the table's three files
}

TEST_F(BackupRestore, OtherProcessesTransactionOrOpenTableStopsBackupAndRestore) {
  CreateTables();
  ASSERT_TRUE(BackupAll(0));
  const std::map<std::string, std::string> backups = FolderFiles(FBackupDir);
  // Makes the folder differ from the backup, so that a restore that went through despite the other
  // process would show in the comparison at the end.
  WriteFileContents(FDir.File("Gelen.dat"), "spoilt");
  const std::map<std::string, std::string> before = TableFiles();
  const std::string folder = FDir.Path();
  {
    TChildProcess holder([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      directory->StartTransaction(false, nullptr);
      // The answer tells the parent that the transaction has really begun; the ASSERT on it keeps
      // the refusals below from being tested against a process that holds nothing.
      return directory->InTransaction() ? 1 : 0;
    });
    ASSERT_EQ(holder.Result(), 1);
    EXPECT_FALSE(BackupAll(0));
    EXPECT_FALSE(RestoreAll());
    // One error for the backup and one for the restore: an open transaction in another process
    // stops both.
    ASSERT_EQ(ErrorLines().size(), 2u);
    for (const std::string& line : ErrorLines()) {
      EXPECT_NE(line.find("# 10229 "), std::string::npos) << line;
    }
  }
  {
    TChildProcess holder([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      auto* table = new TDataTable(session->OpenDataDirectory("Main", folder, false, false, true));
      table->SetTableName("Kisiler");
      table->OpenTable(false, true);
      return 1;
    });
    ASSERT_EQ(holder.Result(), 1);
    // The two errors of the first half are still in the log and would make the count below 3
    // instead of 1.
    FLog.clear();
    EXPECT_FALSE(RestoreAll());
    ASSERT_EQ(ErrorLines().size(), 1u);
    EXPECT_NE(ErrorLines()[0].find("# 11013 "), std::string::npos) << ErrorLines()[0];
  }
  // Checked once for both halves: none of the three refused calls may have changed a table file or
  // the earlier backup.
  EXPECT_EQ(TableFiles(), before);
  EXPECT_EQ(FolderFiles(FBackupDir), backups);
}

}  // namespace
}  // namespace zeltim::test
