#include "engine/storage/locks/directory_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/base_file.h"
#include "engine/storage/tables/data_directory.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using test::LockFileTest;
using test::TChildProcess;

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Int32Bytes(int32_t Value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(Value) >> (8 * i));
  return bytes;
}

// A lock file image with the given update count and names.
std::string ListImage(int32_t UpdateCount, const std::vector<std::string>& Names) {
  std::string entries;
  for (const std::string& name : Names) entries += static_cast<char>(name.size()) + name;
  return Int32Bytes(UpdateCount) + Int32Bytes(static_cast<int32_t>(4 + entries.size())) + entries;
}

std::vector<std::string> NamesOf(const TDataDirectoryLocks& Locks) {
  std::vector<std::string> names;
  for (const auto& entry : Locks.DataTableLocksList()) {
    EXPECT_EQ(entry->TableID(), static_cast<int32_t>(names.size()) + 1);
    names.push_back(entry->TableName());
  }
  return names;
}

using DirectoryLocks = LockFileTest;

TEST_F(DirectoryLocks, NewLockFileListsTheTablesAlreadyThere) {
  {
    TDataDirectoryLocks empty(nullptr, FDir.Path(), false);
    empty.Open();
    EXPECT_FALSE(empty.ReadOnly());
    EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(1, {}));  // 8 bytes
  }
  unlink(LockFilePath().c_str());

  for (const char* name : {"Giden.dat", "alan.DAT", "Zarf.dat", "notlar.idx", "bos.txt"}) {
    WriteBytes(FDir.File(name), "");
  }
  TDataDirectory directory(nullptr, "Kasa", FDir.Path());
  TDataDirectoryLocks locks(&directory, directory.Directory(), directory.InMemory());
  EXPECT_EQ(locks.DataDirectory(), &directory);
  locks.Open();
  // The data files, without extension, in the order the folder lists them.
  const std::vector<std::string> expected{"alan", "Giden", "Zarf"};
  EXPECT_EQ(NamesOf(locks), expected);
  EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(1, expected));
  EXPECT_EQ(locks.UpdateCount(), 1);
  EXPECT_EQ(locks.ProperDataDirectoryName() + "/", FDir.Path());
}

TEST_F(DirectoryLocks, TwoProcessesRacingToCreateEndWithOneList) {
  for (int round = 0; round < 5; ++round) {
    test::TTempDir dir;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) WriteBytes(dir.File(name), "");
    const std::string go = dir.File("go");
    const std::vector<std::string> expected{"a", "b", "c"};
    // A racer that finds the file still held by its creator after the opening's retries
    // (about a second) works read-only, as documented; on a loaded machine that can happen, so
    // it opens again, as a user would. What the race must never do is leave two lists, a
    // mixed one or a wrong one.
    auto racer = [&] {
      test::ForgetInheritedFiles();
      while (access(go.c_str(), F_OK) != 0) {
      }
      for (int opening = 0; opening < 5; ++opening) {
        TDataDirectoryLocks locks(nullptr, dir.Path(), false);
        locks.Open();
        if (!locks.ReadOnly()) return NamesOf(locks) == expected ? 1 : 0;
      }
      return -1;
    };
    TChildProcess first(racer), second(racer);
    WriteBytes(go, "");
    EXPECT_EQ(first.Result(), 1);
    EXPECT_EQ(second.Result(), 1);
    EXPECT_EQ(ReadBytes(dir.File("zeltim.lck")), ListImage(1, expected));
  }
}

TEST_F(DirectoryLocks, EmptyLockFileLeftByAnUnfinishedCreationGetsItsList) {
  WriteBytes(FDir.File("Kasa.dat"), "");
  WriteBytes(LockFilePath(), "");
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  EXPECT_EQ(NamesOf(locks), std::vector<std::string>{"Kasa"});
  EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(1, {"Kasa"}));
}

