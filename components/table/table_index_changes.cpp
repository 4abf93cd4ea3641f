// Adding and deleting indexes through the table component: on the open table's own cursor,
// which is then put back on the table's index with buffers laid out for it, or on an
// exclusive maintenance cursor of the closed table.
#include "components/definitions/index_descriptor.h"
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/rtl/text_compare.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

template <typename TBody>
void TZELTIMTable::ChangeIndexes(TBody&& Body) {
  TTableUseFlag flag(*this, DBFLAG_INDEX_DEFS);
  const bool own = Active() && FHandle != nullptr;
  if (own) {
    CheckBrowseMode();
    CursorPosChanged();
  }
  TTableCursorScope cursor(*this, own ? FHandle : OpenMaintenanceCursor(true, true));
  const std::string indexBefore = own ? FHandle->IndexName() : std::string();
  const int32_t bookmarkBefore = own ? FHandle->BookmarkSize() : 0;
  // An index change moves the own cursor to another index (a slot number may now hold
  // another key, of another size): the buffers are laid out again for the table's index
  // before anything reads them, also when the change failed half way. A change refused
  // before it touched the indexes leaves the buffers valid and the table where it was.
  try {
    Body(*cursor, own);
  } catch (...) {
    FIndexDefs->SetUpdated(false);
    if (own && (FHandle->IndexName() != indexBefore || FHandle->BookmarkSize() != bookmarkBefore)) {
      try {
        ReturnToTableIndex();
      } catch (...) {
        // The change's own failure is the one to report.
      }
    }
    throw;
  }
  FIndexDefs->SetUpdated(false);
  if (own) ReturnToTableIndex();
  cursor.Close();
  flag.Release();
}

void TZELTIMTable::AddIndex(const std::string& Name, const std::string& Fields,
                            TIndexOptions Options, const std::string& DescFields,
                            TIndexCompression Compression, bool NoKeyStatistics) {
  // The key fields travel as field numbers.
  FFieldDefs->Update();
  const std::string& descending =
      (Options & ixDescending) && DescFields.empty() ? Fields : DescFields;
  const TIndexDescriptor image = BuildEngineIndexDefinition(
      *FFieldDefs, Name, NoKeyStatistics, Compression, descending, Options, Fields);
  TIndexDefinition definition;
  DecodeIndexDefinition(image, definition);
  ChangeIndexes([&](TDataCursor& Cursor, bool) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.Progress(bool(OnIndexProgress), &IndexProgressRelay);
    const bool dataLost = reports.DataLost(bool(OnDataLost), &DataLostRelay);
    if (Options & ixPrimary) {
      Cursor.AddPrimaryIndex(definition, false, progress, dataLost);
    } else {
      Cursor.AddSecondaryIndex(definition, false, progress, dataLost);
    }
  });
}

void TZELTIMTable::DeleteIndex(const std::string& Name) {
  ChangeIndexes([&](TDataCursor& Cursor, bool Own) {
    Cursor.DeleteIndex(Utf8ToAnsi(Name));
    if (Own && !FFieldsIndex && SameText(Name, FIndexName)) FIndexName.clear();
  });
}

void TZELTIMTable::DeleteAllIndexes() {
  ChangeIndexes([&](TDataCursor& Cursor, bool Own) {
    Cursor.DeleteAllIndexes();
    if (Own) {
      FIndexName.clear();
      FFieldsIndex = false;
    }
  });
}

}  // namespace zeltim
