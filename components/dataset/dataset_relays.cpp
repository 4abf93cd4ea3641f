// The engine's reports of a dataset's long operations passed on to its events:
// texts widened to UTF-8, the data-loss answers handed back to the engine as the event left
// them. The engine sends each kind only while the matching event is assigned.
#include "components/dataset/zeltim_dataset.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// The cast back from void* adjusts nothing, so ClientData must have been made from a
// TZELTIMDataSet pointer. A pointer to another class of the same object could have a different
// address. It is not tested for null.
TZELTIMDataSet* DataSetOf(void* ClientData) { return static_cast<TZELTIMDataSet*>(ClientData); }

// The three Relay overloads are told apart by the event's type and the arguments after it, so a
// relay below picks its form by the event it names. An unassigned event is passed over.
void Relay(TZELTIMDataSet* DataSet, const TDataSetProgressEvent& Event, uint16_t PercentDone) {
  if (Event) Event(DataSet, PercentDone);
}

// The step text is converted only once the event is known to be assigned, and the handler gets the
// UTF-8 copy.
void Relay(TZELTIMDataSet* DataSet, const TDataSetSteppedProgressEvent& Event,
           const std::string& Step, uint16_t PercentDone) {
  if (Event) Event(DataSet, AnsiToUtf8(Step), PercentDone);
}

void Relay(TZELTIMDataSet* DataSet, const TDataSetLogEvent& Event, const std::string& LogMessage) {
  if (Event) Event(DataSet, AnsiToUtf8(LogMessage));
}

}  // namespace

// The relay has no dataset of its own to work on: it finds it through ClientData, both as the
// event's sender and as the holder of the event. The progress relays below work the same way and
// differ only in the event they name.
void TZELTIMDataSet::IndexProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnIndexProgress, PercentDone);
}

void TZELTIMDataSet::CopyProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnCopyProgress, PercentDone);
}

void TZELTIMDataSet::OptimizeProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnOptimizeProgress, PercentDone);
}

void TZELTIMDataSet::AlterProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnAlterProgress, PercentDone);
}

void TZELTIMDataSet::ImportProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnImportProgress, PercentDone);
}

void TZELTIMDataSet::ExportProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnExportProgress, PercentDone);
}

void TZELTIMDataSet::LoadFromStreamProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnLoadFromStreamProgress, PercentDone);
}

void TZELTIMDataSet::SaveToStreamProgressRelay(void* ClientData, uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnSaveToStreamProgress, PercentDone);
}

// Verify, repair and upgrade also name the step they are in, so these three go through the Relay
// overload that widens the text.
void TZELTIMDataSet::VerifyProgressRelay(void* ClientData, const std::string& Step,
                                         uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnVerifyProgress, Step, PercentDone);
}

void TZELTIMDataSet::RepairProgressRelay(void* ClientData, const std::string& Step,
                                         uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnRepairProgress, Step, PercentDone);
}

void TZELTIMDataSet::UpgradeProgressRelay(void* ClientData, const std::string& Step,
                                          uint16_t PercentDone) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnUpgradeProgress, Step, PercentDone);
}

// Log lines carry no percentage; the log event's type leads to the overload that takes the message
// alone.
void TZELTIMDataSet::VerifyLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnVerifyLog, LogMessage);
}

void TZELTIMDataSet::RepairLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnRepairLog, LogMessage);
}

void TZELTIMDataSet::UpgradeLogRelay(void* ClientData, const std::string& LogMessage) {
  Relay(DataSetOf(ClientData), DataSetOf(ClientData)->OnUpgradeLog, LogMessage);
}

// Continue and StopAsking are the engine's own variables, passed by reference straight through to
// the handler. What the handler writes there is what the engine reads afterwards, so neither may
// be replaced by a local copy.
void TZELTIMDataSet::DataLostRelay(void* ClientData, uint8_t Cause, const std::string& ContextInfo,
                                   bool& Continue, bool& StopAsking) {
  TZELTIMDataSet* dataSet = DataSetOf(ClientData);
  // Without a handler both answers keep the values the engine came with. The cause byte is cast as
  // it is, so the values of TDataLossCause have to stay equal to the engine's cause numbers.
  if (dataSet->OnDataLost)
    dataSet->OnDataLost(dataSet, TDataLossCause(Cause), AnsiToUtf8(ContextInfo), Continue,
                        StopAsking);
}

}  // namespace zeltim
