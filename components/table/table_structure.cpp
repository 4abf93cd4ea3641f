// Creating and restructuring the table from the component's field and index definitions:
// the definitions numbered, the primary index put first, the engine's descriptors built
// (32 index slots, the full-text index in the last) and handed to a new exclusive cursor.
#include <algorithm>
#include <vector>

#include "components/definitions/field_descriptor.h"
#include "components/definitions/index_descriptor.h"
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/char_classes.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

bool IsPrimary(const TZELTIMIndexDef* Def) { return Def->Options() & ixPrimary; }

// Converted to the ANSI code page first, because the engine's character sets hold single-byte
// characters.
TCharSet CharSetOf(const std::string& Text) { return TextToCharSet(Utf8ToAnsi(Text)); }

}  // namespace

// The false at the end stands for SuppressBackups, which the creating path does not use.
void TZELTIMTable::CreateTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                               uint16_t NewUserMinorVersion, bool NewEncrypted,
                               const std::string& NewPassword, const std::string& NewDescription,
                               int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                               int32_t NewLastAutoIncValue, const std::string& NewTextIndexFields,
                               const TStringList* NewTextIndexStopWords,
                               const std::string& NewTextIndexSpaceChars,
                               const std::string& NewTextIndexIncludeChars) {
  WriteTableStructure(false, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                      NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                      NewLastAutoIncValue, NewTextIndexFields, NewTextIndexStopWords,
                      NewTextIndexSpaceChars, NewTextIndexIncludeChars, false);
}

// Fields are matched by FieldNo and not by name, so a definition that keeps its number but has a
// new name is a renamed field with its data kept.
void TZELTIMTable::AlterTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                              uint16_t NewUserMinorVersion, bool NewEncrypted,
                              const std::string& NewPassword, const std::string& NewDescription,
                              int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                              int32_t NewLastAutoIncValue, const std::string& NewTextIndexFields,
                              const TStringList* NewTextIndexStopWords,
                              const std::string& NewTextIndexSpaceChars,
                              const std::string& NewTextIndexIncludeChars, bool SuppressBackups) {
  WriteTableStructure(true, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                      NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                      NewLastAutoIncValue, NewTextIndexFields, NewTextIndexStopWords,
                      NewTextIndexSpaceChars, NewTextIndexIncludeChars, SuppressBackups);
  // The engine numbers the fields by their new positions: the copies follow it again when
  // next brought up to date.
  FFieldDefs->SetUpdated(false);
  // Reached only after a successful restructuring; when it raises, both collections stay marked as
  // they were.
  FIndexDefs->SetUpdated(false);
}

// Definitions already present are left untouched, even a single one. Otherwise the persistent data
// fields are taken first, and the framework's definitions only if those yield nothing.
void TZELTIMTable::FillFieldDefs() {
  if (FFieldDefs->Count() > 0) return;
  for (TField* field : Fields().List()) {
    // Calculated, lookup and other fields that are not stored have no place in the table's
    // structure.
    if (field->FieldKind() != TFieldKind::fkData) continue;
    // A negative field number becomes 0, which WriteTableStructure treats as a new field when
    // altering.
    FFieldDefs->Add(std::max(field->FieldNo(), 0), field->FieldName(), field->DataType(),
                    field->Size(), field->Required());
  }
  // Still empty also when persistent fields exist but none of them is a data field.
  if (FFieldDefs->Count() > 0) return;
  TFieldDefs& framework = TZELTIMDBDataSet::FieldDefs();
  for (int i = 0; i < framework.Count(); ++i) {
    const TFieldDef* def = framework.Items(i);
    FFieldDefs->Add(def->FieldNo(), def->Name(), def->DataType(), def->Size(), def->Required());
  }
}

