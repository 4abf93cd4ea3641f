/*
 * Checks a freshly built engine, its setup and teardown, and the callbacks it accepts. Settings
 * and hooks are put in place first, Initialize then makes the engine ready and loads the function
 * definitions, and Reset leaves it uninitialized, without definitions or sessions. Hooks are plain
 * functions that receive an opaque ClientData pointer, which the tests use either to carry a
 * number or to reach a log object on the stack. Each engine is local to its test or table row, so
 * no state carries over.
 */
#include "engine/storage/engine/data_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/storage/tables/data_session.h"

namespace zeltim {
namespace {

TEST(DataEngine, FreshEngineHasDefaults) {
  TDataEngine engine;
  EXPECT_FALSE(engine.Initialized());
  EXPECT_FALSE(engine.IsServer());
  EXPECT_EQ(engine.DataExtension(), ".dat");
  EXPECT_EQ(engine.IndexExtension(), ".idx");
  EXPECT_EQ(engine.BlobExtension(), ".blb");
  EXPECT_EQ(engine.DataBackupExtension(), ".dbk");
  EXPECT_EQ(engine.BlobUpgradeExtension(), ".bup");
  EXPECT_EQ(engine.MaxIndexBufferSize(), 65536);
  EXPECT_EQ(engine.MaxDataBufferCount(), 8192);
  EXPECT_EQ(engine.FilterIndexThreshhold(), 1);
  EXPECT_EQ(engine.ReadLockRetries(), 32768);
  EXPECT_EQ(engine.TransLockWaitTime(), 3);
  EXPECT_EQ(engine.MaxReadLockCount(), 100);
  EXPECT_FALSE(engine.LargeFileSupport());
  EXPECT_EQ(engine.FunctionCount(), 0);
  // On an engine without definitions, a lookup by position or by name answers null instead of
  // throwing, so callers have to test the result.
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(engine.GetFunctionDefinitionByName("ANY"), nullptr);
  EXPECT_EQ(engine.Signature().size(), 10u);
  EXPECT_EQ(engine.SignatureDigest(), DigestOfText(engine.Signature()));
}

// Expected limits and lock positions for one file mode. In both rows the positions hang off
// FileLockByte: TransLockByte lies 0xFFFF below it, ReadLockByte another 0x1000 lower, and
// SemaphoreLockByte is FileLockByte minus MaximumNumRecords, as in 0xFFFFFFFF - 200,000,000 =
// 0xF4143DFF. All of them exceed MaximumFileSize, so they lie past the data a file may hold.
struct LayoutCase {
  bool Large;
  int64_t MaximumFileSize, MaximumNumRecords, FileLockByte, TransLockByte, ReadLockByte,
      SemaphoreLockByte;
};

TEST(DataEngine, LockLayoutOfBothModes) {
  const LayoutCase cases[] = {
      {false, 4'000'000'000LL, 200'000'000, 0xFFFFFFFFLL, 0xFFFF0000LL, 0xFFFEF000LL, 0xF4143DFFLL},
      {true, 128'000'000'000LL, 1'000'000'000, 0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFF0000LL,
       0x7FFFFFFFFFFEF000LL, 0x7FFFFFFFC46535FFLL},
  };
  for (const auto& c : cases) {
    TDataEngine engine;
    // The mode is chosen before Initialize, and on a new engine for each row, so no value of the
    // other mode can linger.
    engine.SetLargeFileSupport(c.Large);
    engine.Initialize("zeltim.lck");
    EXPECT_TRUE(engine.Initialized());
    EXPECT_EQ(engine.LockFileName(), "zeltim.lck");
    EXPECT_EQ(engine.MaximumFileSize(), c.MaximumFileSize);
    EXPECT_EQ(engine.MaximumNumRecords(), c.MaximumNumRecords);
    EXPECT_EQ(engine.FileLockByte(), c.FileLockByte);
    // Record locks start at the file lock byte, while read, write and transaction write locks
    // share ReadLockByte; moving one start alone would break this layout.
    EXPECT_EQ(engine.RecordLockByte(), c.FileLockByte);
    EXPECT_EQ(engine.TransLockByte(), c.TransLockByte);
    EXPECT_EQ(engine.ReadLockByte(), c.ReadLockByte);
    EXPECT_EQ(engine.WriteLockByte(), c.ReadLockByte);
    EXPECT_EQ(engine.TransWriteLockByte(), c.ReadLockByte);
    EXPECT_EQ(engine.SemaphoreLockByte(), c.SemaphoreLockByte);
    EXPECT_EQ(engine.TransWriteLockRange(), 0xFFFF000LL);
    EXPECT_EQ(engine.RecordLockRange(), c.MaximumNumRecords);
    EXPECT_EQ(engine.SemaphoreLockRange(), 1024);
    engine.Reset();
    EXPECT_FALSE(engine.Initialized());
  }
}

TEST(DataEngine, SignatureChangesDigestAtOnce) {
  TDataEngine engine;
  // This has to be a copy: it keeps the old digest to compare with after the signature has
  // changed.
  TMD5Digest before = engine.SignatureDigest();
  engine.SetSignature("OTHER SIGN");
  EXPECT_NE(engine.SignatureDigest(), before);
  EXPECT_EQ(engine.SignatureDigest(), DigestOfText("OTHER SIGN"));
}

// A get-functions hook that offers two definitions of one name and a third one.
void OfferFunctions(void* ClientData, uint16_t& Count, TFunctionDefinition** Definitions,
                    int32_t HighIndex) {
  // HighIndex is the last slot the hook may fill, so 1023 means room for 1024 definitions.
  EXPECT_EQ(HighIndex, 1023);
  const char* names[] = {"Double", "DOUBLE", "Triple"};
  for (int i = 0; i < 3; ++i) {
    // The hook keeps no pointer to what it allocates here; freeing the definitions is up to the
    // engine.
    Definitions[i] = new TFunctionDefinition();
    Definitions[i]->SetName(names[i]);
    // Numbering the results 1, 2 and 3 lets a test tell "Double" from "DOUBLE" when a lookup
    // ignores case.
    Definitions[i]->ResultType = uint8_t(i + 1);
  }
  // The count is whatever number the test packed into ClientData, so it need not agree with the
  // three slots filled above.
  Count = static_cast<uint16_t>(reinterpret_cast<intptr_t>(ClientData));
}

TEST(DataEngine, FunctionDefinitionsFromHook) {
  TDataEngine engine;
  engine.SetGetCustomFunctionsCallback(reinterpret_cast<void*>(intptr_t(3)), OfferFunctions);
  engine.Initialize("zeltim.lck");
  ASSERT_EQ(engine.FunctionCount(), 3);
  // Positions run from 1, so 3 is the last of three definitions and 4 is already out of range.
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(3)->Name(), "Triple");
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(4), nullptr);
  // Names match regardless of case; the first of two equal names wins.
  EXPECT_EQ(engine.GetFunctionDefinitionByName("double")->ResultType, 1);
  EXPECT_EQ(engine.GetFunctionDefinitionByName("triple")->ResultType, 3);
  // A second Initialize without Reset loads nothing twice.
  engine.Initialize("zeltim.lck");
  EXPECT_EQ(engine.FunctionCount(), 3);
  engine.Reset();
  EXPECT_EQ(engine.FunctionCount(), 0);
}

TEST(DataEngine, FunctionCountFromHookIsClamped) {
  TDataEngine engine;
  engine.SetGetCustomFunctionsCallback(reinterpret_cast<void*>(intptr_t(5000)), OfferFunctions);
  engine.Initialize("zeltim.lck");
  // The hook claims 5000 but the table has 1024 slots, so the count is cut to 1024. Only the first
  // three slots were filled, which is why a position within the count can still give null.
  EXPECT_EQ(engine.FunctionCount(), 1024);
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(1024), nullptr);  // slot never filled
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(1)->Name(), "Double");
}

