// The procedures the engine instance registers with the engine object: each turns the engine's
// arguments into component-level ones, calls the instance's event (the instance is the client
// data) and hands the answer back in the engine's form. Used only by the instance.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zeltim {

class TDataSession;
class TDataDirectory;
class TDataCursor;
struct TFieldDefinition;
struct TCustomFunctionSite;

class TZELTIMEngineInstance;

namespace bridges {

// The instance that registered a procedure: its client data.
inline TZELTIMEngineInstance* Sender(void* ClientData) {
  return static_cast<TZELTIMEngineInstance*>(ClientData);
}

void CryptoInit(void* ClientData, const void* Key, int32_t KeyLen, void*& OutData,
                int32_t& OutDataBytes);
void EncryptBlock(void* ClientData, void* Data, void* BlockBuffer);
void DecryptBlock(void* ClientData, void* Data, void* BlockBuffer);
void CryptoReset(void* ClientData, void* Data);
void Compress(void* ClientData, const void* InBuffer, int32_t InBytes, uint8_t Level,
              void*& OutBuffer, int32_t& OutBytes);
void Decompress(void* ClientData, const void* InBuffer, int32_t InBytes, void*& OutBuffer,
                int32_t& OutBytes);
void TextIndexFilter(void* ClientData, const std::string& TableName, const std::string& FieldName,
                     std::string& TextToIndex);
void TextIndexTokenFilter(void* ClientData, const std::string& TableName,
                          const std::string& FieldName, const std::string& TextIndexToken,
                          bool& Include);
void CustomFunction(void* ClientData, const std::string& FunctionName, uint16_t ParamCount,
                    const TFieldDefinition* const* ParamDefinitions, const void* ParamValues,
                    uint8_t ResultType, uint8_t ResultSubType, TCustomFunctionSite& Site,
                    int32_t& ResultSize, void*& Result);

void Trigger(void* ClientData, uint8_t TriggerType, TDataSession* Session,
             TDataDirectory* Directory, TDataCursor* Cursor, int32_t RecordNumber,
             void* RecordBuffer, void* OldRecordBuffer);
void Error(void* ClientData, uint8_t ErrorType, TDataSession* Session, TDataDirectory* Directory,
           TDataCursor* Cursor, int32_t RecordNumber, void* RecordBuffer, const std::exception& E,
           uint8_t& Response);
void TransactionTrigger(void* ClientData, uint8_t TriggerType, TDataSession* Session,
                        TDataDirectory* Directory, const std::vector<std::string>* Tables);
void SQLTrigger(void* ClientData, TDataSession* Session, TDataDirectory* Directory,
                uint8_t StatementType, const std::string& SQL, double ExecutionTime,
                int32_t RowsAffected);

}  // namespace bridges
}  // namespace zeltim