TEST_F(DirectoryLocks, TableIDsAreStableAcrossProcessesAndIgnoreCase) {
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  EXPECT_EQ(locks.AddDataTable("Giden")->TableID(), 1);
  EXPECT_EQ(locks.AddDataTable("GIDEN")->TableID(), 1);

  // Another process appends a name and finds the first one by its other spelling.
  EXPECT_EQ(test::RunInChildProcess([&] {
              test::ForgetInheritedFiles();
              TDataDirectoryLocks other(nullptr, FDir.Path(), false);
              other.Open();
              return other.AddDataTable("Gelen")->TableID() * 10 +
                     other.AddDataTable("giden")->TableID();
            }),
            21);
  // Here the list is read again before the next name is placed.
  EXPECT_EQ(locks.AddDataTable("gelen")->TableID(), 2);
  EXPECT_EQ(locks.AddDataTable("Yeni")->TableID(), 3);
  EXPECT_EQ(locks.FindDataTable("YENI"), 2);
  EXPECT_EQ(locks.FindDataTable("Eski"), -1);
  EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(4, {"Giden", "Gelen", "Yeni"}));

  // A later directory object reads the same places.
  TDataDirectoryLocks later(nullptr, FDir.Path(), false);
  later.Open();
  EXPECT_EQ(NamesOf(later), (std::vector<std::string>{"Giden", "Gelen", "Yeni"}));
}

TEST_F(DirectoryLocks, ListHoldsAtMost4096Names) {
  std::vector<std::string> names;
  for (int i = 1; i < 4096; ++i) names.push_back("T" + std::to_string(i));
  WriteBytes(LockFilePath(), ListImage(7, names));
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  EXPECT_EQ(locks.AddDataTable("Son")->TableID(), 4096);
  EXPECT_EQ(ErrorCodeOf([&] { locks.AddDataTable("Fazla"); }), ZELTIM_DATABASEFULL);
  EXPECT_EQ(GetDataEngine()->LastErrorDatabaseName(), locks.ProperDataDirectoryName());
  // Known names are still found, and the list write lock was given back.
  EXPECT_EQ(locks.AddDataTable("t17")->TableID(), 17);
  names.push_back("Son");
  EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(8, names));
}

TEST_F(DirectoryLocks, UpdateCountWrapsToOne) {
  WriteBytes(LockFilePath(), ListImage(INT32_MAX, {"a"}));
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  locks.AddDataTable("b");
  EXPECT_EQ(ReadBytes(LockFilePath()), ListImage(1, {"a", "b"}));
}

TEST_F(DirectoryLocks, CorruptListIsAnErrorNeverAnOverRead) {
  std::string fourThousandAndNinetySeven;
  for (int i = 0; i < 4097; ++i) fourThousandAndNinetySeven += std::string(1, '\1') + "x";
  const std::string cases[] = {
      Int32Bytes(1) + "\4",                          // shorter than the header
      Int32Bytes(1) + Int32Bytes(3),                 // list size below 4
      Int32Bytes(1) + Int32Bytes(-8),                // negative list size
      Int32Bytes(1) + Int32Bytes(100) + "\1a",       // list size beyond the file
      Int32Bytes(1) + Int32Bytes(8) + "\5abcdefgh",  // entry past the list's end
      Int32Bytes(1) + Int32Bytes(4 + 3) + "\1a\7",   // last entry cut short
      Int32Bytes(1) + Int32Bytes(static_cast<int32_t>(4 + fourThousandAndNinetySeven.size())) +
          fourThousandAndNinetySeven,  // more than 4,096 names
  };
  for (const std::string& image : cases) {
    WriteBytes(LockFilePath(), image);
    TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
    EXPECT_EQ(ErrorCodeOf([&] { locks.Open(); }), ZELTIM_HEADERCORRUPT) << image.size();
    EXPECT_TRUE(locks.DataTableLocksList().empty());
    EXPECT_EQ(GetDataEngine()->LastErrorTableName(), LockFilePath());
  }
}

