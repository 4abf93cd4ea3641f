/*
 * Runs the operating-system layer against real files in a temporary directory, with child
 * processes as other users of the same file. The layer's calls report failure through their return
 * value and leave the error for the caller, so a test reads it straight after the call, mostly
 * through FailureCode. The pending error number of an engine is separate state:
 * TDataEngine::OpenFile fills it, and raising an engine error takes it and resets it to 0. The
 * fixture empties it on the process-wide engine around each test.
 */
#include "engine/storage/os/os_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/base_file.h"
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

// Consumes the pending operating-system error, so that one test's failure does not reach the
// next test's errors.
void ClearPending() {
  try {
    // Raising is done for its side effect: the error takes over the pending number and leaves 0
    // behind, and the exception itself is dropped.
    RaiseEngineError(ZELTIM_NONE);
  } catch (const EZELTIMEngineError&) {
  }
}

class OSServices : public ::testing::Test {
 protected:
  void SetUp() override { ClearPending(); }
  void TearDown() override { ClearPending(); }
  TTempDir FDir;
};

// The engine code of a call's failure, read at once as the engine's file objects do; 0 when the
// call succeeded.
template <typename Call>
int32_t FailureCode(Call&& Operation) {
  // The operation runs first and its error is read in the same expression, before another system
  // call can overwrite it. Operations must yield true on success, so callers compare handles and
  // counts with 0 themselves.
  return Operation() ? 0 : LastOSErrorToEngineCode();
}

TEST_F(OSServices, FailuresAreLeftForTheCallerToRecord) {
  const std::string missing = FDir.File("missing.dat");
  EXPECT_LT(OpenOSFile(missing, false, false, false, false), 0);
  EXPECT_EQ(LastOSErrorCode(), ENOENT);
  EXPECT_EQ(LastOSErrorToEngineCode(), ZELTIM_OSENOENT);
  // A failure the caller expects (here: a creation that finds the file) is not remembered, so
  // it never shows in the report of a later, unrelated error.
  WriteFile(FDir.File("there.dat"), "");
  EXPECT_EQ(CreateNewOSFile(FDir.File("there.dat"), false, false), INVALID_OS_HANDLE);
  EXPECT_EQ(GetDataEngine()->PendingOSErrorNumber(), 0);
  try {
    RaiseEngineError(ZELTIM_KEYVIOL, {.TableName = "T", .IndexName = "I"});
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.OSErrorCode(), 0);
  }

  // The engine's file object records the failure it reports, and the error raised for it
  // carries the system's number.
  TDataEngine engine;
  TBaseFile* file = nullptr;
  bool marked = false, readOnly = false;
  // OpenFile returns the engine code negated, while the pending number checked below is the raw
  // errno value.
  EXPECT_EQ(engine.OpenFile(missing, false, file, marked, readOnly, false, false, false),
            -ZELTIM_OSENOENT);
  EXPECT_EQ(engine.PendingOSErrorNumber(), ENOENT);
  try {
    engine.RaiseError(ZELTIM_OSENOENT, {.TableName = "missing"});
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.OSErrorCode(), ENOENT);
  }
  EXPECT_EQ(engine.PendingOSErrorNumber(), 0);
}

TEST_F(OSServices, FailureCodes) {
  const std::string missing = FDir.File("missing.dat");
  // Every failure to examine a file reads as "not found".
  EXPECT_EQ(FailureCode([&] { return FileReadOnlyState(missing) >= 0; }), ZELTIM_OSENOENT);
  EXPECT_EQ(FailureCode([&] { return FileReadOnlyState(FDir.File("missing/deeper.dat")) >= 0; }),
            ZELTIM_OSENOENT);
  // 12345678 is a descriptor number that the process does not have open, so the system answers
  // EBADF.
  EXPECT_EQ(FailureCode([] { return CloseOSFile(12345678); }), ZELTIM_OSEBADF);
  EXPECT_EQ(FailureCode([] { return ReadOSFile(12345678, nullptr, 0) >= 0; }), ZELTIM_OSEBADF);
  // Refused as too long, never cut.
  EXPECT_EQ(FailureCode(
                [&] { return CreateOSFile(FDir.File(std::string(300, 'n')), false, false) >= 0; }),
            ZELTIM_OSUNKNOWN);
  EXPECT_EQ(FailureCode([&] { return DeleteOSFile(missing); }), ZELTIM_OSENOENT);
}

