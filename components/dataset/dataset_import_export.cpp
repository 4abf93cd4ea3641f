// The work behind the table's and the query's delimited import and export and table streams:
// the field lists built from names, the engine's progress passed to the matching event while
// it is assigned, and the dataset brought back in line with its cursor afterwards.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_definition.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// Browse mode before the cursor works; afterwards, in every case, the dataset takes the
// cursor's position as unknown and puts the cursor back on its active record, and after an
// import or a load (ReadBuffers) reads its buffers afresh: records appended before a failure
// stay in the table. A closed dataset has none of it.
class TCursorWorkScope {
 public:
  TCursorWorkScope(TZELTIMDataSet& DataSet, bool ReadBuffers)
      : FDataSet(DataSet), FReadBuffers(ReadBuffers) {
    if (FDataSet.Active()) FDataSet.CheckBrowseMode();
  }
  ~TCursorWorkScope() {
    if (FDone) return;
    try {
      Finish();
    } catch (...) {
      // The operation's own failure is the one to report.
    }
  }
  TCursorWorkScope(const TCursorWorkScope&) = delete;
  TCursorWorkScope& operator=(const TCursorWorkScope&) = delete;

  void Finish() {
    FDone = true;
    if (!FDataSet.Active()) return;
    FDataSet.CursorPosChanged();
    FDataSet.UpdateCursorPos();
    if (FReadBuffers) FDataSet.Resync(0);
  }

 private:
  TZELTIMDataSet& FDataSet;
  bool FReadBuffers;
  bool FDone = false;
};

// The engine's progress reports through Relay for one call, only while Wanted.
class TProgressReports {
 public:
  TProgressReports(TDataCursor& Cursor, void* ClientData, bool Wanted, pProgressCallback Relay)
      : FCursor(Cursor), FWanted(Wanted) {
    if (FWanted) FCursor.SetProgressCallback(ClientData, Relay);
  }
  ~TProgressReports() {
    if (FWanted) FCursor.SetProgressCallback(nullptr, nullptr);
  }
  TProgressReports(const TProgressReports&) = delete;
  TProgressReports& operator=(const TProgressReports&) = delete;

 private:
  TDataCursor& FCursor;
  bool FWanted;
};

// 9492 for a list longer than a table may be, before any name is looked at.
void CheckFieldListLength(TDataCursor& Cursor, const TStringList* Names) {
  if (Names == nullptr || Names->Count() <= MAX_FIELD_COUNT) return;
  RaiseEngineError(ZELTIM_FLDLIMIT, {.DatabaseName = Cursor.ProperDataDirectoryName(),
                                     .TableName = Cursor.ProperTableName()});
}

// Every visible field of the cursor, in field order.
TDataCursor::TDelimitedFieldList AllFields(TDataCursor& Cursor) {
  TDataCursor::TDelimitedFieldList list;
  for (uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos)
    list.emplace_back(*Cursor.GetFieldDefinitionByPos(pos));
  return list;
}

}  // namespace

void TZELTIMDataSet::ImportTable(const std::string&, char, bool, const TStringList*,
                                 const std::string&, const std::string&, char) {
  throw Exception("Abstract Error");
}

void TZELTIMDataSet::ExportTable(const std::string&, char, bool, const TStringList*,
                                 const std::string&, const std::string&, char) {
  throw Exception("Abstract Error");
}

void TZELTIMDataSet::LoadFromStream(TStream&) { throw Exception("Abstract Error"); }

void TZELTIMDataSet::SaveToStream(TStream&) { throw Exception("Abstract Error"); }

void TZELTIMDataSet::ImportFromCursor(TDataCursor& Cursor, const std::string& FileToImport,
                                      char Delimiter, bool ReadHeaders,
                                      const TStringList* FieldsToImport,
                                      const std::string& DateFormat, const std::string& TimeFormat,
                                      char DecSeparator) {
  CheckFieldListLength(Cursor, FieldsToImport);
  TCursorWorkScope work(*this, true);
  // With a header line the file names its columns itself.
  TDataCursor::TDelimitedFieldList fields;
  if (!ReadHeaders) {
    if (FieldsToImport == nullptr) {
      fields = AllFields(Cursor);
    } else {
      // A name the table lacks is a column the import skips.
      for (int i = 0; i < FieldsToImport->Count(); ++i) {
        const std::string name = Utf8ToAnsi((*FieldsToImport)[i]);
        if (Cursor.FieldExists(name)) {
          fields.emplace_back(*Cursor.GetFieldDefinitionByName(name));
        } else {
          fields.emplace_back(std::nullopt);
        }
      }
    }
  }
  {
    TProgressReports reports(Cursor, this, bool(OnImportProgress), &ImportProgressRelay);
    Cursor.ImportTable(Utf8ToAnsi(FileToImport), Delimiter, bool(OnImportProgress), ReadHeaders,
                       DecSeparator, Utf8ToAnsi(TimeFormat), Utf8ToAnsi(DateFormat), 0, fields);
  }
  work.Finish();
}

void TZELTIMDataSet::ExportFromCursor(TDataCursor& Cursor, const std::string& ExportToFile,
                                      char Delimiter, bool WriteHeaders,
                                      const TStringList* FieldsToExport,
                                      const std::string& DateFormat, const std::string& TimeFormat,
                                      char DecSeparator) {
  CheckFieldListLength(Cursor, FieldsToExport);
  TCursorWorkScope work(*this, false);
  TDataCursor::TDelimitedFieldList fields;
  if (FieldsToExport == nullptr) {
    fields = AllFields(Cursor);
  } else {
    // A name the table lacks raises the cursor's field error.
    for (int i = 0; i < FieldsToExport->Count(); ++i)
      fields.emplace_back(*Cursor.GetFieldDefinitionByName(Utf8ToAnsi((*FieldsToExport)[i])));
  }
  {
    TProgressReports reports(Cursor, this, bool(OnExportProgress), &ExportProgressRelay);
    Cursor.ExportTable(Utf8ToAnsi(ExportToFile), Delimiter, bool(OnExportProgress), WriteHeaders,
                       DecSeparator, Utf8ToAnsi(TimeFormat), Utf8ToAnsi(DateFormat), 0, fields);
  }
  work.Finish();
}

void TZELTIMDataSet::LoadCursorFromStream(TDataCursor& Cursor, TStream& SourceStream) {
  TCursorWorkScope work(*this, true);
  const int64_t size = SourceStream.Size();
  // The engine takes the stream as one block of at most 2 GB.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) throw EReadError("Stream read error");
  std::vector<uint8_t> block(static_cast<size_t>(size));
  SourceStream.SetPosition(0);
  SourceStream.ReadBuffer(block.data(), size);
  {
    TProgressReports reports(Cursor, this, bool(OnLoadFromStreamProgress),
                             &LoadFromStreamProgressRelay);
    Cursor.LoadFromStream(block.data(), int32_t(size), 0, bool(OnLoadFromStreamProgress), false);
  }
  work.Finish();
}

void TZELTIMDataSet::SaveCursorToStream(TDataCursor& Cursor, TStream& DestStream) {
  TCursorWorkScope work(*this, false);
  std::vector<uint8_t> block;
  int32_t size = 0;
  {
    TProgressReports reports(Cursor, this, bool(OnSaveToStreamProgress),
                             &SaveToStreamProgressRelay);
    Cursor.SaveToStream(block, size, 0, bool(OnSaveToStreamProgress));
  }
  DestStream.SetSize(0);
  DestStream.SetPosition(0);
  DestStream.WriteBuffer(block.data(), size);
  work.Finish();
}

}  // namespace zeltim
