// The index the table component reads in: the stored index name or key field names, the
// switch of the open cursor when they change, and the way back onto the stored index after
// indexes were added or deleted on the own cursor.
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/components/database_error.h"

namespace zeltim {

using namespace zplat;

void TZELTIMTable::SetIndexName(const std::string& Value) { ChangeIndex(Value, false); }

void TZELTIMTable::SetIndexFieldNames(const std::string& Value) {
  ChangeIndex(Value, !Value.empty());
}

void TZELTIMTable::ChangeIndex(const std::string& Name, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Name == FIndexName && FieldsIndex == FFieldsIndex) return;
  const std::string savedName = FIndexName;
  const bool savedFieldsIndex = FFieldsIndex;
  if (Active()) {
    // Resolved under the new setting; a name no index serves leaves the old one in place.
    FIndexName = Name;
    FFieldsIndex = FieldsIndex;
    try {
      SwitchToIndex(ResolveIndexName());
      AttachIndexAndLinks();
    } catch (...) {
      FIndexName = savedName;
      FFieldsIndex = savedFieldsIndex;
      throw;
    }
  }
  FIndexName = Name;
  FFieldsIndex = FieldsIndex;
  if (Active()) Resync(0);
}

void TZELTIMTable::GetIndexNames(TStringList& List) {
  FIndexDefs->Update();
  FIndexDefs->GetItemNames(List);
}

void TZELTIMTable::ReturnToTableIndex() {
  FIndexDefs->Update();
  const bool gone = FFieldsIndex ? FIndexDefs->GetIndexForFields(FIndexName, false) == nullptr
                                 : !FIndexName.empty() && FIndexDefs->IndexOf(FIndexName) < 0;
  if (gone) {
    FIndexName.clear();
    FFieldsIndex = false;
  }
  // The buffers' bookmarks belong to the index the cursor was on before the change: the
  // cursor's place is not taken from them.
  SwitchToIndex(ResolveIndexName(), false);
  AttachIndexAndLinks();
  Resync(0);
}

}  // namespace zeltim
