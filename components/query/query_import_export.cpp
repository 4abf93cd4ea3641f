// The query's delimited import and export and table streams: the dataset's helpers on the
// open result's cursor (a live result reaches its source table through it).
#include "components/query/zeltim_query.h"

namespace zeltim {

using namespace zplat;

void TZELTIMQuery::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                               const TStringList* FieldsToImport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  CheckActive();
  ImportFromCursor(*FHandle, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat,
                   TimeFormat, DecSeparator);
}

void TZELTIMQuery::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                               const TStringList* FieldsToExport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  CheckActive();
  ExportFromCursor(*FHandle, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat,
                   TimeFormat, DecSeparator);
}

void TZELTIMQuery::LoadFromStream(TStream& SourceStream) {
  CheckActive();
  LoadCursorFromStream(*FHandle, SourceStream);
}

void TZELTIMQuery::SaveToStream(TStream& DestStream) {
  CheckActive();
  SaveCursorToStream(*FHandle, DestStream);
}

}  // namespace zeltim
