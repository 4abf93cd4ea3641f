// The procedure types of the engine's hooks. Every hook is a pair of a client object and a
// procedure; the client object is passed back first on every call.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace zeltim {

class TDataSession;
class TDataDirectory;
class TDataCursor;
struct TFieldDefinition;
struct TFunctionDefinition;

// OutData is a std::malloc block, freed through TDataEngine::FreeCryptoContext.
using pCryptoInitCallback = void (*)(void* ClientData, const void* Key, int32_t KeyLen,
                                     void*& OutData, int32_t& OutDataBytes);
using pEncryptBlockCallback = void (*)(void* ClientData, void* Data, void* BlockBuffer);
using pDecryptBlockCallback = void (*)(void* ClientData, void* Data, void* BlockBuffer);
using pCryptoResetCallback = void (*)(void* ClientData, void* Data);
// OutBuffer is a heap block from std::malloc that the caller frees with std::free.
using pCompressCallback = void (*)(void* ClientData, const void* InBuffer, int32_t InBytes,
                                   uint8_t Level, void*& OutBuffer, int32_t& OutBytes);
using pDecompressCallback = void (*)(void* ClientData, const void* InBuffer, int32_t InBytes,
                                     void*& OutBuffer, int32_t& OutBytes);
using pTextIndexFilterCallback = void (*)(void* ClientData, const std::string& TableName,
                                          const std::string& FieldName, std::string& TextToIndex);
using pTextIndexTokenFilterCallback = void (*)(void* ClientData, const std::string& TableName,
                                               const std::string& FieldName,
                                               const std::string& TextIndexToken, bool& Include);
// What a host keeps at one place that calls custom functions, between its calls.
class TCustomFunctionSiteState {
 public:
  virtual ~TCustomFunctionSiteState() = default;
};

// One place that calls a custom function, kept from call to call so that a host builds what
// stays the same (its view of the parameters, the function's name) once. Shape changes
// whenever the name or the parameter definitions handed over differ from the last call's;
// only the values may differ while it stays. HostState belongs to the host, which may replace
// or drop it at any call; it lives as long as the place.
struct TCustomFunctionSite {
  uint32_t Shape = 0;
  std::unique_ptr<TCustomFunctionSiteState> HostState;
};

// ParamDefinitions has one slot per parameter, and one at least; ParamValues is laid out like a
// record (flag byte then value at each definition's offset). Result is a std::malloc block that
// the caller takes over; nullptr means NULL.
using pCustomFunctionCallback = void (*)(void* ClientData, const std::string& FunctionName,
                                         uint16_t ParamCount,
                                         const TFieldDefinition* const* ParamDefinitions,
                                         const void* ParamValues, uint8_t ResultType,
                                         uint8_t ResultSubType, TCustomFunctionSite& Site,
                                         int32_t& ResultSize, void*& Result);
// Definitions has HighIndex + 1 slots (1,024); the hook stores a new TFunctionDefinition per
// slot from the first on and the count in FunctionCount.
using pGetCustomFunctionsCallback = void (*)(void* ClientData, uint16_t& FunctionCount,
                                             TFunctionDefinition** Definitions, int32_t HighIndex);
using pTriggerCallback = void (*)(void* ClientData, uint8_t TriggerType, TDataSession* Session,
                                  TDataDirectory* Directory, TDataCursor* Cursor,
                                  int32_t RecordNumber, void* RecordBuffer, void* OldRecordBuffer);
using pErrorCallback = void (*)(void* ClientData, uint8_t ErrorType, TDataSession* Session,
                                TDataDirectory* Directory, TDataCursor* Cursor,
                                int32_t RecordNumber, void* RecordBuffer, const std::exception& E,
                                uint8_t& Response);
// What a transaction trigger reports.
enum TTransactionTriggerType : uint8_t { ttStartTransaction = 0, ttCommit = 1, ttRollback = 2 };
using pTransactionTriggerCallback = void (*)(void* ClientData, uint8_t TriggerType,
                                             TDataSession* Session, TDataDirectory* Directory,
                                             const std::vector<std::string>* Tables);
using pSQLTriggerCallback = void (*)(void* ClientData, TDataSession* Session,
                                     TDataDirectory* Directory, uint8_t StatementType,
                                     const std::string& SQL, double ExecutionTime,
                                     int32_t RowsAffected);

// Session hooks. The password hook asks the user for a table password; it answers True when
// one was supplied (through TDataSession::AddPassword) and the engine should search again.
// The progress hook of stored procedures can be installed but no local operation calls it.
using pPasswordCallback = bool (*)(void* ClientData);
using pProcedureProgressCallback = void (*)(void* ClientData, uint8_t PercentDone, bool& Abort);

// An object the dataset layer attaches to a session or a directory to run its callbacks in;
// the engine object it is attached to owns it and frees it through this base.
class TCallbackObject {
 public:
  virtual ~TCallbackObject() = default;
};

// A hook: the client object and its procedure, both empty until set.
template <typename Procedure>
struct THook {
  void* ClientData = nullptr;
  Procedure Callback = nullptr;

  explicit operator bool() const { return Callback != nullptr; }
  void Set(void* Client, Procedure Proc) {
    ClientData = Client;
    Callback = Proc;
  }
};

}  // namespace zeltim
