/*
 * Brings the process's engine object up and down, computes its size limits and lock positions, and
 * keeps the table of custom function definitions a host hook supplies. The host installs hooks and
 * settings first, then calls Initialize, which reads them once to compute the limits and fill the
 * table. Lookups then serve pointers into that table until Reset empties it, and the generation
 * number tells holders of such pointers that they have expired. Reset leaves hooks, signature and
 * settings in place, so Initialize can follow it again.
 */
#include "engine/storage/engine/data_engine.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "engine/storage/os/os_services.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Counted for the whole process, so that no two states of any engine's definitions share one.
uint64_t NextFunctionGeneration() {
  static std::atomic<uint64_t> last{0};
  // The increment comes before the value is returned, so the first generation is 1 and 0 is never
  // handed out.
  return ++last;
}

}  // namespace

// FSignature is declared before FSignatureDigest in the class, so its default text is ready when
// the digest is taken. The definition table gets its full number of empty slots here, because
// loading assigns by index and never grows it.
TDataEngine::TDataEngine()
    : FSignatureDigest(DigestOfText(FSignature)),
      FFunctionGeneration(NextFunctionGeneration()),
      FFunctionDefinitions(MAX_FUNCTION_DEFINITIONS) {}

TDataEngine::~TDataEngine() { Reset(); }

void TDataEngine::SetSignature(const std::string& Value) {
  FSignature = Value;
  // KnowsFileSignature compares digests only, so the digest has to change together with the text.
  FSignatureDigest = DigestOfText(Value);
}

void TDataEngine::Initialize(const std::string& LockFile) {
  if (FInitialized) return;  // a second activation would add the locales again
  PopulateLocales();
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  FIsWindows95 = OSVersionValue() == 40000 && OSPlatformCode() == zplat::PLATFORM_WIN32_WINDOWS;
  FLockFileName = LockFile;
  // Uses FLargeFileSupport as it stands now; changing it later does not move limits already
  // computed.
  ComputeLimits();
  LoadFunctionDefinitions();
  FInitialized = true;
}

// Lock positions are counted down from the top of the offset range, so they lie beyond any
// permitted file data. Without large file support the top is 4,294,967,295: the transaction lock
// starts 65,535 lower at 4,294,901,760, the read and write locks 4,096 below that at
// 4,294,897,664, and the semaphores at 4,094,967,295, still above the 4,000,000,000-byte file
// limit. The ranges must be set before the positions derived from them.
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
  // The count comes from the hook, so it is clamped before it is used as an index into either
  // table.
  if (count > MAX_FUNCTION_DEFINITIONS) count = MAX_FUNCTION_DEFINITIONS;
  for (int i = 0; i < count; ++i) {
    // Emptying the offered slot passes ownership on; otherwise the destructor of offered would
    // delete the same definition again. If the hook fills five slots but reports 3, the first
    // three move and the other two are deleted.
    FFunctionDefinitions[i].reset(std::exchange(offered.Slots[i], nullptr));
  }
  FFunctionCount = count;
  FFunctionGeneration = NextFunctionGeneration();
}

void TDataEngine::FreeFunctionDefinitions() {
  // The slots are emptied but the vector keeps its size, which the next load relies on.
  for (auto& definition : FFunctionDefinitions) definition.reset();
  FFunctionCount = 0;
  FFunctionGeneration = NextFunctionGeneration();
}

void TDataEngine::Reset() {
  FreeDataSessions();
  FreeFunctionDefinitions();
  FreeOpenFiles();
  FreeLocales();
  FInitialized = false;
}

// Positions count from 1: with three definitions, 3 answers the last slot and 4 answers null. The
// engine keeps ownership of the result.
const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(uint16_t FunctionIndex) const {
  if (FunctionIndex == 0 || FunctionIndex > FFunctionCount) return nullptr;
  return FFunctionDefinitions[FunctionIndex - 1].get();
}

const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(
    const std::string& NameOfFunction) const {
  for (uint16_t i = 0; i < FFunctionCount; ++i) {
    const TFunctionDefinition* definition = FFunctionDefinitions[i].get();
    // A slot within the count can still be null if the hook left it unfilled.
    if (definition && zplat::CompareNoCase(definition->Name(), NameOfFunction) == 0) {
      return definition;
    }
  }
  return nullptr;
}

void TDataEngine::CustomFunction(const std::string& FunctionName, uint16_t ParamCount,
                                 const TFieldDefinition* const* ParamDefinitions,
                                 const void* ParamValues, uint8_t ResultType, uint8_t ResultSubType,
                                 TCustomFunctionSite& Site, int32_t& ResultSize, void*& Result) {
  // Cleared first, so that without a hook the caller gets null; ResultSize is then left as it was.
  Result = nullptr;
  if (!FFunction) return;
  FFunction.Callback(FFunction.ClientData, FunctionName, ParamCount, ParamDefinitions, ParamValues,
                     ResultType, ResultSubType, Site, ResultSize, Result);
}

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
// Only a load calls this hook, so one installed after Initialize has no effect until Reset and
// another Initialize.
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

TDataEngine* GetDataEngine() {
  // Made on first use and kept to the end of the process. The dataset components' engine
  // instance wraps it but does not own it, so the engine works without any component.
  static TDataEngine engine;
  return &engine;
}

}  // namespace zeltim
