/*
 * Checks the operating-system layer on real files, using child processes to hold files and try
 * locks from outside. A failing call leaves its error twice: as the last system error and as the
 * pending number of the process-wide engine, which PendingCode translates to an engine code. A
 * later failure overwrites the pending number, and raising an engine error takes it and resets it
 * to 0. The fixture consumes what a test leaves behind, since the next test in the process shares
 * that engine.
 */
#include "engine/storage/os_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_exception.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_error_map.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::RunInChildProcess;
using test::TChildProcess;
using test::TTempDir;

void WriteFile(const std::string& Path, const std::string& Content) {
  zeltim::test::WriteFileContents(Path, Content);
}
std::string ReadFile(const std::string& Path) { return zeltim::test::ReadFileContents(Path); }

// The engine code of the failure the last call recorded in the engine.
int32_t PendingCode() { return OSErrorToEngineCode(GetDataEngine()->PendingOSErrorNumber()); }

// Consumes the pending operating-system error, so that one test's failure does not reach the
// next test's errors.
void ClearPending() {
  try {
    RaiseEngineError(ZELTIM_NONE);
  } catch (const EZELTIMEngineError&) {
  }
}

class OSServices : public ::testing::Test {
 protected:
  void TearDown() override { ClearPending(); }
  TTempDir FDir;
};

TEST_F(OSServices, FailureIsRecordedAsThePendingOSError) {
  const std::string missing = FDir.File("missing.dat");
  EXPECT_LT(OpenOSFile(missing, false, false, false, false), 0);
  EXPECT_EQ(LastOSErrorToEngineCode(), ZELTIM_OSENOENT);
  EXPECT_EQ(LastOSErrorCode(), ENOENT);
  EXPECT_EQ(PendingCode(), ZELTIM_OSENOENT);
  // The error raised for it carries the system's number.
  try {
    RaiseEngineError(ZELTIM_OSENOENT, {.TableName = "missing"});
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.OSErrorCode(), ENOENT);
  }
  EXPECT_EQ(GetDataEngine()->PendingOSErrorNumber(), 0);

  // Every failure to examine a file reads as "not found".
  EXPECT_EQ(FileReadOnlyState(missing), -1);
  // Raising reset the number to 0 above, so the code seen here comes from the call just made.
  EXPECT_EQ(PendingCode(), ZELTIM_OSENOENT);
  EXPECT_EQ(FileReadOnlyState(FDir.File("missing/deeper.dat")), -1);
  EXPECT_EQ(LastOSErrorToEngineCode(), ZELTIM_OSENOENT);

  EXPECT_FALSE(CloseOSFile(12345678));
  // The newer failure replaces the ENOENT that was still pending from the calls above.
  EXPECT_EQ(PendingCode(), ZELTIM_OSEBADF);
  EXPECT_EQ(ReadOSFile(12345678, nullptr, 0), -1);
  EXPECT_EQ(PendingCode(), ZELTIM_OSEBADF);
  // One path component may have at most 255 bytes on common Linux file systems, so 300 are too
  // many.
  EXPECT_EQ(CreateOSFile(FDir.File(std::string(300, 'n')), false, false), INVALID_OS_HANDLE);
  EXPECT_EQ(PendingCode(), ZELTIM_OSUNKNOWN);  // refused as too long, not cut
}

TEST_F(OSServices, SharingBetweenProcesses) {
  const std::string path = FDir.File("shared.dat");
  WriteFile(path, "content");
  // The child keeps the file held until Release, because the lambda does not close its handle.
  // Result gives the lambda's value, so by then the opening has been made.
  TChildProcess shared([&] { return OpenOSFile(path, true, false, false, false) > 0 ? 0 : 1; });
  ASSERT_EQ(shared.Result(), 0);

  EXPECT_LT(OpenOSFile(path, false, true, false, false), 0);
  EXPECT_EQ(LastOSErrorToEngineCode(), ZELTIM_OSEACCES);
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  // The refusal has to come before the file is emptied, as the unchanged content two lines down
  // shows.
  EXPECT_LT(CreateOSFile(path, false, false), 0);
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  EXPECT_EQ(ReadFile(path), "content");
  EXPECT_FALSE(DeleteOSFile(path));
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  EXPECT_FALSE(RenameOSFile(path, FDir.File("moved.dat")));
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  EXPECT_EQ(ReadFile(path), "content");
  // Shared openings live side by side.
  const TOSHandle mine = OpenOSFile(path, false, false, false, false);
  EXPECT_GT(mine, 0);
  // Left open, this handle would make the child's exclusive opening below fail.
  EXPECT_TRUE(CloseOSFile(mine));
  shared.Release();

  // An exclusive holder keeps out every other opening, shared ones too.
  TChildProcess exclusive([&] { return OpenOSFile(path, false, true, false, false) > 0 ? 0 : 1; });
  ASSERT_EQ(exclusive.Result(), 0);
  EXPECT_LT(OpenOSFile(path, true, false, false, false), 0);
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  exclusive.Release();
  EXPECT_TRUE(DeleteOSFile(path));
  EXPECT_FALSE(PlainFileExists(path));
}