// Allocates a definition, then fails.
void FailAfterOneFunction(void*, uint16_t& Count, TFunctionDefinition** Definitions, int32_t) {
  Definitions[0] = new TFunctionDefinition();
  // Slot and count are both set before the throw, so the engine is left holding a definition from
  // a hook that never returned.
  Count = 1;
  throw std::runtime_error("no functions");
}

TEST(DataEngine, AThrowingFunctionsHookLeavesNothingBehind) {
  TDataEngine engine;
  engine.SetGetCustomFunctionsCallback(nullptr, FailAfterOneFunction);
  // The definition the hook allocated is freed (the leak checker would report it).
  EXPECT_THROW(engine.Initialize("zeltim.lck"), std::runtime_error);
  EXPECT_FALSE(engine.Initialized());
  EXPECT_EQ(engine.FunctionCount(), 0);
}

TEST(DataEngine, SessionsAreOwnedByTheEngine) {
  TDataEngine engine;
  TDataSession* first = nullptr;
  TDataSession* second = nullptr;
  engine.StartDataSession(first);
  engine.StartDataSession(second);
  EXPECT_EQ(engine.DataSessions().size(), 2u);
  engine.CloseDataSession(first);
  // Built for this engine but not started by it, and living on the stack: if CloseDataSession
  // deleted it, it would be destroyed twice.
  TDataSession stranger(&engine);
  engine.CloseDataSession(&stranger);  // not the engine's: left alone
  EXPECT_EQ(engine.DataSessions().size(), 1u);
  engine.Reset();
  EXPECT_TRUE(engine.DataSessions().empty());
}

