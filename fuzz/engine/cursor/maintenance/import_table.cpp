// Feeds hostile text as a delimited file to the import of a table holding a
// field of every type. The import must append whole records or raise the import
// error (or 9985 for a header naming no field) with the records before the
// failing line kept; what it imported must export and import again to the same
// number of records, less the records of a one-field list that export as empty
// lines (a NULL or a BLOB value), which an import passes over. Input: a settings
// byte (delimiter, headers, a field list or none, the decimal separator), then
// the file's text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

const char DELIMITERS[] = {',', ';', '\t', '|'};

TDataCursor &ImportCursor() {
  static TDataCursor *cursor = [] {
    TDataSession *session = nullptr;
    GetDataEngine()->StartDataSession(session);
    TDataDirectory *directory =
        session->OpenDataDirectory("Memory", "", false, false, true);
    auto *made = new TDataCursor(directory);
    made->SetTableName("every_type");
    made->SetExclusive(true);
    std::vector<TFieldDefinition> fields;
    const auto add = [&](const char *Name, uint8_t Type, uint8_t SubType,
                         uint16_t Length) {
      TFieldDefinition &field = fields.emplace_back();
      field.FieldName = Name;
      field.DataType = Type;
      field.SubType = SubType;
      field.Length = Length;
      field.FieldNum = static_cast<uint16_t>(fields.size());
    };
    add("Text", dtString, 0, 30);
    add("Fixed", dtString, stFixedChar, 8);
    add("Day", dtDate, 0, 0);
    add("Memo", dtBlob, stMemo, 0);
    add("Flag", dtBoolean, 0, 0);
    add("Small", dtSmallInt, 0, 0);
    add("Whole", dtInteger, 0, 0);
    add("Real", dtFloat, 0, 0);
    add("Money", dtFloat, stCurrency, 0);
    add("Fixed2", dtBCD, 0, 0);
    fields.back().Decimals = 2;
    add("Raw", dtBytes, 0, 6);
    add("At", dtTime, 0, 0);
    add("Stamp", dtTimestamp, 0, 0);
    add("Count", dtWord, 0, 0);
    add("Varied", dtVarBytes, 0, 10);
    add("Large", dtLargeInt, 0, 0);
    TDataCursor::TIndexDefinitionArray indexes{};
    made->CreateTable(0, 1, 0, false, "", "fuzz", 4096, 512, 0, nullptr, {}, {},
                      true, fields, 0, indexes, true);
    return made;
  }();
  return *cursor;
}

// The records of an exported file whose line is empty: with one field a record
// exports as nothing but its line end when its value is NULL or a BLOB. Quoted
// values may hold line ends of their own; quotes inside them come doubled.
int32_t EmptyExportedRecords(const std::string &Path, bool Headers,
                             size_t Fields) {
  if (Fields != 1)
    return 0;
  std::ifstream in(Path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  size_t at = 0;
  if (Headers) {
    const size_t end = text.find("\r\n");
    at = end == std::string::npos ? text.size() : end + 2;
  }
  int32_t empty = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "\r\n") == 0) {
      ++empty;
      at += 2;
      continue;
    }
    bool quoted = false;
    while (at < text.size() && (quoted || text.compare(at, 2, "\r\n") != 0)) {
      if (text[at] == '"')
        quoted = !quoted;
      ++at;
    }
    at += 2;
  }
  return empty;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  zeltim::fuzz::PrepareEngine();
  const uint8_t settings = Data[0];
  const char delimiter = DELIMITERS[settings & 3];
  const bool headers = (settings & 4) != 0;
  const bool listed = (settings & 8) != 0;
  const char decimal = (settings & 16) != 0 ? ',' : '.';
  const std::string path = zeltim::fuzz::ScratchFolder() + "import.txt";
  const std::string again = zeltim::fuzz::ScratchFolder() + "export.txt";
  zeltim::fuzz::WriteWholeFile(path, Data + 1, Size - 1);

  TDataCursor &cursor = ImportCursor();
  cursor.EmptyTable();
  TDataCursor::TDelimitedFieldList list;
  if (listed) {
    for (uint16_t i = 1; i <= cursor.FieldCount(); ++i)
      list.push_back(*cursor.GetFieldDefinition(i));
  }
  int32_t appended = 0;
  const uint16_t code = ExpectEngineErrors(
      "ImportTable", {ZELTIM_IMPORTERROR, ZELTIM_OUTOFRANGE}, [&] {
        appended = cursor.ImportTable(path, delimiter, false, headers, decimal,
                                      "hh:mm:ss", "dd.mm.yyyy", 1023, list);
      });
  Require(code != 0 || cursor.RecordCount() == appended,
          "the count differs from the records");
  if (code != 0 || appended == 0 || list.empty())
    return 0;

  int32_t exported = 0;
  if (ExpectEngineErrors("ExportTable", {ZELTIM_EXPORTERROR}, [&] {
        exported = cursor.ExportTable(again, delimiter, false, headers, decimal,
                                      "hh:mm:ss", "dd.mm.yyyy", 1023, list);
      }) != 0) {
    return 0;
  }
  Require(exported == appended, "export wrote another number of records");
  cursor.EmptyTable();
  TDataCursor::TDelimitedFieldList none;
  TDataCursor::TDelimitedFieldList &reread = headers ? none : list;
  int32_t imported = 0;
  ExpectEngineErrors("ImportTable again", {}, [&] {
    imported = cursor.ImportTable(again, delimiter, false, headers, decimal,
                                  "hh:mm:ss", "dd.mm.yyyy", 1023, reread);
  });
  Require(imported ==
              exported - EmptyExportedRecords(again, headers, list.size()),
          "an exported file imports another number of records");
  return 0;
}
