// The engine's reports of the table component's long operations passed on to its events:
// texts widened to UTF-8, the data-loss answers handed back to the engine as the event left
// them. The engine sends each kind only while the matching event is assigned.
#include "components/table/zeltim_table.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// The cast checks nothing: ClientData has to be the TZELTIMTable pointer the operation registered,
// as the maintenance and structure methods do by handing "this" to TCursorReports.
TZELTIMTable* TableOf(void* ClientData) { return static_cast<TZELTIMTable*>(ClientData); }

// The three overloads are told apart by the event's type, so a relay only names its event. A
// report that finds the event unassigned is dropped.
void Relay(TZELTIMTable* Table, const TDataSetProgressEvent& Event, uint16_t PercentDone) {
  if (Event) Event(Table, PercentDone);
}

// Step arrives in the ANSI code page of the engine and is converted only when there is an event to
// receive it.
void Relay(TZELTIMTable* Table, const TDataSetSteppedProgressEvent& Event, const std::string& Step,
           uint16_t PercentDone) {
  if (Event) Event(Table, AnsiToUtf8(Step), PercentDone);
}

void Relay(TZELTIMTable* Table, const TDataSetLogEvent& Event, const std::string& LogMessage) {
  if (Event) Event(Table, AnsiToUtf8(LogMessage));
}

}  // namespace

// The relays take the table through ClientData because the engine calls them as plain functions.
// The event is looked up at each report, so a handler exchanged during the operation receives the
// next one.
void TZELTIMTable::IndexProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnIndexProgress, PercentDone);
}

void TZELTIMTable::CopyProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnCopyProgress, PercentDone);
}

void TZELTIMTable::OptimizeProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnOptimizeProgress, PercentDone);
}

void TZELTIMTable::AlterProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnAlterProgress, PercentDone);
}

// Verify, repair and upgrade name the step they are in; the percentage comes with that step's
// name.
void TZELTIMTable::VerifyProgressRelay(void* ClientData, const std::string& Step,
                                       uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnVerifyProgress, Step, PercentDone);
}

void TZELTIMTable::RepairProgressRelay(void* ClientData, const std::string& Step,
                                       uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnRepairProgress, Step, PercentDone);
}

void TZELTIMTable::UpgradeProgressRelay(void* ClientData, const std::string& Step,
                                        uint16_t PercentDone) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnUpgradeProgress, Step, PercentDone);
}

// Log relays are registered apart from the progress relays, so an operation can send either kind
// without the other.
void TZELTIMTable::VerifyLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnVerifyLog, LogMessage);
}

void TZELTIMTable::RepairLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnRepairLog, LogMessage);
}

void TZELTIMTable::UpgradeLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(TableOf(ClientData), TableOf(ClientData)->OnUpgradeLog, LogMessage);
}

// Continue and StopAsking are the engine's own variables, passed on by reference. Without a
// handler they keep the values the engine set before the call.
void TZELTIMTable::DataLostRelay(void* ClientData, uint8_t Cause, const std::string& ContextInfo,
                                 bool& Continue, bool& StopAsking) {
  TZELTIMTable* table = TableOf(ClientData);
  if (table->OnDataLost)
    table->OnDataLost(table, TDataLossCause(Cause), AnsiToUtf8(ContextInfo), Continue, StopAsking);
}

}  // namespace zeltim
