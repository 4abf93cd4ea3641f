// The progress, log and data-loss callbacks of a cursor: installed by its caller after the
// cursor opens, called by long operations, and cleared when the cursor closes.
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

void TDataCursor::SetSteppedProgressCallback(void* ClientData, pSteppedProgressCallback Callback) {
  FSteppedProgressClientData = ClientData;
  FSteppedProgressCallback = Callback;
}

void TDataCursor::SetLogCallback(void* ClientData, pLogCallback Callback) {
  FLogClientData = ClientData;
  FLogCallback = Callback;
}

void TDataCursor::SetProgressCallback(void* ClientData, pProgressCallback Callback) {
  FProgressClientData = ClientData;
  FProgressCallback = Callback;
}

void TDataCursor::SetDataLostCallback(void* ClientData, pDataLostCallback Callback) {
  FDataLostClientData = ClientData;
  FDataLostCallback = Callback;
}

void TDataCursor::DoSteppedProgress(const std::string& Step, uint16_t PercentDone) {
  if (FSteppedProgressCallback != nullptr) {
    FSteppedProgressCallback(FSteppedProgressClientData, Step, PercentDone);
  }
}

void TDataCursor::DoProgress(uint16_t PercentDone) {
  if (FProgressCallback != nullptr) FProgressCallback(FProgressClientData, PercentDone);
}

void TDataCursor::DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue,
                             bool& StopAsking) {
  if (FDataLostCallback != nullptr) {
    FDataLostCallback(FDataLostClientData, Cause, ContextInfo, Continue, StopAsking);
  }
}

void TDataCursor::CheckCallbacks(void* NewClientData) {
  // Only the installed pairs change: a pair without a procedure stays empty. Filter-function
  // filters take the new client data here too once the cursor has filters.
  if (FSteppedProgressCallback != nullptr) FSteppedProgressClientData = NewClientData;
  if (FLogCallback != nullptr) FLogClientData = NewClientData;
  if (FProgressCallback != nullptr) FProgressClientData = NewClientData;
  if (FDataLostCallback != nullptr) FDataLostClientData = NewClientData;
}

}  // namespace zeltim