TEST_F(OSServices, SharingBetweenProcesses) {
  const std::string path = FDir.File("shared.dat");
  WriteFile(path, "content");
  // The lambda leaves its handle open, so the child holds the file until Release. Waiting for
  // Result makes sure the opening has happened before the parent competes with it.
  TChildProcess shared([&] { return OpenOSFile(path, true, false, false, false) > 0 ? 0 : 1; });
  ASSERT_EQ(shared.Result(), 0);

  EXPECT_EQ(FailureCode([&] { return OpenOSFile(path, false, true, false, false) >= 0; }),
            ZELTIM_OSEACCES);
  EXPECT_EQ(FailureCode([&] { return CreateOSFile(path, false, false) >= 0; }), ZELTIM_OSEACCES);
  EXPECT_EQ(ReadFile(path), "content");
  // POSIX alone would let an open file be unlinked or renamed, so these refusals have to come from
  // the layer's own sharing rules.
  EXPECT_EQ(FailureCode([&] { return DeleteOSFile(path); }), ZELTIM_OSEACCES);
  EXPECT_EQ(FailureCode([&] { return RenameOSFile(path, FDir.File("moved.dat")); }),
            ZELTIM_OSEACCES);
  EXPECT_EQ(ReadFile(path), "content");
  // Shared openings live side by side.
  const TOSHandle mine = OpenOSFile(path, false, false, false, false);
  EXPECT_GT(mine, 0);
  EXPECT_TRUE(CloseOSFile(mine));
  shared.Release();

  // An exclusive holder keeps out every other opening, shared ones too.
  TChildProcess exclusive([&] { return OpenOSFile(path, false, true, false, false) > 0 ? 0 : 1; });
  ASSERT_EQ(exclusive.Result(), 0);
  EXPECT_EQ(FailureCode([&] { return OpenOSFile(path, true, false, false, false) >= 0; }),
            ZELTIM_OSEACCES);
  exclusive.Release();
  EXPECT_TRUE(DeleteOSFile(path));
  EXPECT_FALSE(PlainFileExists(path));
}

// Region locks belong to the handle, not to the process: two handles in one process conflict,
// which classic POSIX record locks would not do. A lock ends by an unlock through its own handle
// or by closing that handle.
TEST_F(OSServices, RegionLocksBetweenProcessesAndHandles) {
  const std::string path = FDir.File("locks.dat");
  WriteFile(path, "");
  const TOSHandle first = OpenOSFile(path, false, false, false, false);
  const TOSHandle second = OpenOSFile(path, false, false, false, false);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // The largest int64_t less 1, so the one-byte region reaches exactly to the top of the range.
  // The file is empty, which shows that a region may lie past the end of the data.
  const int64_t recordOne = 0x7FFFFFFFFFFFFFFELL;
  ASSERT_TRUE(LockOSFileRegion(first, recordOne, 1));
  EXPECT_FALSE(LockOSFileRegion(second, recordOne, 1));
  EXPECT_EQ(RunInChildProcess([&] {
              const TOSHandle h = OpenOSFile(path, false, false, false, false);
              return LockOSFileRegion(h, recordOne, 1) ? 1 : 0;
            }),
            0);
  EXPECT_FALSE(UnlockOSFileRegion(second, recordOne, 1));
  EXPECT_FALSE(UnlockOSFileRegion(first, recordOne - 1, 1));
  EXPECT_TRUE(UnlockOSFileRegion(first, recordOne, 1));
  EXPECT_TRUE(LockOSFileRegion(second, recordOne, 1));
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
  // Origin 0 counts from the start and 2 from the end. The cut happens at the current position, so
  // seeking to 4 leaves 0123, and a seek to the end then gives 4.
  EXPECT_EQ(SeekOSFile(h, 4, 0), 4);
  EXPECT_TRUE(TruncateOSFile(h));
  EXPECT_TRUE(FlushOSFile(h));
  EXPECT_EQ(SeekOSFile(h, 0, 2), 4);
  EXPECT_EQ(FailureCode([&] { return SeekOSFile(h, -1, 0) >= 0; }), ZELTIM_OSUNKNOWN);
  EXPECT_TRUE(CloseOSFile(h));
  EXPECT_EQ(ReadFile(path), "0123");

  EXPECT_EQ(FileReadOnlyState(path), 0);
  EXPECT_NE(FileDOSTimestamp(path), -1);
  EXPECT_TRUE(PlainFileExists(FDir.File("T.DAT")));
  EXPECT_EQ(FileDOSTimestamp(FDir.Path()), -1);
  EXPECT_FALSE(PlainFileExists(FDir.Path()));

  WriteFile(FDir.File("b.dat"), "b");
  // POSIX rename would silently replace b.dat; the layer refuses instead.
  EXPECT_EQ(FailureCode([&] { return RenameOSFile(path, FDir.File("b.dat")); }), ZELTIM_OSEACCES);
  EXPECT_TRUE(RenameOSFile(path, FDir.File("a.dat")));

  struct stat here, shm;
  // A move between file systems can be tried only where the temporary directory and /dev/shm are
  // on different devices; elsewhere the step is skipped.
  if (stat(FDir.Path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 &&
      here.st_dev != shm.st_dev) {
    const std::string away = "/dev/shm/zeltim-move-" + std::to_string(getpid());
    EXPECT_EQ(FailureCode([&] { return RenameOSFile(FDir.File("a.dat"), away); }),
              ZELTIM_OSENOTSAM);
    unlink(away.c_str());
  }

  // The old entry must be gone afterwards, so listing replaces the vector's content. The last
  // argument keeps the extension when true and strips it when false.
  std::vector<std::string> names{"stale"};
  ListFileNames(names, FDir.File("*.dat"), true);
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat"}));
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
