// What the table component tells of its table: the header values (from the open cursor, or
// read from the closed table's files), the full-text index settings, the record count, size
// and full name of the open table.
#include "components/database/zeltim_database.h"
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/text/path_routines.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

// Works under the table-operation flag, which a maintenance cursor needs to be held. The order at
// the end matters: Read finishes while the cursor is open, then the cursor is closed, then the
// flag released. TResult must therefore hold its value without the cursor, as the numbers, dates
// and strings of the callers do.
template <typename TResult, typename TRead>
TResult TZELTIMTable::ReadHeader(bool RealCursor, TRead&& Read) {
  TTableUseFlag flag(*this, DBFLAG_TABLE_OPERATION);
  // RealCursor matters only while updates are cached: FCachedHandle, the real cursor, is then read
  // instead of FHandle. Encrypted and Password ask for it, the other header values do not.
  TDataCursor* own = RealCursor && FCachingUpdates && FCachedHandle ? FCachedHandle : FHandle;
  // A cursor that is not opened reads the header from the data file on every call.
  TTableCursorScope cursor(*this, own ? own : OpenMaintenanceCursor(false, false));
  TResult result = Read(*cursor);
  cursor.Close();
  flag.Release();
  return result;
}

int32_t TZELTIMTable::IndexPageSize() {
  return ReadHeader<int32_t>(false, [](TDataCursor& C) { return C.IndexPageSize(); });
}

int32_t TZELTIMTable::BlobBlockSize() {
  return ReadHeader<int32_t>(false, [](TDataCursor& C) { return C.BlobBlockSize(); });
}

int32_t TZELTIMTable::LastAutoIncValue() {
  return ReadHeader<int32_t>(false, [](TDataCursor& C) { return C.LastAutoIncID(); });
}

std::string TZELTIMTable::VersionNum() {
  return ReadHeader<std::string>(false, [](TDataCursor& C) { return AnsiToUtf8(C.VersionNum()); });
}

uint16_t TZELTIMTable::UserMajorVersion() {
  return ReadHeader<uint16_t>(false, [](TDataCursor& C) { return C.UserMajorVersion(); });
}

uint16_t TZELTIMTable::UserMinorVersion() {
  return ReadHeader<uint16_t>(false, [](TDataCursor& C) { return C.UserMinorVersion(); });
}

int32_t TZELTIMTable::LocaleID() {
  return ReadHeader<int32_t>(false, [](TDataCursor& C) { return C.LocaleID(); });
}

bool TZELTIMTable::Encrypted() {
  return ReadHeader<bool>(true, [](TDataCursor& C) { return C.Encrypted(); });
}

std::string TZELTIMTable::Password() {
  return ReadHeader<std::string>(true, [](TDataCursor& C) { return AnsiToUtf8(C.Password()); });
}

std::string TZELTIMTable::Description() {
  return ReadHeader<std::string>(false, [](TDataCursor& C) { return AnsiToUtf8(C.Description()); });
}

TDateTime TZELTIMTable::LastUpdated() {
  return ReadHeader<TDateTime>(false, [](TDataCursor& C) { return C.LastUpdated(); });
}

// Turns the field numbers of the full-text index key into names. With KeyFieldCount 2 and
// KeyFields starting 3, 1, where field 3 is "Notes" and field 1 "Title", the result is
// "Notes;Title".
std::string TZELTIMTable::TextIndexFields() {
  std::string fields;
  WithSharedCursor(DBFLAG_TABLE_OPERATION, [&](TDataCursor& Cursor) {
    const TIndexDefinition* text = Cursor.GetIndexDefinition(TEXT_INDEX_POS);
    // Without a full-text index definition the result stays an empty string.
    if (text == nullptr) return;
    for (size_t i = 0; i < text->KeyFields.size() && i < text->KeyFieldCount; ++i) {
      const TFieldDefinition* field = Cursor.GetPhysicalFieldDefinitionByNumber(text->KeyFields[i]);
      // A number that names no field is skipped, and no stray ";" is left behind for it.
      if (field == nullptr) continue;
      if (!fields.empty()) fields += ';';
      fields += AnsiToUtf8(field->FieldName);
    }
  });
  return fields;
}

// The reference is to FTempStopWords, which each call fills anew. A caller that needs the words
// beyond the next call has to copy them.
const TStringList& TZELTIMTable::TextIndexStopWords() {
  WithSharedCursor(DBFLAG_TABLE_OPERATION, [&](TDataCursor& Cursor) {
    const TLocaleStringList& words = Cursor.TextStopWords();
    FTempStopWords.BeginUpdate();
    FTempStopWords.Clear();
    for (int32_t i = 0; i < words.Count(); ++i) FTempStopWords.Add(AnsiToUtf8(words.Strings(i)));
    FTempStopWords.EndUpdate();
  });
  return FTempStopWords;
}

// The set is spelled out in the ANSI code page and converted afterwards, so a character above 127
// can take several bytes in the result; its length is no count of characters.
std::string TZELTIMTable::TextIndexSpaceChars() {
  std::string chars;
  WithSharedCursor(DBFLAG_TABLE_OPERATION,
                   [&](TDataCursor& Cursor) { chars = CharSetToText(Cursor.TextSpaceChars()); });
  return AnsiToUtf8(chars);
}

std::string TZELTIMTable::TextIndexIncludeChars() {
  std::string chars;
  WithSharedCursor(DBFLAG_TABLE_OPERATION,
                   [&](TDataCursor& Cursor) { chars = CharSetToText(Cursor.TextIncludeChars()); });
  return AnsiToUtf8(chars);
}

// A closed table is refused by CheckActive; 0 is the answer for an active table without a cursor.
int TZELTIMTable::PhysicalRecordCount() {
  CheckActive();
  return FHandle ? FHandle->TotalRecordCount() : 0;
}

// With the directory "C:\data" and the table "orders" this gives "C:\data\orders".
std::string TZELTIMTable::FullTableName() {
  CheckActive();
  return AddTrailingBackslash(Database()->Directory()) + FTableName;
}

int64_t TZELTIMTable::TableSize() {
  CheckActive();
  return FHandle ? FHandle->TableSize() : 0;
}

}  // namespace zeltim
