// Shared set-up of the backup and restore tests: three tables in a fresh folder ("Gelen" with
// a BLOB field and a data file of more than one 64 KB piece, "Giden" encrypted, "Kisiler"
// plain), backups in a folder of their own, the directory's log and stepped progress
// collected, and snapshots of every file of a folder by name and content.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/tables/data_directory.h"
#include "tests/engine/storage/tables/directory_test_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {

inline constexpr const char* TABLE_PASSWORD = "gizli";

class BackupTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    FDirectory = OpenDirectory(NewSession());
    Watch(FDirectory);
  }

  // The directory's log lines and progress steps go to this test's lists.
  void Watch(TDataDirectory* Directory) {
    Directory->SetLogCallback(&FLog, [](void* ClientData, const std::string& Message) {
      static_cast<std::vector<std::string>*>(ClientData)->push_back(Message);
    });
    Directory->SetSteppedProgressCallback(
        &FProgress, [](void* ClientData, const std::string& Step, uint16_t PercentDone) {
          static_cast<std::vector<std::pair<std::string, uint16_t>>*>(ClientData)
              ->emplace_back(Step, PercentDone);
        });
  }

  void CreateTable(const std::string& Name, bool WithBlob, bool Encrypted, int32_t Records) {
    TIndexDefinitionSlots indexes{};
    const std::vector<TFieldDefinition> fields = SampleFields(WithBlob);
    TDataTable* table = FDirectory->CreateDataTable(
        Name, 0, 1, 0, Encrypted, Encrypted ? TABLE_PASSWORD : "", "Sample", 1024, 512, -1, fields,
        0, indexes, false, false, false);
    for (int32_t i = 1; i <= Records; ++i) AppendRecord(*table, i * 7);
    FDirectory->CloseDataTable(table, false, false, false, false);
  }

  void CreateTables() {
    CreateTable("Gelen", true, false, 2500);
    CreateTable("Giden", false, true, 40);
    CreateTable("Kisiler", false, false, 3);
  }

  // Every file of the table folder but the lock file, by name (a folder in it as "<folder>").
  std::map<std::string, std::string> TableFiles() const { return FolderFiles(FDir, true); }

  static std::map<std::string, std::string> FolderFiles(const TTempDir& Dir,
                                                        bool WithoutLockFile = false) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (WithoutLockFile && name == "zeltim.lck") continue;
      files[name] = entry.is_directory() ? "<folder>" : ReadFileContents(entry.path().string());
    }
    return files;
  }

  // Replaces the content of every table file, so that a restore that writes nothing shows.
  void SpoilTables() const {
    for (const auto& [name, content] : TableFiles()) {
      WriteFileContents(FDir.File(name), "spoilt " + name);
    }
  }

  std::string BackupPath(const std::string& Name = "yedek.zbk") const {
    return FBackupDir.File(Name);
  }

  bool BackupAll(uint8_t Compression, const std::string& Name = "yedek.zbk") {
    return FDirectory->Backup(BackupPath(Name), "Yedek", Compression, {"Gelen", "Giden", "Kisiler"},
                              true, true);
  }

  bool RestoreAll(const std::string& Name = "yedek.zbk") {
    return FDirectory->Restore(BackupPath(Name), {"Gelen", "Giden", "Kisiler"}, true, true);
  }

  // The log lines that report a failure.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : FLog) {
      if (line.starts_with("Error during ")) lines.push_back(line);
    }
    return lines;
  }

  TDataDirectory* FDirectory = nullptr;
  TTempDir FBackupDir;
  std::vector<std::string> FLog;
  std::vector<std::pair<std::string, uint16_t>> FProgress;
};

}  // namespace zeltim::test
