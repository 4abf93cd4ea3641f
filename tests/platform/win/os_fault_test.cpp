// The fault seam of the calls that change a disk and of reads: which calls it counts, the one it
// strikes with the error asked for (a write after its short part, an allocation after part of its
// room), the action it runs there, and that a disarmed seam lets every call through.
#include "platform/win/os_fault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/os_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;

// Disarms the seam however a test ends, so that no other test meets it.
struct TDisarm {
  ~TDisarm() { DisarmOSFault(); }
};

// A plan striking call Strike of the kinds given with Error after ShortBytes bytes.
TOSFaultPlan Plan(int64_t Strike, int Error, int32_t ShortBytes = 0,
                  uint8_t Calls = OS_FAULT_ANY_CALL) {
  TOSFaultPlan plan;
  plan.Strike = Strike;
  plan.Error = Error;
  plan.ShortBytes = ShortBytes;
  plan.Calls = Calls;
  return plan;
}

int64_t SizeOf(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(OSFault, CountsTheCallsOfTheKindsAskedForAndStrikesTheNthWithItsError) {
  TTempDir dir;
  TDisarm disarm;
  const std::string path = dir.File("f.dat");
  const TOSHandle handle = FileCreate(path);
  ASSERT_GT(handle, 0);
  // Each call in turn, with the kind it counts as.
  const std::vector<std::pair<TOSFaultCall, bool (*)(TOSHandle)>> calls = {
      {TOSFaultCall::Write, [](TOSHandle H) { return FileWrite(H, "abcd", 4) == 4; }},
      {TOSFaultCall::Extend, [](TOSHandle H) { return FileAllocate(H, 0, 4096); }},
      {TOSFaultCall::Sync, [](TOSHandle H) { return FileFlush(H); }},
      {TOSFaultCall::Truncate,
       [](TOSHandle H) { return FileSeek(H, 8, 0) == 8 && FileTruncate(H); }},
      {TOSFaultCall::Write, [](TOSHandle H) { return FileWrite(H, "ef", 2) == 2; }},
      {TOSFaultCall::Read,
       [](TOSHandle H) {
         char bytes[2];
         return FileReadAt(H, 0, bytes, 2) == 2;
       }},
      {TOSFaultCall::Read,
       [](TOSHandle H) {
         char bytes[2];
         return FileSeek(H, 0, 0) == 0 && FileRead(H, bytes, 2) == 2;
       }},
  };
  struct TCase {
    uint8_t Kinds;
    int64_t Strike;
    int Error;
    size_t Fails;  // the call that fails, calls.size() for none
    int64_t Counted;
  };
  const TCase cases[] = {
      {OS_FAULT_ANY_CALL, 0, 0, calls.size(), 5},
      {OS_FAULT_ANY_CALL, 1, ENOSPC, 0, 5},
      {OS_FAULT_ANY_CALL, 2, EDQUOT, 1, 5},
      {OS_FAULT_ANY_CALL, 3, EIO, 2, 5},
      {OS_FAULT_ANY_CALL, 4, EIO, 3, 5},
      {OSFaultBit(TOSFaultCall::Write), 2, EIO, 4, 2},
      {OSFaultBit(TOSFaultCall::Sync), 1, EIO, 2, 1},
      {OS_FAULT_ANY_CALL, 6, EIO, calls.size(), 5},
      // Reads count only when the plan names them.
      {OSFaultBit(TOSFaultCall::Read), 1, EIO, 5, 2},
      {OSFaultBit(TOSFaultCall::Read), 2, EIO, 6, 2},
      {OS_FAULT_ANY_CALL | OSFaultBit(TOSFaultCall::Read), 7, EIO, 6, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "strike " << c.Strike << " of kinds " << int(c.Kinds));
    ArmOSFault(Plan(c.Strike, c.Error, 0, c.Kinds));
    for (size_t i = 0; i < calls.size(); ++i) {
      errno = 0;
      const bool done = calls[i].second(handle);
      EXPECT_EQ(done, i != c.Fails) << "call " << i;
      if (i == c.Fails) {
        EXPECT_EQ(errno, c.Error);
      }
    }
    EXPECT_EQ(OSFaultCallCount(), c.Counted);
    EXPECT_EQ(OSFaultStruck(), c.Fails < calls.size());
    DisarmOSFault();
    // Disarmed, every call goes through again.
    for (const auto& call : calls) EXPECT_TRUE(call.second(handle));
  }
  EXPECT_TRUE(FileClose(handle));
}

// Openings, creations, renames and deletions count only when the plan names them, each as its
// kind, and a struck one fails with the plan's error before it changes anything.
TEST(OSFault, TheCallsOnNamesCountWhenThePlanNamesThem) {
  TTempDir dir;
  TDisarm disarm;
  const std::string a = dir.File("a.dat");
  const std::string b = dir.File("b.dat");
  // An opening that fails keeps its errno: the handle is closed only when there is one.
  const auto opened = [](TOSHandle Handle) { return Handle > 0 && FileClose(Handle); };
  const std::vector<std::pair<TOSFaultCall, std::function<bool()>>> calls = {
      {TOSFaultCall::Open, [&] { return opened(FileCreate(a)); }},
      {TOSFaultCall::Open, [&] { return opened(FileOpen(a, true, false)); }},
      {TOSFaultCall::Rename, [&] { return FileRename(a, b); }},
      {TOSFaultCall::Open, [&] { return opened(FileCreateNew(a)); }},
      {TOSFaultCall::Rename, [&] { return FileReplace(b, a); }},
      {TOSFaultCall::Delete, [&] { return FileDelete(a); }},
  };
  // Without the names' kinds none counts.
  ArmOSFault(Plan(1, EIO));
  for (const auto& call : calls) EXPECT_TRUE(call.second());
  EXPECT_EQ(OSFaultCallCount(), 0);
  for (size_t strike = 1; strike <= calls.size(); ++strike) {
    SCOPED_TRACE(strike);
    ArmOSFault(Plan(static_cast<int64_t>(strike), EROFS, 0, OS_FAULT_NAME_CALLS));
    for (size_t i = 0; i < calls.size(); ++i) {
      errno = 0;
      if (i + 1 == strike) {
        EXPECT_FALSE(calls[i].second()) << i;
        EXPECT_EQ(errno, EROFS);
        // Counted as its own kind: a plan of that kind alone strikes it as well.
        ArmOSFault(Plan(1, EIO, 0, OSFaultBit(calls[i].first)));
        EXPECT_FALSE(calls[i].second()) << i;
        DisarmOSFault();
      }
      EXPECT_TRUE(calls[i].second()) << i;
    }
    DisarmOSFault();
  }
}

// A write or truncation at a position counts and strikes as the one at the current position.
TEST(OSFault, TheCallsAtAPositionCountAsTheirKind) {
  TTempDir dir;
  TDisarm disarm;
  const TOSHandle handle = FileCreate(dir.File("f.dat"));
  ASSERT_GT(handle, 0);
  for (const auto& [kind, call] : std::vector<std::pair<TOSFaultCall, bool (*)(TOSHandle)>>{
           {TOSFaultCall::Write, [](TOSHandle H) { return FileWriteAt(H, 2, "ab", 2) == 2; }},
           {TOSFaultCall::Truncate, [](TOSHandle H) { return FileTruncateAt(H, 1); }}}) {
    SCOPED_TRACE(int(kind));
    ArmOSFault(Plan(1, ENOSPC, 0, OSFaultBit(kind)));
    errno = 0;
    EXPECT_FALSE(call(handle));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(OSFaultCallCount(), 1);
    DisarmOSFault();
    EXPECT_TRUE(call(handle));
  }
  EXPECT_TRUE(FileClose(handle));
}

TEST(OSFault, AStruckWriteMovesItsShortPartFirstAndAllocationKeepsTheSize) {
  TTempDir dir;
  TDisarm disarm;
  const std::string path = dir.File("f.dat");
  const TOSHandle handle = FileCreate(path);
  ASSERT_GT(handle, 0);
  ArmOSFault(Plan(1, ENOSPC, 3));
  EXPECT_EQ(FileWrite(handle, "abcdef", 6), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(ReadFileContents(path), "abc");
  // A short part longer than the write writes it all and fails all the same.
  ArmOSFault(Plan(1, EIO, 100));
  EXPECT_EQ(FileWrite(handle, "de", 2), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(ReadFileContents(path), "abcde");

  // Allocating holds room and never moves the end of the file, struck or not: a file longer
  // than what was written would show zeros as contents.
  ArmOSFault(Plan(1, ENOSPC, 1000));
  EXPECT_FALSE(FileAllocate(handle, 5, 4096));
  EXPECT_EQ(errno, ENOSPC);
  DisarmOSFault();
  EXPECT_TRUE(FileAllocate(handle, 5, 4096));
  EXPECT_TRUE(FileAllocate(handle, 0, 10));
  EXPECT_EQ(ReadFileContents(path), "abcde");
  EXPECT_TRUE(FileClose(handle));
}

TEST(OSFault, OnlyTheCallsThePlanAimsAtCount) {
  TTempDir dir;
  TDisarm disarm;
  const TOSHandle a = FileCreate(dir.File("a.dat"));
  const TOSHandle b = FileCreate(dir.File("b.dat"));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  struct stat aimed {};
  ASSERT_EQ(::stat(dir.File("b.dat").c_str(), &aimed), 0);
  TOSFaultPlan plan = Plan(2, EIO, 0, OSFaultBit(TOSFaultCall::Write));
  plan.Counts = [&](TOSFaultCall, int Descriptor) {
    struct stat st {};
    return fstat(Descriptor, &st) == 0 && st.st_ino == aimed.st_ino;
  };
  ArmOSFault(plan);
  EXPECT_EQ(FileWrite(a, "1", 1), 1);
  EXPECT_EQ(FileWrite(b, "1", 1), 1);
  EXPECT_EQ(FileWrite(a, "2", 1), 1);
  EXPECT_EQ(FileWrite(b, "2", 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(OSFaultCallCount(), 2);
  EXPECT_EQ(ReadFileContents(dir.File("a.dat")), "12");
  EXPECT_EQ(ReadFileContents(dir.File("b.dat")), "1");
  EXPECT_TRUE(FileClose(a));
  EXPECT_TRUE(FileClose(b));
}

TEST(OSFault, TheActionRunsAtTheStruckCallBeforeIt) {
  TTempDir dir;
  TDisarm disarm;
  const std::string path = dir.File("f.dat");
  const TOSHandle handle = FileCreate(path);
  ASSERT_GT(handle, 0);
  std::vector<std::string> seen;
  // Without an error the call goes ahead once the action has run; the action may write itself
  // (the seam counts those calls too, and strikes only once).
  TOSFaultPlan writing = Plan(2, 0);
  writing.Action = [&](TOSFaultCall Call) {
    seen.push_back("action " + std::to_string(int(Call)) + " at " + std::to_string(SizeOf(path)));
    FileWrite(handle, "!", 1);
  };
  ArmOSFault(writing);
  EXPECT_EQ(FileWrite(handle, "ab", 2), 2);
  EXPECT_EQ(FileWrite(handle, "cd", 2), 2);
  EXPECT_EQ(FileWrite(handle, "ef", 2), 2);
  EXPECT_EQ(seen, std::vector<std::string>{"action 1 at 2"});
  EXPECT_EQ(ReadFileContents(path), "ab!cdef");
  EXPECT_EQ(OSFaultCallCount(), 4);
  // With an error the action runs first and the call fails after it.
  TOSFaultPlan syncing = Plan(1, EIO, 0, OSFaultBit(TOSFaultCall::Sync));
  syncing.Action = [&](TOSFaultCall) { seen.push_back("sync"); };
  ArmOSFault(syncing);
  EXPECT_FALSE(FileFlush(handle));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(seen.back(), "sync");
  // One strike per arming: the next sync goes through.
  EXPECT_TRUE(FolderFlush(dir.Path()));
  EXPECT_TRUE(FileClose(handle));
}

}  // namespace
}  // namespace zplat