TEST_F(DirectoryLocks, ReadOnlyLockFileLocksNothingAndIsNeverWritten) {
  const std::string image = ListImage(4, {"a", "b"});
  WriteBytes(LockFilePath(), image);
  chmod(LockFilePath().c_str(), 0444);
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  ASSERT_TRUE(locks.ReadOnly());
  // Every lock succeeds at once, whatever else is held; the names stay in this process.
  TDataTableLocks* entry = locks.AddDataTable("c");
  EXPECT_TRUE(entry->ReadLock());
  entry->ReadUnlock();
  EXPECT_TRUE(entry->WriteLock(true));
  entry->WriteUnlock(true);
  EXPECT_TRUE(entry->TransLock());
  entry->TransUnlock();
  locks.TransLockDataDirectory();
  locks.TransWriteLockDataDirectory();
  locks.TransWriteUnlockDataDirectory();
  locks.TransUnlockDataDirectory();
  EXPECT_EQ(ReadBytes(LockFilePath()), image);
}

TEST_F(DirectoryLocks, LockFileThatCannotBeCreatedMakesTheDirectoryReadOnly) {
  TDataDirectoryLocks locks(nullptr, FDir.File("missing/"), false);
  locks.Open();
  EXPECT_TRUE(locks.ReadOnly());
  EXPECT_EQ(locks.AddDataTable("a")->TableID(), 1);
  EXPECT_TRUE(locks.DataTableLocksList()[0]->WriteLock(true));
}

TEST_F(DirectoryLocks, InMemoryDatabaseKeepsItsLockFileInMemory) {
  TDataEngine& engine = *GetDataEngine();
  TBaseFile* table = nullptr;
  const int32_t handle = engine.CreateFile("Memory/Kasa.dat", true, table, false, false);
  ASSERT_GT(handle, 0);
  engine.CloseFile(table, true, handle);

  TDataDirectoryLocks first(nullptr, "Memory/", true);
  first.Open();
  EXPECT_FALSE(first.ReadOnly());
  EXPECT_EQ(NamesOf(first), std::vector<std::string>{"Kasa"});
  EXPECT_EQ(first.AddDataTable("Giden")->TableID(), 2);
  EXPECT_TRUE(engine.FileExists("Memory/zeltim.lck", true, false));
  EXPECT_FALSE(engine.FileExists("Memory/zeltim.lck", false, false));

  // A second directory object (another session) shares the list and the locks.
  TDataDirectoryLocks second(nullptr, "Memory/", true);
  second.Open();
  EXPECT_EQ(NamesOf(second), (std::vector<std::string>{"Kasa", "Giden"}));
  EXPECT_EQ(second.AddDataTable("Gelen")->TableID(), 3);
  EXPECT_EQ(first.AddDataTable("GELEN")->TableID(), 3);
  TDataTableLocks& mine = *first.DataTableLocksList()[1];
  TDataTableLocks& theirs = *second.DataTableLocksList()[1];
  ASSERT_TRUE(mine.WriteLock(true));
  EXPECT_EQ(ErrorCodeOf([&] { theirs.ReadLock(); }), ZELTIM_READLOCK);
  mine.WriteUnlock(true);
  EXPECT_TRUE(theirs.ReadLock());
  theirs.ReadUnlock();
}

// A lock that fails for any reason but another holder's lock (here a descriptor that can only
// read, which every attempt meets again) fails at once instead of after every retry.
TEST_F(DirectoryLocks, FailureOtherThanAConflictIsNotRetried) {
  TDataEngine& engine = *GetDataEngine();
  engine.SetReadLockRetries(32768);
  TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
  locks.Open();
  ASSERT_FALSE(locks.ReadOnly());
  TDataTableLocks* entry = locks.AddDataTable("a");
  // The lock file's descriptor is made read-only under the engine's feet.
  int descriptor = -1;
  for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(link.path(), error) == LockFilePath()) {
      descriptor = std::stoi(link.path().filename().string());
    }
  }
  ASSERT_GE(descriptor, 0);
  const int readOnly = open(LockFilePath().c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  ASSERT_EQ(dup2(readOnly, descriptor), descriptor);
  close(readOnly);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorCodeOf([&] { entry->ReadLock(); }), ZELTIM_READLOCK);
  EXPECT_EQ(ErrorCodeOf([&] { locks.AddDataTable("b"); }), ZELTIM_LOCKWRITELOCK);
  // Retried, the two would take over three minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zeltim
