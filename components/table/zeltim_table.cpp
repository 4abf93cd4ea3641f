/*
 * Sets up the table component, takes it down and guards its opening settings. The constructor
 * wires the master link and both definition collections to the component's own methods. Name,
 * exclusive use and read-only can change only while the table is closed, and a new name reaches
 * the definitions as a property change that marks them out of date.
 */
#include "components/table/zeltim_table.h"

#include "components/engine/engine_instance.h"
#include "engine/storage/text/path_routines.h"
#include "platform/db/components/exception_hook.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

TZELTIMTable::TZELTIMTable(TComponent* AOwner)
    : TZELTIMDBDataSet(AOwner),
      FFieldDefs(new TZELTIMFieldDefs(this)),
      FIndexDefs(new TZELTIMIndexDefs(this)),
      FMasterLink(new TMasterDataLink(this)) {
  FMasterLink->OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
  FIndexDefs->SetUpdateStep([this] { RefreshIndexDefs(); });
  // A change that is not the engine filling or clearing the definitions is the program's.
  auto changed = [this](TDefCollection*) {
    // Without the two flags, merely reading the definitions from the engine would set FStoreDefs.
    if (!FAddingTableDef && !FClearingTableDef) FStoreDefs = true;
  };
  FFieldDefs->OnUpdate = changed;
  FIndexDefs->OnUpdate = changed;
}

TZELTIMTable::~TZELTIMTable() {
  Destroying();
  try {
    Close();
  } catch (...) {
    // An exception leaving a destructor would end the program, so it is reported here.
    HandleException(this);
  }
}

void TZELTIMTable::SetTableName(const std::string& Value) {
  // While loading, the name is stored as given, without conversion, splitting or event.
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  // The name is one the engine can hold: what its code page lacks reads back as "?".
  const std::string name = AnsiToUtf8(ForwardToBackslashes(Utf8ToAnsi(Value)));
  if (name == FTableName) return;
  CheckInactive();
  if (HasPathPart(name)) {
    // "C:/data/orders" is cut after the last "/": the database becomes "C:/data/" and the table
    // "orders".
    const size_t cut = name.find_last_of("/:");
    SetDatabaseName(name.substr(0, cut + 1));
    FTableName = name.substr(cut + 1);
  } else {
    FTableName = name;
  }
  DataEvent(TDataEvent::dePropertyChange, 0);
}

void TZELTIMTable::SetExclusive(bool Value) {
  if (Value == FExclusive) return;
  CheckInactive();
  FExclusive = Value;
}

void TZELTIMTable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

bool TZELTIMTable::CanModify() { return TZELTIMDBDataSet::CanModify() && !FReadOnly; }

std::string TZELTIMTable::EngineVersion() const { return ZELTIM_ENGINE_VERSION; }

void TZELTIMTable::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == TDataEvent::dePropertyChange) {
    FFieldDefs->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
  }
  TZELTIMDBDataSet::DataEvent(Event, Info);
}

}  // namespace zeltim