// Checks the counts, numbers the fields, orders the indexes, builds the descriptors and only then
// calls the engine. The numbering and ordering change FFieldDefs and FIndexDefs themselves, so
// their effect is visible to the program afterwards.
void TZELTIMTable::WriteTableStructure(
    bool Alter, int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
    bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
    int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncValue,
    const std::string& NewTextIndexFields, const TStringList* NewTextIndexStopWords,
    const std::string& NewTextIndexSpaceChars, const std::string& NewTextIndexIncludeChars,
    bool SuppressBackups) {
  CheckInactive();
  FillFieldDefs();
  TTableUseFlag flag(*this, DBFLAG_TABLE_OPERATION);
  // Exclusive and not opened: a table being created has no files to open yet. The flag above must
  // already be held for this call.
  TTableCursorScope cursor(*this, OpenMaintenanceCursor(true, false));
  // OpenMaintenanceCursor passes on the component's FReadOnly, which must not stop the structure
  // from being written.
  cursor->SetReadOnly(false);

  // Refused before any descriptor is built.
  const int fieldCount = FFieldDefs->Count();
  const int indexCount = FIndexDefs->Count();
  bool hasPrimary = false;
  for (int i = 0; i < indexCount; ++i) hasPrimary = hasPrimary || IsPrimary(FIndexDefs->Items(i));
  // Only one primary index is taken off here, and a second one is refused further down. Five
  // definitions with one primary give 4 secondary indexes.
  const int secondaryCount = hasPrimary ? indexCount - 1 : indexCount;
  const TErrorContext context{.DatabaseName = cursor->ProperDataDirectoryName(),
                              .TableName = Utf8ToAnsi(FTableName)};
  // These limits also bound the counts before they are narrowed to uint16_t and uint8_t for the
  // engine and before the index slots are filled.
  if (fieldCount > MAX_FIELD_COUNT) GetDataEngine()->RaiseError(ZELTIM_FLDLIMIT, context);
  if (secondaryCount > MAX_SECONDARY_INDEXES)
    GetDataEngine()->RaiseError(ZELTIM_INDEXLIMIT, context);

  // Field numbers. Altering, a number names the old field whose data moves there; a new
  // field is numbered above every field of the table too, so that it never takes over the
  // data of a field dropped from the end.
  // The numbers given to new fields are taken back when the restructuring fails, so that
  // a second attempt does not take them for fields of the table.
  std::vector<TZELTIMFieldDef*> numbered;
  // Works through its destructor, so every exception from here on sets the new numbers back to 0.
  // Declared after the list it refers to, it is destroyed while that list still exists.
  struct TNumbersBack {
    std::vector<TZELTIMFieldDef*>& Defs;
    bool Done = false;
    ~TNumbersBack() {
      if (!Done)
        for (TZELTIMFieldDef* def : Defs) def->SetFieldNo(0);
    }
  } numbersBack{numbered};
  if (Alter) {
    TDataHeader header;
    std::string password;
    cursor->GetDataHeader(header, password);
    // Both the table's field count and the numbers in the definitions count. With 5 fields in the
    // table and definitions numbered 1, 2, 3, 0, 0, the new ones become 6 and 7; 4 and 5 would
    // name the dropped fields and take their data.
    int highest = header.FieldCount;
    for (int i = 0; i < fieldCount; ++i)
      highest = std::max(highest, FFieldDefs->Items(i)->FieldNo());
    for (int i = 0; i < fieldCount; ++i) {
      TZELTIMFieldDef* def = FFieldDefs->Items(i);
      if (def->FieldNo() > 0) continue;
      def->SetFieldNo(++highest);
      numbered.push_back(def);
    }
  } else {
    // A new table has no old fields to refer to, so numbers left in the definitions are
    // overwritten by position, from 1.
    for (int i = 0; i < fieldCount; ++i) FFieldDefs->Items(i)->SetFieldNo(i + 1);
  }

  // The primary index goes first.
  for (int i = 1; i < indexCount; ++i) {
    // Moving a definition to the front shifts only those before it, so the loop still meets each
    // later one. With two primaries at positions 1 and 2, the first is moved to 0 and the second
    // then finds it there and raises.
    if (!IsPrimary(FIndexDefs->Items(i))) continue;
    if (IsPrimary(FIndexDefs->Items(0))) DatabaseError("Only one primary index allowed per table");
    FIndexDefs->Items(i)->SetIndex(0);
  }

  std::vector<TFieldDefinition> fields(static_cast<size_t>(fieldCount));
  for (int i = 0; i < fieldCount; ++i)
    DecodeFieldDefinition(BuildEngineFieldDefinition(*FFieldDefs->Items(i)), fields[size_t(i)]);
  // Without a primary index slot 0 stays empty: the engine gives the table its own.
  TDataCursor::TIndexDefinitionArray indexes{};
  // Three definitions fill slots 0 to 2 when the first is primary and slots 1 to 3 when none is.
  // This relies on the primary index having been moved to the front.
  const size_t firstSlot = hasPrimary ? PRIMARY_INDEX_POS : PRIMARY_INDEX_POS + 1;
  for (int i = 0; i < indexCount; ++i) {
    const TZELTIMIndexDef* def = FIndexDefs->Items(i);
    DecodeIndexDefinition(BuildEngineIndexDefinition(
                              *FFieldDefs, def->Name(), def->NoKeyStatistics(), def->Compression(),
                              def->DescFields(), def->Options(), def->Fields()),
                          indexes[firstSlot + size_t(i)]);
  }
  // Built even when NewTextIndexFields is empty. It has its own slot and is not part of
  // secondaryCount.
  DecodeIndexDefinition(
      BuildEngineIndexDefinition(*FFieldDefs, TEXT_INDEX_NAME, false, TIndexCompression::icFull, {},
                                 0, NewTextIndexFields),
      indexes[TEXT_INDEX_POS]);

  std::vector<std::string> stopWords;
  if (NewTextIndexStopWords != nullptr)
    for (const std::string& word : NewTextIndexStopWords->Items())
      stopWords.push_back(Utf8ToAnsi(word));
  // A null pointer and an empty list differ: null keeps the default or present stop words, while
  // an empty list reaches the engine as a list without words.
  const std::vector<std::string>* stopWordList = NewTextIndexStopWords ? &stopWords : nullptr;

  if (Alter) {
    // Each flag tells the engine whether to send that kind of report, so unassigned events cost no
    // calls.
    TCursorReports reports(*cursor, this);
    const bool progress = reports.Progress(bool(OnAlterProgress), &AlterProgressRelay);
    const bool dataLost = reports.DataLost(bool(OnDataLost), &DataLostRelay);
    cursor->AlterTable(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                       Utf8ToAnsi(NewPassword), Utf8ToAnsi(NewDescription), NewIndexPageSize,
                       NewBlobBlockSize, NewLastAutoIncValue, stopWordList,
                       CharSetOf(NewTextIndexSpaceChars), CharSetOf(NewTextIndexIncludeChars),
                       SuppressBackups, progress, dataLost, uint16_t(fieldCount), fields,
                       uint8_t(secondaryCount), indexes);
  } else {
    cursor->CreateTable(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                        Utf8ToAnsi(NewPassword), Utf8ToAnsi(NewDescription), NewIndexPageSize,
                        NewBlobBlockSize, NewLastAutoIncValue, stopWordList,
                        CharSetOf(NewTextIndexSpaceChars), CharSetOf(NewTextIndexIncludeChars),
                        false, fields, uint8_t(secondaryCount), indexes, false);
  }
  // Set before the cursor is closed: the engine has finished the structure by now, and a failing
  // close must not take the numbers back.
  numbersBack.Done = true;
  cursor.Close();
  flag.Release();
}

}  // namespace zeltim
