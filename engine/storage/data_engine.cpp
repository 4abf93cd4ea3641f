/*
 * Runs the engine object that owns the sessions, the custom function definitions and the
 * application's callbacks. Callbacks are stored by the setters; Initialize then computes the size
 * and lock limits and loads the function definitions, and Reset takes everything down so that
 * Initialize can run again. The session list is guarded by FDataSessionSection, which starting,
 * closing and freeing sessions all take. Trigger, Error, TransactionTrigger and SQLTrigger call
 * their hooks through RunGuarded, which marks the session as inside the engine meanwhile.
 */
#include "engine/storage/data_engine.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "engine/storage/data_session.h"
#include "engine/storage/os_services.h"
#include "platform/win/locale_text.h"

namespace zeltim {

// Members are initialized in the order of their declaration, so FSignature must be declared before
// FSignatureDigest. The definition slots are all created here, empty; later code fills and clears
// them by index without resizing.
TDataEngine::TDataEngine()
    : FSignatureDigest(DigestOfText(FSignature)), FFunctionDefinitions(MAX_FUNCTION_DEFINITIONS) {}

TDataEngine::~TDataEngine() { Reset(); }

// Text and digest change together, so the digest always belongs to the current signature.
void TDataEngine::SetSignature(const std::string& Value) {
  FSignature = Value;
  FSignatureDigest = DigestOfText(Value);
}

void TDataEngine::Initialize(const std::string& LockFile) {
  if (FInitialized) return;  // a second activation would add the locales again
  PopulateLocales();
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  FIsWindows95 = OSVersionValue() == 40000 && OSPlatformCode() == zplat::PLATFORM_WIN32_WINDOWS;
  FLockFileName = LockFile;
  // Reads FLargeFileSupport, so that choice has to be made before Initialize for it to count here.
  ComputeLimits();
  LoadFunctionDefinitions();
  // Set last, so a step that throws leaves the engine marked as not initialized.
  FInitialized = true;
}

// Places the lock bytes by counting down from the highest offset, each position derived from
// earlier values, so the order of the assignments matters. Without large file support the top is
// 0xFFFFFFFF, which puts FTransLockByte at 0xFFFF0000 and FReadLockByte at 0xFFFEF000.
// FSemaphoreLockByte becomes 4,294,967,295 - 200,000,000 = 4,094,967,295, still above the maximum
// file size of 4,000,000,000, so that position does not fall on table data. Check this distance
// when changing a limit or a range.
void TDataEngine::ComputeLimits() {
  if (FLargeFileSupport) {
    FMaximumFileSize = 128'000'000'000LL;
    FMaximumNumRecords = 1'000'000'000;
    FFileLockByte = FRecordLockByte = 0x7FFFFFFFFFFFFFFFLL;
  } else {
    FMaximumFileSize = 4'000'000'000LL;
    FMaximumNumRecords = 200'000'000;
    FFileLockByte = FRecordLockByte = 0xFFFFFFFFLL;
  }
  FFileLockRange = 0xFFFF;
  FTransLockRange = 0x1000;
  FReadLockRange = FWriteLockRange = 0xFFFF;
  FTransWriteLockRange = 0x1000LL * 0xFFFF;
  FRecordLockRange = FMaximumNumRecords;
  FSemaphoreLockRange = 1024;
  FTransLockByte = FFileLockByte - FFileLockRange;
  FReadLockByte = FWriteLockByte = FTransWriteLockByte = FTransLockByte - FTransLockRange;
  FSemaphoreLockByte = FRecordLockByte - FRecordLockRange;
}

void TDataEngine::LoadFunctionDefinitions() {
  if (!FGetFunctions) return;
  // The hook hands over what it allocates. What it stores beyond the clamped count, or before
  // it throws, is freed here.
  struct TOfferedSlots {
    std::vector<TFunctionDefinition*> Slots =
        std::vector<TFunctionDefinition*>(MAX_FUNCTION_DEFINITIONS, nullptr);
    ~TOfferedSlots() {
      for (TFunctionDefinition* definition : Slots) delete definition;
    }
  } offered;
  uint16_t count = 0;
  FGetFunctions.Callback(FGetFunctions.ClientData, count, offered.Slots.data(),
                         MAX_FUNCTION_DEFINITIONS - 1);
  // Clamped before the loop, which indexes both slot arrays by this count.
  if (count > MAX_FUNCTION_DEFINITIONS) count = MAX_FUNCTION_DEFINITIONS;
  for (int i = 0; i < count; ++i) {
    // Exchanging with null passes ownership on; otherwise the guard would delete a definition the
    // engine now holds. If the hook stores 5 and reports 3, the first 3 move over and the guard
    // deletes the other 2. A slot the hook left null stays null here, which the lookups have to
    // expect.
    FFunctionDefinitions[i].reset(std::exchange(offered.Slots[i], nullptr));
  }
  FFunctionCount = count;
}

void TDataEngine::FreeFunctionDefinitions() {
  for (auto& definition : FFunctionDefinitions) definition.reset();
  FFunctionCount = 0;
}

// The lock is held while the sessions are destroyed, so other threads that start or close a
// session wait until the list is empty. Each pointer leaves the list before its session is
// deleted, so the list never holds a dead one.
void TDataEngine::FreeDataSessions() {
  std::lock_guard guard(FDataSessionSection);
  while (!FDataSessionList.empty()) {
    TDataSession* session = FDataSessionList.back();
    FDataSessionList.pop_back();
    delete session;
  }
}

// Sessions go first, because each was built with a pointer to this engine and must not outlive
// what the later steps free. The callbacks stay set, so a later Initialize loads the functions
// through the same hook.
void TDataEngine::Reset() {
  FreeDataSessions();
  FreeFunctionDefinitions();
  FreeOpenFiles();
  FreeLocales();
  FInitialized = false;
}

void TDataEngine::StartDataSession(TDataSession*& Value) {
  // The unique_ptr still owns the session while the list grows: if push_back throws, the session
  // is freed and Value stays unchanged.
  auto session = std::make_unique<TDataSession>(this);
  std::lock_guard guard(FDataSessionSection);
  FDataSessionList.push_back(session.get());
  Value = session.release();
}

// Value is only compared until it is found in the list, so a pointer that is not there is ignored
// without being touched.
void TDataEngine::CloseDataSession(TDataSession* Value) {
  std::lock_guard guard(FDataSessionSection);
  for (auto it = FDataSessionList.begin(); it != FDataSessionList.end(); ++it) {
    if (*it == Value) {
      FDataSessionList.erase(it);
      delete Value;
      // Leaving at once matters, since erase has made the iterator invalid.
      return;
    }
  }
}

// Positions count from 1: position 1 is slot 0, and position 0 or one past FFunctionCount gives
// nullptr.
const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(uint16_t FunctionIndex) const {
  if (FunctionIndex == 0 || FunctionIndex > FFunctionCount) return nullptr;
  return FFunctionDefinitions[FunctionIndex - 1].get();
}

// Letter case is ignored and the first match wins, so a later definition of the same name is never
// returned from here.
const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(
    const std::string& NameOfFunction) const {
  for (uint16_t i = 0; i < FFunctionCount; ++i) {
    const TFunctionDefinition* definition = FFunctionDefinitions[i].get();
    if (definition && zplat::CompareNoCase(definition->Name(), NameOfFunction) == 0) {
      return definition;
    }
  }
  return nullptr;
}

void TDataEngine::CustomFunction(const std::string& FunctionName, uint16_t ParamCount,
                                 TFieldDefinition* const* ParamDefinitions, const void* ParamValues,
                                 uint8_t ResultType, uint8_t ResultSubType, int32_t& ResultSize,
                                 void*& Result) {
  // Cleared first, so without a hook the caller gets a null Result, while ResultSize keeps the
  // value it came with.
  Result = nullptr;
  if (!FFunction) return;
  FFunction.Callback(FFunction.ClientData, FunctionName, ParamCount, ParamDefinitions, ParamValues,
                     ResultType, ResultSubType, ResultSize, Result);
}

// Like the setters below, this stores the function together with ClientData, which the engine
// hands back as the first argument of each call so that the application can find its own object.
void TDataEngine::SetCryptoInitCallback(void* ClientData, pCryptoInitCallback Callback) {
  FCryptoInit.Set(ClientData, Callback);
}
void TDataEngine::SetEncryptBlockCallback(void* ClientData, pEncryptBlockCallback Callback) {
  FEncryptBlock.Set(ClientData, Callback);
}
void TDataEngine::SetDecryptBlockCallback(void* ClientData, pDecryptBlockCallback Callback) {
  FDecryptBlock.Set(ClientData, Callback);
}
void TDataEngine::SetCryptoResetCallback(void* ClientData, pCryptoResetCallback Callback) {
  FCryptoReset.Set(ClientData, Callback);
}
void TDataEngine::SetCompressCallback(void* ClientData, pCompressCallback Callback) {
  FCompress.Set(ClientData, Callback);
}
void TDataEngine::SetDecompressCallback(void* ClientData, pDecompressCallback Callback) {
  FDecompress.Set(ClientData, Callback);
}
void TDataEngine::SetTextIndexFilterCallback(void* ClientData, pTextIndexFilterCallback Callback) {
  FTextIndexFilter.Set(ClientData, Callback);
}
void TDataEngine::SetTextIndexTokenFilterCallback(void* ClientData,
                                                  pTextIndexTokenFilterCallback Callback) {
  FTextIndexTokenFilter.Set(ClientData, Callback);
}
void TDataEngine::SetCustomFunctionCallback(void* ClientData, pCustomFunctionCallback Callback) {
  FFunction.Set(ClientData, Callback);
}
// Storing the hook does not call it. Initialize does that when it loads the functions, so the hook
// must be set before then.
void TDataEngine::SetGetCustomFunctionsCallback(void* ClientData,
                                                pGetCustomFunctionsCallback Callback) {
  FGetFunctions.Set(ClientData, Callback);
}
void TDataEngine::SetTriggerCallback(void* ClientData, pTriggerCallback Callback) {
  FTrigger.Set(ClientData, Callback);
}
void TDataEngine::SetErrorCallback(void* ClientData, pErrorCallback Callback) {
  FError.Set(ClientData, Callback);
}
void TDataEngine::SetTransactionTriggerCallback(void* ClientData,
                                                pTransactionTriggerCallback Callback) {
  FTransactionTrigger.Set(ClientData, Callback);
}
void TDataEngine::SetSQLTriggerCallback(void* ClientData, pSQLTriggerCallback Callback) {
  FSQLTrigger.Set(ClientData, Callback);
}

// Runs Hook at once on the calling thread. A null DataSession is allowed: the hook still runs, and
// no mark is set.
template <typename Call>
void TDataEngine::RunGuarded(TDataSession* DataSession, Call&& Hook) {
  // Restores the session's mark when the hook returns or throws; a hook fired from inside
  // another hook leaves the outer mark in place.
  struct InsideEngineGuard {
    TDataSession* Session;
    bool WasInside;
    // WasInside has to be read before the mark is set. If a trigger hook causes an error hook on
    // the same session, the inner guard finds the mark already set and leaves it, and only the
    // outer guard clears it.
    explicit InsideEngineGuard(TDataSession* s) : Session(s), WasInside(s && s->InsideEngine()) {
      if (Session) Session->SetInsideEngine(true);
    }
    ~InsideEngineGuard() {
      if (Session && !WasInside) Session->SetInsideEngine(false);
    }
  } guard(DataSession);
  Hook();
}

void TDataEngine::Trigger(uint8_t TriggerType, TDataSession* DataSession,
                          TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                          int32_t RecordNumber, void* RecordBuffer, void* OldRecordBuffer) {
  if (!FTrigger) return;
  // Capturing by reference is enough, because the lambda has finished before RunGuarded returns.
  RunGuarded(DataSession, [&] {
    FTrigger.Callback(FTrigger.ClientData, TriggerType, DataSession, DataDirectory, DataCursor,
                      RecordNumber, RecordBuffer, OldRecordBuffer);
  });
}

// Response is the caller's variable. Without a hook it is left as it came, so the caller has to
// put its default answer there first.
void TDataEngine::Error(uint8_t ErrorType, TDataSession* DataSession, TDataDirectory* DataDirectory,
                        TDataCursor* DataCursor, int32_t RecordNumber, void* RecordBuffer,
                        const std::exception& E, uint8_t& Response) {
  if (!FError) return;
  RunGuarded(DataSession, [&] {
    FError.Callback(FError.ClientData, ErrorType, DataSession, DataDirectory, DataCursor,
                    RecordNumber, RecordBuffer, E, Response);
  });
}

void TDataEngine::TransactionTrigger(uint8_t TriggerType, TDataSession* DataSession,
                                     TDataDirectory* DataDirectory,
                                     const std::vector<std::string>* Tables) {
  if (!FTransactionTrigger) return;
  RunGuarded(DataSession, [&] {
    FTransactionTrigger.Callback(FTransactionTrigger.ClientData, TriggerType, DataSession,
                                 DataDirectory, Tables);
  });
}

// Passes on the time and row count it is given, measuring nothing itself. An exception from the
// hook reaches the caller after the session's mark has been restored.
void TDataEngine::SQLTrigger(TDataSession* DataSession, TDataDirectory* DataDirectory,
                             uint8_t StatementType, const std::string& SQL, double ExecutionTime,
                             int32_t RowsAffected) {
  if (!FSQLTrigger) return;
  RunGuarded(DataSession, [&] {
    FSQLTrigger.Callback(FSQLTrigger.ClientData, DataSession, DataDirectory, StatementType, SQL,
                         ExecutionTime, RowsAffected);
  });
}

}  // namespace zeltim
