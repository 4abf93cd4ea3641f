// Opening and closing a cursor: taking the shared table from the directory, the cursor's
// own copies of the field definitions, its record and page objects and its first position;
// and giving all of it back, whatever fails on the way.
#include <exception>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Runs Step and keeps its exception when it is the first of a series, so that the later
// steps of a close still run and the first failure is reported once they are done.
template <typename TStep>
void RunCloseStep(std::exception_ptr& FirstFailure, TStep&& Step) {
  try {
    Step();
  } catch (...) {
    if (!FirstFailure) FirstFailure = std::current_exception();
  }
}

}  // namespace

void TDataCursor::SetDataTable(TDataTable* Value) {
  if (FIsOpen) RaiseCursorError(ZELTIM_TABLEOPEN);
  FDataTable = Value;
}

void TDataCursor::OpenCursor(bool InitializeOnly) {
  if (FIsOpen) return;
  FFieldDefinitions.clear();
  FFieldCount = 0;
  // No slot is numbered so, so the selection below always loads the key definition.
  FIndexPos = NO_INDEX_POS;
  if (!InitializeOnly) {
    FDataTable = FDataDirectory->OpenDataTable(FTableName, FErrorTableName, FExclusive, FTemporary,
                                               FResultSet, FSourceTable, FSystemOpen,
                                               !FRepairing && !FAlteringStructure);
  } else if (FDataTable == nullptr) {
    RaiseCursorError(ZELTIM_OSENOENT);
  }
  FIsOpen = true;
  try {
    InitializeOpenCursor();
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The cursor is closed all the same; the failure of the open is the one to report.
    }
    throw;
  }
}

void TDataCursor::InitializeOpenCursor() {
  if (FDataTable->ReadOnly()) FReadOnly = true;
  FMarkedReadOnly = FDataTable->MarkedReadOnly();
  if (FMarkedReadOnly) FReadOnly = true;

  FLocaleID = FDataTable->LocaleID();
  FCharMap = &GetDataEngine()->GetLocaleCharMap(FLocaleID);
  FFieldCount = FDataTable->FieldCount();
  FRecordSize = FDataTable->RecordSize();
  SynchLastUpdateStamps();
  SetupFieldDefinitions();

  FCurrentRecord = FDataTable->CreateRecord();
  FLastRecord = FDataTable->CreateRecord();
  FScratchRecord = FDataTable->CreateRecord();
  FHashRecord = FDataTable->CreateRecord();
  FOwnedCurrentPage = FDataTable->CreatePage(FIndexPos);
  FCurrentPage = FOwnedCurrentPage.get();

  FCurKeyCounter = 1;
  FSequenceNumber = 1;
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = TotalRecordCount();
  FBeginBuffer.fill(0);
  FEndBuffer.fill(0);
  FRangeInEffect = false;
  FFiltersInEffect = false;
  FFilterRecordCount = 0;
  FFilterKeyPos = 0;
  FBOF = false;
  FEOF = false;
  FDeliverCurrentNext = false;

  if (FDataTable->MissingIndex() && IndexFileIsFresh()) {
    ResetIndexDefinitions();
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = TotalRecordCount();
  }
  // Repair positions the cursor itself.
  if (FRepairing) return;

  SelectIndexPos(FSourceTable ? PHYSICAL_INDEX_POS : PRIMARY_INDEX_POS);
  RefreshRangeAndFilters();
  SetToBegin();
}

void TDataCursor::CloseCursor(bool FreeIfTemporary) {
  if (!FIsOpen) return;
  std::exception_ptr failure;

  // The cached-updates copy lives in a session of its own and goes before anything else.
  RunCloseStep(failure, [&] { CloseCachedUpdates(); });
  // Filters, the range and the open BLOBs go first: they refer to the records and the table.
  RunCloseStep(failure, [&] { FBlobBuffers.FreeObjects(); });
  RunCloseStep(failure, [&] { FreeAllFilters(); });
  // Full-text parameters assigned through this cursor are written while it holds the table.
  RunCloseStep(failure, [&] { WriteTextIndexParams(); });
  FTextParamsDirty = false;
  FTextParamsRead = false;
  FTextStopWords.Clear();
  ReleaseOpenState();
  FCallbackRecordObject.reset();
  FCacheCallbackRecordObject.reset();

  // The table is handed back exactly once and forgotten, also when the directory fails to
  // close it (its last use writes an exclusive table's buffers).
  TDataTable* table = FDataTable;
  FDataTable = nullptr;
  if (table != nullptr) {
    RunCloseStep(failure, [&] {
      FDataDirectory->CloseDataTable(table, FreeIfTemporary, FResultSet, FSourceTable, FSystemOpen);
    });
  }

  FLocaleID = 0;
  FCharMap = nullptr;
  FFieldDefinitions.clear();
  FFieldCount = 0;
  FRecordSize = 0;
  FHasValidityChecks = false;
  FHasDefaultValues = false;
  FHasExpressionFields = false;
  FHasAutoIncFields = false;
  ClearCallbacks();
  FIsOpen = false;
  if (failure) std::rethrow_exception(failure);
}

void TDataCursor::ReleaseOpenState() noexcept {
  FFiltersInEffect = false;
  FFilterKeys.clear();
  FFilterKeyPos = 0;
  FRangeInEffect = false;
  FBeginBuffer.fill(0);
  FEndBuffer.fill(0);

  FCurrentRecord.reset();
  FLastRecord.reset();
  FScratchRecord.reset();
  FHashRecord.reset();
  FCurrentPage = nullptr;
  FOwnedCurrentPage.reset();
  FSlotTree.reset();
  FSlotTreePath.reset();
  FSlotTreePage.reset();
  FSequenceNumber = 0;
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  FCurKeyCounter = 0;
  FFilterRecordCount = 0;
  FBOF = false;
  FEOF = false;
}

void TDataCursor::ClearCallbacks() noexcept {
  FSteppedProgressCallback = nullptr;
  FSteppedProgressClientData = nullptr;
  FLogCallback = nullptr;
  FLogClientData = nullptr;
  FProgressCallback = nullptr;
  FProgressClientData = nullptr;
  FDataLostCallback = nullptr;
  FDataLostClientData = nullptr;
}

}  // namespace zeltim
