// The table's delimited import and export and table streams, on the own cursor or, while
// the table is closed, on a cursor of its own opened shared; and its master link kept aside
// with the filters while it works on cached updates.
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

using namespace zplat;

void TZELTIMTable::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                               const TStringList* FieldsToImport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  WithSharedCursor(DBFLAG_TABLE_OPERATION, [&](TDataCursor& Cursor) {
    ImportFromCursor(Cursor, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat,
                     TimeFormat, DecSeparator);
  });
}

void TZELTIMTable::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                               const TStringList* FieldsToExport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  WithSharedCursor(DBFLAG_TABLE_OPERATION, [&](TDataCursor& Cursor) {
    ExportFromCursor(Cursor, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat,
                     TimeFormat, DecSeparator);
  });
}

void TZELTIMTable::LoadFromStream(TStream& SourceStream) {
  WithSharedCursor(DBFLAG_TABLE_OPERATION,
                   [&](TDataCursor& Cursor) { LoadCursorFromStream(Cursor, SourceStream); });
}

void TZELTIMTable::SaveToStream(TStream& DestStream) {
  WithSharedCursor(DBFLAG_TABLE_OPERATION,
                   [&](TDataCursor& Cursor) { SaveCursorToStream(Cursor, DestStream); });
}

void TZELTIMTable::SuspendFilters() {
  TZELTIMDBDataSet::SuspendFilters();
  FSaveMasterSource = FMasterLink->DataSource();
  FSaveMasterFields = FMasterLink->FieldNames();
  FMasterLink->SetFieldNames(std::string());
  FMasterLink->SetDataSource(nullptr);
}

void TZELTIMTable::ResumeFilters() {
  TZELTIMDBDataSet::ResumeFilters();
  TDataSource* source = FSaveMasterSource;
  const std::string fields = FSaveMasterFields;
  FSaveMasterSource = nullptr;
  FSaveMasterFields.clear();
  FMasterLink->SetDataSource(source);
  FMasterLink->SetFieldNames(fields);
}

}  // namespace zeltim