TEST_F(OSServices, RegionLocksBetweenProcessesAndHandles) {
  const std::string path = FDir.File("locks.dat");
  WriteFile(path, "");
  const TOSHandle first = OpenOSFile(path, false, false, false, false);
  const TOSHandle second = OpenOSFile(path, false, false, false, false);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const int64_t recordOne = 0x7FFFFFFFFFFFFFFELL;
  ASSERT_TRUE(LockOSFileRegion(first, recordOne, 1));
  // Both handles belong to this process, yet they conflict: a lock is owned by the handle that
  // took it. Classic POSIX record locks, owned by the process, would let this call succeed.
  EXPECT_FALSE(LockOSFileRegion(second, recordOne, 1));
  EXPECT_EQ(RunInChildProcess([&] {
              const TOSHandle h = OpenOSFile(path, false, false, false, false);
              return LockOSFileRegion(h, recordOne, 1) ? 1 : 0;
            }),
            0);
  EXPECT_FALSE(UnlockOSFileRegion(second, recordOne, 1));
  // A range that was not locked cannot be unlocked, and trying does not disturb the lock one byte
  // further on.
  EXPECT_FALSE(UnlockOSFileRegion(first, recordOne - 1, 1));
  EXPECT_TRUE(UnlockOSFileRegion(first, recordOne, 1));
  EXPECT_TRUE(LockOSFileRegion(second, recordOne, 1));
  // No unlock comes first: closing the handle gives up its lock, so the child can take it and
  // return 1.
  CloseOSFile(second);
  EXPECT_EQ(RunInChildProcess([&] {
              const TOSHandle h = OpenOSFile(path, false, false, false, false);
              return LockOSFileRegion(h, recordOne, 1) ? 1 : 0;
            }),
            1);
  CloseOSFile(first);
}

TEST_F(OSServices, FileOperations) {
  const std::string path = FDir.File("t.dat");
  const TOSHandle h = CreateOSFile(path, true, true);
  ASSERT_GT(h, 0);
  EXPECT_EQ(WriteOSFile(h, "0123456789", 10), 10);
  EXPECT_EQ(SeekOSFile(h, 4, 0), 4);
  // Truncation cuts at the current position. After the seek to 4 the ten bytes shrink to 0123, and
  // seeking 0 from the end (origin 2) reports 4.
  EXPECT_TRUE(TruncateOSFile(h));
  EXPECT_TRUE(FlushOSFile(h));
  EXPECT_EQ(SeekOSFile(h, 0, 2), 4);
  EXPECT_EQ(SeekOSFile(h, -1, 0), -1);
  EXPECT_EQ(PendingCode(), ZELTIM_OSUNKNOWN);
  EXPECT_TRUE(CloseOSFile(h));
  EXPECT_EQ(ReadFile(path), "0123");

  EXPECT_EQ(FileReadOnlyState(path), 0);
  EXPECT_NE(FileDOSTimestamp(path), -1);
  EXPECT_TRUE(PlainFileExists(FDir.File("T.DAT")));
  // A directory is not a plain file, so it yields no timestamp and does not count as existing.
  EXPECT_EQ(FileDOSTimestamp(FDir.Path()), -1);
  EXPECT_FALSE(PlainFileExists(FDir.Path()));

  WriteFile(FDir.File("b.dat"), "b");
  EXPECT_FALSE(RenameOSFile(path, FDir.File("b.dat")));
  EXPECT_EQ(PendingCode(), ZELTIM_OSEACCES);
  EXPECT_TRUE(RenameOSFile(path, FDir.File("a.dat")));

  struct stat here, shm;
  if (stat(FDir.Path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 &&
      here.st_dev != shm.st_dev) {
    const std::string away = "/dev/shm/zeltim-move-" + std::to_string(getpid());
    EXPECT_FALSE(RenameOSFile(FDir.File("a.dat"), away));
    EXPECT_EQ(PendingCode(), ZELTIM_OSENOTSAM);
    // Removes the target in case the move went through after all. The listing below expects a.dat
    // to be still in the temporary directory.
    unlink(away.c_str());
  }

  std::vector<std::string> names{"stale"};
  ListFileNames(names, FDir.File("*.dat"), true);
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat"}));
  // Path() has to end with a separator for this pattern to list the directory's content. With
  // false the extensions are cut off.
  ListFileNames(names, FDir.Path() + "*", false);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(OSServices, EngineIsNeverWindows95) {
  TDataEngine engine;
  engine.Initialize("zeltim.lck");
  EXPECT_FALSE(engine.IsWindows95());
  EXPECT_EQ(OSPlatformCode(), 2);
  EXPECT_EQ(OSVersionValue(), 100000);
}

}  // namespace
}  // namespace zeltim