// State shared by a test and RecordTrigger through ClientData. Throw and Nested are switches the
// test sets before a call, Calls and SawInside are what the hook reports back, and Engine serves
// the nested call.
struct TriggerLog {
  int Calls = 0;
  bool SawInside = false;
  bool Throw = false;
  TDataEngine* Engine = nullptr;
  bool Nested = false;
};

void RecordTrigger(void* ClientData, uint8_t, TDataSession* Session, TDataDirectory*, TDataCursor*,
                   int32_t, void*, void*) {
  auto* log = static_cast<TriggerLog*>(ClientData);
  ++log->Calls;
  log->SawInside = Session->InsideEngine();
  if (log->Nested) {
    // Cleared before the inner Trigger, which runs this same hook again and would otherwise
    // recurse without end.
    log->Nested = false;
    log->Engine->Trigger(1, Session, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(Session->InsideEngine());  // inner call leaves the outer mark
  }
  if (log->Throw) throw std::runtime_error("hook failed");
}

TEST(DataEngine, TriggerRunsInsideEngineAndRestoresFlag) {
  TDataEngine engine;
  TDataSession* session = nullptr;
  engine.StartDataSession(session);

  // No hook: nothing happens.
  engine.Trigger(0, session, nullptr, nullptr, 1, nullptr, nullptr);

  TriggerLog log;
  log.Engine = &engine;
  engine.SetTriggerCallback(&log, RecordTrigger);
  engine.Trigger(0, session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_EQ(log.Calls, 1);
  EXPECT_TRUE(log.SawInside);
  EXPECT_FALSE(session->InsideEngine());

  log.Throw = true;
  EXPECT_THROW(engine.Trigger(0, session, nullptr, nullptr, 1, nullptr, nullptr),
               std::runtime_error);
  // The mark has to be taken back on the exception path too, or the session would go on counting
  // as inside the engine.
  EXPECT_FALSE(session->InsideEngine());

  log.Throw = false;
  log.Nested = true;
  engine.Trigger(0, session, nullptr, nullptr, 1, nullptr, nullptr);
  // One plain call, one that threw, then an outer and an inner call make four.
  EXPECT_EQ(log.Calls, 4);
  EXPECT_FALSE(session->InsideEngine());

  // Already inside: the flag stays set after the hook.
  session->SetInsideEngine(true);
  engine.Trigger(0, session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(session->InsideEngine());
}

}  // namespace
}  // namespace zeltim
